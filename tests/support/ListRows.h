#pragma once
// Rows of the message list as the tests make and read them: keyed "S" + the
// message number, as header retrieval keys them.

#include "MessageListModel.h"

#include <QStringList>

inline MessageRow listedRow(qint64 number, const QString &sender = QString(),
                            const QString &subject = QString())
{
    MessageRow row;
    row.key = QStringLiteral("S%1").arg(number);
    row.sender = sender;
    row.subject = subject;
    return row;
}

// The keys of the rows in the list's current order, separated by spaces.
inline QString rowKeys(const MessageListModel &model)
{
    QStringList keys;
    for (const MessageRow &row : model.rows())
        keys << row.key;
    return keys.join(QLatin1Char(' '));
}
