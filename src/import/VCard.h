#pragma once
// The e-mail addresses of vCards (RFC 6350, and the 2.1 and 3.0 forms
// address books still write): folded lines joined, a group before the name
// allowed ("item1.EMAIL"), parameters read past, the value's escapes
// undone. One pass, linear in the text; nothing else of a card is read.

#include <QByteArrayView>
#include <QStringList>

namespace VCard {

constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
constexpr int kMaxAddresses = 100000;

// The EMAIL values of every card in the text, in order, as written.
QStringList emailValues(QByteArrayView text);

} // namespace VCard
