#pragma once
// Desktop notifications: the notification server of the desktop
// (org.freedesktop.Notifications on the session bus) shows our notices,
// and tells us when the user clicks one or it goes away. Nothing here
// waits: every call to the server is asynchronous with a time-out, and its
// outcome arrives later as a signal, never inside the call that asked.
//
// A notice is named by a NoticeHandle of ours, valid at once, before the
// server has given its own id. Notifying again with a handle replaces that
// notice on the screen; while the server has not yet answered for it, the
// newest replacement waits for that answer and goes out then (one between
// them is dropped). A notice the server closed, or one the server forgot
// because it stopped, is forgotten: a handle to it then makes a new notice.
//
// A server that answers late is still heard: the time-out says failed()
// with NoAnswer, and the notice goes on waiting (a couple of minutes at
// most). Its id, when it comes, is kept as any other (shown() follows, a
// click on it counts, the next notice replaces it); capabilities answered
// late are kept, and the notices that waited for them go out then. One
// that never comes makes the notice closed().
//
// Only signals from the current owner of the server's name, and only for
// ids the server gave us, are heeded. The text is made safe by NoticeText.

#include <QMetaType>
#include <QObject>
#include <QString>

#include <memory>

// What a notice says and does.
struct Notice {
    QString summary;       // one line of plain text
    QString body;          // plain text, lines allowed
    QString iconName;      // an icon theme name ("trawlet"), or empty for none
    QString category;      // the kind of event ("email.arrived"), or empty
    QString defaultAction; // the label of the default action; empty: the notice has none
    int expiryMs = -1;     // -1: as the server likes; 0: until the user closes it
};

// Names one of our notices; zero is none. Keep the one notify() returns.
struct NoticeHandle {
    quint64 value = 0;

    bool isNull() const { return value == 0; }
    bool operator==(const NoticeHandle &) const = default;
};

// Why a notice could not be shown: what happened in our words (reason),
// and what the bus or the server said (detail) kept apart.
struct NoticeFailure {
    enum class Kind {
        NoBus,    // no session bus
        NoServer, // no notification server owns the name
        NoAnswer, // the server did not answer within the time-out
        Refused,  // the server answered with an error
    };
    Kind kind = Kind::Refused;
    QString detail; // the D-Bus error's name and text, cut short

    QString reason() const;
};

Q_DECLARE_METATYPE(NoticeHandle)
Q_DECLARE_METATYPE(NoticeFailure)

class DesktopNotifications : public QObject {
    Q_OBJECT
public:
    static constexpr int kDefaultTimeoutMs = 5000;
    // The most notices remembered at once; beyond it the oldest shown one
    // is forgotten (a server that never says a notice closed costs no
    // memory without end).
    static constexpr int kMaxRemembered = 64;

    // timeoutMs: from notify() until a missing answer is said (failed()
    // with NoAnswer).
    explicit DesktopNotifications(int timeoutMs = kDefaultTimeoutMs, QObject *parent = nullptr);
    ~DesktopNotifications() override;

    // Whether a notification server owns its name on the session bus, as
    // last heard from the bus: false until the bus has answered, a moment
    // after construction; availableChanged follows every change. A server
    // the bus starts on demand is not counted until it runs: notify() may
    // still reach it.
    bool available() const;

    // Shows the notice, replacing the one `replacing` names while that one
    // is remembered; returns its handle (`replacing` itself then, else a
    // new one). shown() or failed() follows for the handle.
    NoticeHandle notify(const Notice &notice, NoticeHandle replacing = {});
    // Takes the notice off the screen and forgets it.
    void close(NoticeHandle handle);

Q_SIGNALS:
    void availableChanged(bool available);
    // The server took the notice (or its replacement), also after a
    // failed() for its time-out.
    void shown(NoticeHandle handle);
    // The notice could not be shown; with NoAnswer, the server is late
    // and the handle stays: shown() or closed() follows.
    void failed(NoticeHandle handle, const NoticeFailure &failure);
    // The user invoked the notice's default action (clicked it).
    void activated(NoticeHandle handle);
    // The notice expired or was dismissed; its handle is forgotten.
    void closed(NoticeHandle handle);

private:
    class Private;
    std::unique_ptr<Private> d;
};
