#pragma once
// Profile names become a key name in the store and part of file names in
// the data folder, so a name must not be able to leave either.

#include <QString>

namespace ProfileName {
// Empty when the (already trimmed) name may be used; otherwise a sentence
// naming the problem, for a message box.
QString problem(const QString &name);
} // namespace ProfileName
