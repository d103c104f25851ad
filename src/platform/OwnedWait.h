#pragma once
// The program's one way to wait for something it asked for: a server's
// reply, the keyring's answer (and its unlock prompt), a token endpoint's,
// a helper program's end, a background check that is being ended. The
// thread runs its own events in a local loop meanwhile (the window
// repaints; Stop, Esc and the close box are handled), uses no CPU, and is
// marked as waiting (RunningWait: no box or modal window may open inside).
// The wait ends when the awaited side calls done(), when its own time runs
// out, or at once on a cancel: its own, or cancelRunning() for every wait
// the thread runs, which is what the user's Stop, Esc and close reach.
//
//     OwnedWait wait;
//     QObject::connect(reply, &QNetworkReply::finished, [&wait] { wait.done(); });
//     if (wait.run(30000) != OwnedWait::End::Done)
//         reply->abort();
//
// A wait runs once; done() or cancel() before run() makes run() return at
// once. Everything but cancelRunning() is called in the wait's own thread.

#include "RunningWait.h"

#include <optional>

class QEventLoop;

class OwnedWait {
public:
    enum class End {
        Done,     // the awaited side said so
        TimedOut, // its own time ran out
        Cancelled // Stop, Esc, the close box, or the program ending
    };

    OwnedWait() = default;
    ~OwnedWait();
    OwnedWait(const OwnedWait &) = delete;
    OwnedWait &operator=(const OwnedWait &) = delete;

    // Waits until the wait ends; timeoutMs < 0: no limit of its own.
    End run(int timeoutMs = -1);
    void done() { end(End::Done); }
    void cancel() { end(End::Cancelled); }
    bool running() const { return m_loop != nullptr; }

    // Ends every wait now running in the calling thread, as cancelled.
    static void cancelRunning();
    // Whether the calling thread is inside a wait.
    static bool active() { return RunningWait::active(); }

private:
    void end(End how);

    std::optional<End> m_end;
    QEventLoop *m_loop = nullptr;
};
