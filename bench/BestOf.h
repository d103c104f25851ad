#pragma once
// The benchmarks' timing: the fastest of a few runs, in milliseconds, so
// that a busy machine shows less in the figures. setup runs before each
// run, untimed.

#include <QElapsedTimer>

#include <algorithm>
#include <functional>

inline double best(int runs, const std::function<void()> &job,
                   const std::function<void()> &setup = {})
{
    double fastest = 1e300;
    for (int i = 0; i < runs; ++i) {
        if (setup)
            setup();
        QElapsedTimer timer;
        timer.start();
        job();
        fastest = std::min(fastest, timer.nsecsElapsed() / 1e6);
    }
    return fastest;
}
