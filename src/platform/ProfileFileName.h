#pragma once
// The part of a file name that stands for a profile, for the files the
// program keeps per profile (the junk database, the watcher's memory). Any
// profile name gives a base of its own that stays in its folder:
// characters other than letters, digits, space, "-" and "_" are written as
// "%XX" (their UTF-8 bytes), so two different names never give the same
// base; a name too long for a file name is shortened and ends in "~" and a
// digest of the whole name.

#include <QString>

namespace ProfileFileName {
QString base(const QString &profile);
} // namespace ProfileFileName
