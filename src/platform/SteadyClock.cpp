/*
 * Reads the boot-time clock, or the monotonic one if that fails, in whole milliseconds.
 */
#include "SteadyClock.h"

#include <ctime>

qint64 steadyClockMs()
{
    timespec now{};
    if (clock_gettime(CLOCK_BOOTTIME, &now) != 0)
        clock_gettime(CLOCK_MONOTONIC, &now);
    return qint64(now.tv_sec) * 1000 + now.tv_nsec / 1000000;
}
