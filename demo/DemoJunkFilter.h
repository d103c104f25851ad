#pragma once
// The demo profile's junk filter at its first start: taught from a few
// earlier runs' worth of mail like the demo mailbox's (none of its own),
// so that scores and Mark Suggested show at once.

#include <QString>

// Teaches the profile's junk filter unless it has learned something
// already; the problem in words, or empty.
QString TeachDemoJunkFilter(const QString &profile);
