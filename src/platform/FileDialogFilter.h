#pragma once
// Open-file dialog filters written as "Description|*.a;*.b|..." turned
// into Qt's form, "Description (*.a *.b)", one entry per pair.

#include <QStringList>

inline QStringList qtNameFilters(const QString &pairs)
{
    QStringList filters;
    const QStringList parts = pairs.split(QLatin1Char('|'));
    for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
        QString patterns = parts[i + 1];
        patterns.replace(QLatin1Char(';'), QLatin1Char(' '));
        filters += parts[i] + QStringLiteral(" (") + patterns + QLatin1Char(')');
    }
    return filters;
}
