#pragma once
// One copy of the program per user and store, so that two copies never save
// over each other's changes. The first copy holds a lock on a file beside
// the store (an advisory lock, which the system lets go when the process
// ends however it ends) and listens on a local socket in a folder only the
// user can enter ($XDG_RUNTIME_DIR, else a private folder under the
// temporary folder, else the store's own folder); a later copy hands the
// first one a command and ends. A lock file of this user's that no process
// holds is taken over, whatever it holds (empty, unreadable, another
// version's); one that belongs to another user is refused, never used.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;

// What a later copy asks of the first one: a command word ("raise") and
// its arguments, sent as one line. New commands are new words.
struct InstanceCommand {
    QString word;
    QStringList arguments;

    bool operator==(const InstanceCommand &) const = default;

    // The line sent: the word, then each argument percent-encoded, separated
    // by spaces, ended by LF.
    QByteArray line() const;
    // Nothing for a line that is not such a command (without its LF).
    static std::optional<InstanceCommand> parse(QByteArrayView line);

    // The longest line either side reads.
    static constexpr qsizetype kMaxLine = 4096;
};

class SingleInstance : public QObject {
    Q_OBJECT
public:
    // Handles a command of a later copy; false when it is not understood.
    using Handler = std::function<bool(const InstanceCommand &)>;

    // storeFolder: the folder whose store the copy uses, which holds the
    // lock; the store's own folder when empty.
    explicit SingleInstance(const QString &storeFolder = QString());
    ~SingleInstance() override;

    enum class Claim {
        First,       // this is the only copy: it holds the lock and listens
        HandedOver,  // another copy runs and took the command
        NoAnswer,    // another copy holds the lock but did not take the command
        Refused,     // the lock file is not this user's to use: this copy must not run
        Unprotected, // the store's folder takes no file, so no copy can save in it
    };
    struct Outcome {
        Claim claim = Claim::Unprotected;
        QString detail;   // why, for NoAnswer, Refused and Unprotected
        qint64 owner = 0; // the process holding the lock, when known
    };
    // Takes the lock, or hands command to the copy that holds it. Blocks for
    // a few seconds at most; runs before the event loop.
    Outcome claim(const InstanceCommand &command);

    // Who answers the commands of later copies (after claim() gave First).
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QString lockPath() const { return m_storeFolder + QStringLiteral("/trawlet.lock"); }
    // Empty when no private folder could be had (socketProblem() says why).
    QString socketPath() const { return m_socketPath; }
    QString socketProblem() const { return m_socketProblem; }

    // Where the socket lies: $XDG_RUNTIME_DIR when it is a folder of this
    // user's that no one else may enter and this user may write; else
    // <temp>/trawlet-<uid>, made so; else fallback, when it is this user's
    // and only this user may write in it, and a socket's name in it is
    // short enough. Empty, with the reason, when none can be had.
    static QString privateFolder(QString *problem, const QString &fallback = QString());
    // The socket's file name for a store's folder: one per store, so that a
    // copy on another store neither answers for this one nor takes its
    // socket.
    static QString socketName(const QString &storeFolder);

private:
    Outcome handOver(const InstanceCommand &command, qint64 owner);
    void onConnection();
    void onReadable(QLocalSocket *socket);

    QString m_storeFolder;
    QString m_socketPath;
    QString m_socketProblem;
    int m_lockFd = -1; // held open, and locked, for the whole run
    QLocalServer *m_server = nullptr;
    Handler m_handler;
};
