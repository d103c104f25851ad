#pragma once
// Milliseconds on a clock that setting the date and time does not move,
// and that counts the time the machine was asleep (Linux's boot-time
// clock): for when background checks are due.

#include <QtGlobal>

qint64 steadyClockMs();
