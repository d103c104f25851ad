#pragma once
// One copy of the program per user, so that two copies never save over each
// other's changes. The first copy holds a lock file and listens on a local
// socket, both in a folder only the user can enter ($XDG_RUNTIME_DIR, else a
// private folder under the temporary folder); a later copy hands the first
// one a command and ends. A lock left by a copy that crashed is taken over.

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>

class QLocalServer;
class QLocalSocket;
class QLockFile;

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

    // folder: where the lock and the socket lie; privateFolder() when empty.
    explicit SingleInstance(const QString &folder = QString());
    ~SingleInstance() override;

    enum class Claim {
        First,       // this is the only copy: it holds the lock and listens
        HandedOver,  // another copy runs and took the command
        NoAnswer,    // another copy holds the lock but did not take the command
        Unprotected, // no private folder or lock could be had: this copy runs unchecked
    };
    struct Outcome {
        Claim claim = Claim::Unprotected;
        QString detail;   // why, for NoAnswer and Unprotected
        qint64 owner = 0; // the process holding the lock, when known
    };
    // Takes the lock, or hands command to the copy that holds it. Blocks for
    // a few seconds at most; runs before the event loop.
    Outcome claim(const InstanceCommand &command);

    // Who answers the commands of later copies (after claim() gave First).
    void setHandler(Handler handler) { m_handler = std::move(handler); }

    QString lockPath() const { return m_folder + QStringLiteral("/trawlet.lock"); }
    QString socketPath() const { return m_folder + QStringLiteral("/trawlet.socket"); }

    // $XDG_RUNTIME_DIR when it is a folder of this user's that no one else
    // may enter; else <temp>/trawlet-<uid>, made so. Empty, with the reason,
    // when neither can be had.
    static QString privateFolder(QString *problem);

private:
    Outcome handOver(const InstanceCommand &command);
    void onConnection();
    void onReadable(QLocalSocket *socket);

    QString m_folder;
    QString m_folderProblem;
    std::unique_ptr<QLockFile> m_lock;
    QLocalServer *m_server = nullptr;
    Handler m_handler;
};
