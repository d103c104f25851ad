/*
 * Rejects a profile name that could leave its store key or a data file name: the two dot names,
 * either slash, or any control character. The first offending character found decides which
 * message comes back.
 */
#include "ProfileName.h"

namespace ProfileName {

QString problem(const QString &name)
{
    if (name == QLatin1String(".") || name == QLatin1String(".."))
        return QStringLiteral("A profile cannot be named \"%1\".").arg(name);
    for (QChar c : name) {
        if (c == QLatin1Char('/') || c == QLatin1Char('\\'))
            return QStringLiteral("A profile name cannot contain \"%1\".").arg(c);
        if (c.category() == QChar::Other_Control)
            return QStringLiteral("A profile name cannot contain control characters.");
    }
    return QString();
}

} // namespace ProfileName
