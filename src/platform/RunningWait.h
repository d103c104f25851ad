#pragma once
// Marks the time a wait (OwnedWait) runs its local event loop, the one
// place where the program yields to the user's events while it waits for
// something. No box or modal window may open then: it would run a second
// loop inside the wait. The message box asserts so, and the tests'
// scripted boxes fail on such a box. A wait marks its own thread only: a
// background check waiting in a thread of its own holds no window's
// events, so the window may open boxes meanwhile.

class RunningWait {
public:
    RunningWait() { ++depth(); }
    ~RunningWait() { --depth(); }
    RunningWait(const RunningWait &) = delete;
    RunningWait &operator=(const RunningWait &) = delete;

    static bool active() { return depth() > 0; }

private:
    static int &depth()
    {
        static thread_local int waits = 0;
        return waits;
    }
};
