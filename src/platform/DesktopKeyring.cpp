/*
 * Keeps passwords and refresh tokens in the desktop's Secret Service by talking to it directly
 * over D-Bus, and reaches entries kept the earlier way through QtKeychain. Each public operation
 * builds one Calls object, which carries a single deadline, whether the user may be prompted, and
 * the first failure. Every step checks that failure first, so a sequence stops at the first step
 * that fails and returns that failure. When a read finds nothing in the new form it tries the
 * earlier entry, and a password found there is written in the new form. Writes and removals delete
 * the earlier entry once the new form's step succeeded.
 */
#include "DesktopKeyring.h"

#include "OwnedWait.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>

#include <qt6keychain/keychain.h>

#include <climits>
#include <optional>

// The Secret Service's secret: the session it travels in, the session's
// parameters (none for "plain"), the value and its content type.
namespace SecretServiceTypes {
// The four fields are marshalled as one D-Bus structure in this order, and both operators below
// must keep that same order.
struct Secret {
    QDBusObjectPath session;
    QByteArray parameters;
    QByteArray value;
    QString contentType;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Secret &secret)
{
    argument.beginStructure();
    argument << secret.session << secret.parameters << secret.value << secret.contentType;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Secret &secret)
{
    argument.beginStructure();
    argument >> secret.session >> secret.parameters >> secret.value >> secret.contentType;
    argument.endStructure();
    return argument;
}
} // namespace SecretServiceTypes

// Lets QVariant::fromValue and qdbus_cast handle Secret; the D-Bus registration itself happens in
// registerTypes().
Q_DECLARE_METATYPE(SecretServiceTypes::Secret)

namespace {
using SecretServiceTypes::Secret;
using Attributes = QMap<QString, QString>;
using Paths = QList<QDBusObjectPath>;

const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
const QString kServicePath = QStringLiteral("/org/freedesktop/secrets");
const QString kServiceInterface = QStringLiteral("org.freedesktop.Secret.Service");
const QString kCollectionInterface = QStringLiteral("org.freedesktop.Secret.Collection");
const QString kItemInterface = QStringLiteral("org.freedesktop.Secret.Item");
const QString kPromptInterface = QStringLiteral("org.freedesktop.Secret.Prompt");
const QString kDefaultCollection = QStringLiteral("/org/freedesktop/secrets/aliases/default");
const QString kNoObject = QStringLiteral("/");
// KWallet answers for QtKeychain on a KDE desktop, also without the
// Secret Service: entries kept the earlier way may be there.
const QStringList kKWalletServices = {QStringLiteral("org.kde.kwalletd5"),
                                      QStringLiteral("org.kde.kwalletd6")};
constexpr int kBusCallMs = 5000;

// The function-local static runs the registration once per process, and C++ makes its
// initialization thread-safe. Every Calls constructor calls this, so the types are registered
// before any marshalling.
void registerTypes()
{
    static const bool registered = [] {
        qDBusRegisterMetaType<Secret>();
        qDBusRegisterMetaType<Attributes>();
        return true;
    }();
    Q_UNUSED(registered);
}

// The attributes that name one entry, each part on its own.
Attributes attributesOf(const KeyringEntry &entry)
{
    // Different schemas keep a profile's password and its refresh token as separate items, even
    // when profile, user and host are the same.
    const QString schema = entry.secret == KeyringEntry::Secret::RefreshToken
                               ? QStringLiteral("org.trawlet.OAuth2RefreshToken")
                               : QStringLiteral("org.trawlet.Password");
    return {{QStringLiteral("xdg:schema"), schema},
            {QStringLiteral("application"), QStringLiteral("Trawlet")},
            {QStringLiteral("profile"), entry.profile},
            {QStringLiteral("user"), entry.userId},
            {QStringLiteral("host"), entry.host}};
}

KeyringResult result(KeyringResult::Status status, const QString &detail = QString())
{
    return KeyringResult{status, {}, detail};
}

// Takes a prompt's Completed signal.
class PromptWaiter : public QObject {
    Q_OBJECT
public:
    OwnedWait *wait = nullptr;
    bool done = false;
    bool dismissed = true;
    QDBusVariant outcome;

public Q_SLOTS:
    // Completed can arrive during the Prompt call's own wait inside send(), before prompt() has
    // set wait. done then records it alone, and prompt() checks done before it starts a wait.
    void completed(bool wasDismissed, const QDBusVariant &value)
    {
        done = true;
        dismissed = wasDismissed;
        outcome = value;
        if (wait)
            wait->done();
    }
};

// Addressed to the bus daemon itself, not to the Secret Service, for name queries.
QDBusMessage busMethod(const QString &method, const QList<QVariant> &arguments)
{
    QDBusMessage message = QDBusMessage::createMethodCall(
        QStringLiteral("org.freedesktop.DBus"), QStringLiteral("/org/freedesktop/DBus"),
        QStringLiteral("org.freedesktop.DBus"), method);
    message.setArguments(arguments);
    return message;
}
} // namespace

// One operation's calls on the Secret Service (and the bus), all within
// one deadline, each answer waited for in the owned wait. The first
// failure is kept, a stopped wait's too; every later step then does
// nothing.
class DesktopKeyring::Calls {
public:
    // The deadline starts here, so timeoutMs bounds the whole operation rather than each call.
    Calls(int timeoutMs, Ask ask) : m_timeoutMs(timeoutMs), m_deadline(timeoutMs), m_ask(ask)
    {
        registerTypes();
    }

    bool ok() const { return !m_failure; }
    Ask asks() const { return m_ask; }
    bool cancelled() const
    {
        return m_failure && m_failure->status == KeyringResult::Status::Cancelled;
    }
    KeyringResult failure() const { return m_failure.value_or(result(KeyringResult::Status::Ok)); }
    int remainingMs() const
    {
        // Clamped so it fits the int timeouts it is passed to. An expired deadline gives 1 ms, and
        // send() checks hasExpired before it uses the value.
        return int(std::clamp<qint64>(m_deadline.remainingTime(), 1, INT_MAX));
    }

    // A method call; its reply's arguments, or nothing after a failure.
    std::optional<QList<QVariant>> call(const QString &path, const QString &interface,
                                        const QString &method, const QList<QVariant> &arguments)
    {
        if (m_failure)
            return std::nullopt;
        QDBusMessage message =
            QDBusMessage::createMethodCall(kSecretService, path, interface, method);
        message.setArguments(arguments);
        const QDBusMessage reply = send(message);
        // send() may have recorded Cancelled without an error reply reaching fail().
        if (m_failure)
            return std::nullopt;
        if (reply.type() != QDBusMessage::ReplyMessage) {
            fail(reply);
            return std::nullopt;
        }
        return reply.arguments();
    }

    // Whether the bus has an owner for name now (false when it cannot
    // tell; a stopped wait is kept as the failure).
    bool nameOwned(const QString &name)
    {
        // A disconnected session bus answers false without recording a failure; callers then treat
        // the service as absent.
        if (m_failure || !QDBusConnection::sessionBus().isConnected())
            return false;
        const QDBusMessage reply = send(busMethod(QStringLiteral("NameHasOwner"), {name}));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().first().toBool();
    }

    // Whether a Secret Service answers on the session bus, or the bus
    // starts one when asked.
    bool serviceAnswers()
    {
        if (nameOwned(kSecretService))
            return true;
        if (m_failure || !QDBusConnection::sessionBus().isConnected())
            return false;
        // A name the bus can activate counts as answering even though nothing owns it yet.
        const QDBusMessage reply = send(busMethod(QStringLiteral("ListActivatableNames"), {}));
        return reply.type() == QDBusMessage::ReplyMessage && !reply.arguments().isEmpty() &&
               reply.arguments().first().toStringList().contains(kSecretService);
    }

    // Whether the Secret Service's default collection says it is locked.
    bool defaultCollectionLocked()
    {
        if (m_failure)
            return false;
        QDBusMessage message = QDBusMessage::createMethodCall(
            kSecretService, kDefaultCollection, QStringLiteral("org.freedesktop.DBus.Properties"),
            QStringLiteral("Get"));
        message << kCollectionInterface << QStringLiteral("Locked");
        // A side question, capped at kBusCallMs even within a longer deadline. Unlike call(), a
        // failing reply is not kept as the failure; it just reads as false.
        const QDBusMessage reply = send(message, kBusCallMs);
        if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
            return false;
        return reply.arguments().first().value<QDBusVariant>().variant().toBool();
    }

    // Runs a prompt, unless there is none ("/"); false when it was
    // dismissed, got no answer or may not be asked. Its outcome is in
    // promptOutcome.
    bool prompt(const QDBusObjectPath &path)
    {
        if (m_failure)
            return false;
        // "/" means the service needs no prompt, so the step counts as done.
        if (path.path() == kNoObject || path.path().isEmpty())
            return true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        const auto dismiss = [&] {
            bus.asyncCall(QDBusMessage::createMethodCall(
                kSecretService, path.path(), kPromptInterface, QStringLiteral("Dismiss")));
        };
        if (m_ask == Ask::Never) {
            // A locked keyring waits until the user acts.
            dismiss();
            m_failure = result(KeyringResult::Status::Locked);
            return false;
        }
        PromptWaiter waiter;
        // Connected before Prompt is called, so a Completed that follows at once is not missed.
        bus.connect(kSecretService, path.path(), kPromptInterface, QStringLiteral("Completed"),
                    &waiter, SLOT(completed(bool, QDBusVariant)));
        const auto disconnect = [&] {
            bus.disconnect(kSecretService, path.path(), kPromptInterface,
                           QStringLiteral("Completed"), &waiter,
                           SLOT(completed(bool, QDBusVariant)));
        };
        // No window of ours to stand over: the keyring places its prompt.
        if (!call(path.path(), kPromptInterface, QStringLiteral("Prompt"), {QString()})) {
            disconnect();
            // A prompt left over from a stopped wait is dismissed so that it does not stay open.
            if (cancelled())
                dismiss();
            return false;
        }
        OwnedWait wait;
        waiter.wait = &wait;
        // When Completed already came during the Prompt call, no second wait runs.
        const OwnedWait::End end = waiter.done ? OwnedWait::End::Done : wait.run(remainingMs());
        // Cleared before the disconnect, so a Completed that arrives in between no longer reaches
        // the finished wait.
        waiter.wait = nullptr;
        disconnect();
        if (end != OwnedWait::End::Done) {
            dismiss();
            // A stopped wait gives Cancelled; running out of time gives the "no answer" failure.
            m_failure = end == OwnedWait::End::Cancelled ? result(KeyringResult::Status::Cancelled)
                                                         : noAnswer();
            return false;
        }
        if (waiter.dismissed) {
            // The user did not unlock the keyring, or no prompt could show.
            m_failure = result(KeyringResult::Status::Locked);
            return false;
        }
        // Read by defaultCollection(): the prompt of CreateCollection yields the new collection's
        // path.
        promptOutcome = waiter.outcome.variant();
        return true;
    }
    QVariant promptOutcome;

    // The items of an entry, unlocked (the keyring asks the user to unlock
    // them when needed, and may); empty when there are none.
    Paths unlockedItems(const Attributes &attributes)
    {
        const auto found = call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                {QVariant::fromValue(attributes)});
        // SearchItems answers with the unlocked and the locked items; a reply with fewer than two
        // arguments reads as none found.
        if (!found || found->size() < 2)
            return {};
        Paths items = qdbus_cast<Paths>(found->at(0));
        const Paths locked = qdbus_cast<Paths>(found->at(1));
        if (locked.isEmpty())
            return items;
        // Without asking, locked items are left out. Example: one unlocked and one locked item
        // give the unlocked one with no failure; only locked items give Locked.
        if (m_ask == Ask::Never) {
            if (items.isEmpty())
                m_failure = result(KeyringResult::Status::Locked);
            return items;
        }
        // When unlocking fails, prompt() has kept the cause, and callers see it through ok().
        if (unlock(locked))
            items += locked;
        return items;
    }

    bool unlock(const Paths &objects)
    {
        const auto unlocked = call(kServicePath, kServiceInterface, QStringLiteral("Unlock"),
                                   {QVariant::fromValue(objects)});
        // Unlock answers with the objects unlocked and a prompt path. A path of "/" means unlocked
        // without asking.
        return unlocked && unlocked->size() >= 2 &&
               prompt(qvariant_cast<QDBusObjectPath>(unlocked->at(1)));
    }

    // A session in which secrets travel as they are: the session bus is the
    // user's own.
    QDBusObjectPath openSession()
    {
        const auto opened =
            call(kServicePath, kServiceInterface, QStringLiteral("OpenSession"),
                 {QStringLiteral("plain"), QVariant::fromValue(QDBusVariant(QString()))});
        // Only the first failure is kept, so an earlier cause is not overwritten by "no session".
        // The empty path makes the following steps do nothing.
        if (!opened || opened->size() < 2) {
            failIfOk(QStringLiteral("no session"));
            return {};
        }
        return qvariant_cast<QDBusObjectPath>(opened->at(1));
    }

    // The collection new entries go to, unlocked.
    QString defaultCollection()
    {
        const auto alias = call(kServicePath, kServiceInterface, QStringLiteral("ReadAlias"),
                                {QStringLiteral("default")});
        if (!alias || alias->isEmpty())
            return QString();
        QString path = qvariant_cast<QDBusObjectPath>(alias->at(0)).path();
        // ReadAlias gives "/" when no collection holds the default alias.
        if (path == kNoObject) {
            // A keyring without a default collection: made as the keyring
            // makes it, through its own prompt.
            const QVariantMap properties{{kCollectionInterface + QStringLiteral(".Label"),
                                          QStringLiteral("Default keyring")}};
            const auto made =
                call(kServicePath, kServiceInterface, QStringLiteral("CreateCollection"),
                     {properties, QStringLiteral("default")});
            if (!made || made->size() < 2)
                return QString();
            path = qvariant_cast<QDBusObjectPath>(made->at(0)).path();
            // CreateCollection answers "/" for the collection when it needs a prompt; the path
            // then comes from the prompt's outcome.
            if (path == kNoObject) {
                if (!prompt(qvariant_cast<QDBusObjectPath>(made->at(1))))
                    return QString();
                path = qvariant_cast<QDBusObjectPath>(promptOutcome).path();
            }
        }
        const auto locked =
            call(path, QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"),
                 {kCollectionInterface, QStringLiteral("Locked")});
        if (!locked || locked->isEmpty())
            return QString();
        // A locked collection is unlocked before use. If unlocking fails, the empty path tells
        // writePassword there is nowhere to keep the entry.
        if (qvariant_cast<QDBusVariant>(locked->at(0)).variant().toBool() &&
            !unlock({QDBusObjectPath(path)}))
            return QString();
        return path;
    }

    void failIfOk(const QString &detail)
    {
        if (!m_failure)
            m_failure = result(KeyringResult::Status::Failed, detail);
    }
    // Unlike failIfOk, this replaces any failure already kept, so a stopped wait always reads as
    // Cancelled.
    void cancel() { m_failure = result(KeyringResult::Status::Cancelled); }

    KeyringResult noAnswer() const
    {
        // Whole seconds from the operation's timeout: 30000 ms reads "30 seconds".
        return result(KeyringResult::Status::Failed,
                      QStringLiteral("no answer within %1 seconds").arg(m_timeoutMs / 1000));
    }

private:
    // The answer to message, at most limitMs (and the deadline) later; a
    // stopped wait leaves an error answer and the failure Cancelled.
    QDBusMessage send(const QDBusMessage &message, int limitMs = INT_MAX)
    {
        // No call is sent once time is up. The NoReply error reply reaches fail() through call()
        // and becomes noAnswer().
        if (m_deadline.hasExpired())
            return message.createErrorReply(QDBusError::NoReply, QString());
        QDBusPendingCall pending =
            QDBusConnection::sessionBus().asyncCall(message, std::min(limitMs, remainingMs()));
        if (!pending.isFinished()) {
            QDBusPendingCallWatcher watcher(pending);
            OwnedWait wait;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &watcher,
                             [&wait] { wait.done(); });
            // The wait itself has no limit: the pending call's own timeout finishes it with an
            // error reply. Any end other than Done therefore means the wait was stopped.
            if (wait.run() != OwnedWait::End::Done) {
                cancel();
                return message.createErrorReply(QDBusError::NoReply, QString());
            }
        }
        return pending.reply();
    }

    void fail(const QDBusMessage &reply)
    {
        const QString name = reply.errorName();
        // IsLocked gives Locked, a missing service or bus gives Unavailable, no reply or a timeout
        // gives noAnswer(), and any other error gives Failed with the bus's message.
        if (name == QLatin1String("org.freedesktop.Secret.Error.IsLocked"))
            m_failure = result(KeyringResult::Status::Locked);
        else if (name == QLatin1String("org.freedesktop.DBus.Error.ServiceUnknown") ||
                 name == QLatin1String("org.freedesktop.DBus.Error.NameHasNoOwner") ||
                 name == QLatin1String("org.freedesktop.DBus.Error.Disconnected") ||
                 name == QLatin1String("org.freedesktop.DBus.Error.NoServer"))
            m_failure = result(KeyringResult::Status::Unavailable, reply.errorMessage());
        else if (name == QLatin1String("org.freedesktop.DBus.Error.NoReply") ||
                 name == QLatin1String("org.freedesktop.DBus.Error.Timeout"))
            m_failure = noAnswer();
        else
            m_failure = result(KeyringResult::Status::Failed, reply.errorMessage());
    }

    int m_timeoutMs;
    QDeadlineTimer m_deadline;
    Ask m_ask;
    std::optional<KeyringResult> m_failure;
};

namespace {
// The label is also what the keyring manager shows of the new form.
QString earlierLabel(const KeyringEntry &entry)
{
    return entry.label();
}

template <typename JobType> JobType *makeEarlierJob(const KeyringEntry &entry)
{
    // QtKeychain's service name is the label and its key the user id. Auto-delete is off, so
    // runEarlier can still read the job after it finished and delete it itself.
    auto *job = new JobType(earlierLabel(entry));
    job->setKey(entry.userId);
    job->setAutoDelete(false);
    // Never in a plain file instead: the store's scrambled value is the
    // program's own fall-back, and the user is told about it.
    job->setInsecureFallback(false);
    return job;
}
} // namespace

bool DesktopKeyring::available()
{
    // Short and never prompts: the question is only whether a Secret Service is there.
    Calls calls(kBusCallMs, Ask::Never);
    return calls.serviceAnswers();
}

bool DesktopKeyring::earlierKeyringAnswers(Calls &calls)
{
    if (calls.serviceAnswers())
        return true;
    // The earlier form counts as reachable when the Secret Service answers, or when either KWallet
    // daemon's name has an owner.
    return std::any_of(kKWalletServices.cbegin(), kKWalletServices.cend(),
                       [&](const QString &name) { return calls.nameOwned(name); });
}

bool DesktopKeyring::earlierLabelIsUnambiguous(const KeyringEntry &entry)
{
    const QString label = earlierLabel(entry);
    // The label must contain " (" + userId + " on " exactly once. When that text occurs twice, the
    // earlier entry is ambiguous and is neither read nor removed.
    return label.count(QStringLiteral(" (") + entry.userId + QStringLiteral(" on ")) == 1;
}

KeyringResult DesktopKeyring::readPassword(const KeyringEntry &entry)
{
    return read(entry, Ask::MayAsk);
}

KeyringResult DesktopKeyring::readWithoutAsking(const KeyringEntry &entry)
{
    return read(entry, Ask::Never);
}

KeyringResult DesktopKeyring::read(const KeyringEntry &entry, Ask ask)
{
    Calls calls(m_timeoutMs, ask);
    const bool service = calls.serviceAnswers();
    if (!calls.ok())
        return calls.failure();
    // service is passed on: without a Secret Service, an entry that has no earlier form reads as
    // Unavailable rather than NotFound.
    if (!service)
        return readEarlier(entry, calls, false);
    const Paths items = calls.unlockedItems(attributesOf(entry));
    if (!calls.ok())
        return calls.failure();
    if (items.isEmpty())
        return readEarlier(entry, calls, true);
    // If no session opens, the failure is kept, the GetSecret call below returns nothing, and
    // failIfOk leaves the session's detail in place.
    const QDBusObjectPath session = calls.openSession();
    const auto secret = calls.call(items.first().path(), kItemInterface,
                                   QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
    if (!secret || secret->isEmpty()) {
        calls.failIfOk(QStringLiteral("no secret"));
        return calls.failure();
    }
    KeyringResult read = result(KeyringResult::Status::Ok);
    // When several items match, only the first one's secret is read.
    read.password = QString::fromUtf8(qdbus_cast<Secret>(secret->at(0)).value);
    return read;
}

KeyringResult DesktopKeyring::writePassword(const KeyringEntry &entry, const QString &password)
{
    Calls calls(m_timeoutMs, Ask::MayAsk);
    // ok() tells the cases apart: no service gives Unavailable, while a stopped wait gives its own
    // failure.
    if (!calls.serviceAnswers())
        return calls.ok() ? result(KeyringResult::Status::Unavailable) : calls.failure();
    // A failure here is not checked at once; every later step then does nothing, and the check
    // further on returns it.
    const Paths items = calls.unlockedItems(attributesOf(entry));
    const QDBusObjectPath session = calls.openSession();
    const Secret secret{session, {}, password.toUtf8(), QStringLiteral("text/plain")};
    // Every matching item gets the new secret, so duplicates agree with each other.
    if (!items.isEmpty()) {
        // Kept where it is, in whichever collection that is.
        for (const QDBusObjectPath &item : items)
            calls.call(item.path(), kItemInterface, QStringLiteral("SetSecret"),
                       {QVariant::fromValue(secret)});
    } else if (const QString collection = calls.defaultCollection(); !collection.isEmpty()) {
        const QVariantMap properties{{kItemInterface + QStringLiteral(".Label"), entry.label()},
                                     {kItemInterface + QStringLiteral(".Attributes"),
                                      QVariant::fromValue(attributesOf(entry))}};
        // The final true asks the service to replace an item with the same attributes rather than
        // add a second one.
        const auto made = calls.call(collection, kCollectionInterface, QStringLiteral("CreateItem"),
                                     {properties, QVariant::fromValue(secret), true});
        // A created item's path of "/" means the service wants a prompt first.
        if (made && made->size() >= 2 &&
            qvariant_cast<QDBusObjectPath>(made->at(0)).path() == kNoObject)
            calls.prompt(qvariant_cast<QDBusObjectPath>(made->at(1)));
    } else {
        calls.failIfOk(QStringLiteral("no collection to keep it in"));
    }
    if (!calls.ok())
        return calls.failure();
    // The earlier entry goes only after the new one is kept; a failure to remove it does not
    // change the result.
    removeEarlier(entry, calls);
    return result(KeyringResult::Status::Ok);
}

KeyringResult DesktopKeyring::removePassword(const KeyringEntry &entry)
{
    Calls calls(m_timeoutMs, Ask::MayAsk);
    if (!calls.serviceAnswers())
        return calls.ok() ? result(KeyringResult::Status::Unavailable) : calls.failure();
    const Paths items = calls.unlockedItems(attributesOf(entry));
    for (const QDBusObjectPath &item : items) {
        const auto deleted = calls.call(item.path(), kItemInterface, QStringLiteral("Delete"), {});
        // Delete answers with a prompt path, and "/" needs none.
        if (deleted && !deleted->isEmpty())
            calls.prompt(qvariant_cast<QDBusObjectPath>(deleted->at(0)));
    }
    if (!calls.ok())
        return calls.failure();
    removeEarlier(entry, calls);
    // A locked keyring leaves its entries alone without saying so.
    if (calls.defaultCollectionLocked())
        return result(KeyringResult::Status::Locked);
    // Returns a stop of a wait during removeEarlier, which runEarlier keeps as Cancelled.
    if (!calls.ok())
        return calls.failure();
    return result(KeyringResult::Status::Ok);
}

KeyringResult DesktopKeyring::readEarlier(const KeyringEntry &entry, Calls &calls, bool service)
{
    // Refresh tokens were never kept the earlier way.
    if (entry.secret != KeyringEntry::Secret::Password)
        return result(service ? KeyringResult::Status::NotFound
                              : KeyringResult::Status::Unavailable);
    // An ambiguous label is not read; the answer then depends only on whether some keyring
    // answers.
    if (!earlierLabelIsUnambiguous(entry)) {
        const bool answers = earlierKeyringAnswers(calls);
        if (!calls.ok())
            return calls.failure();
        return result(answers ? KeyringResult::Status::NotFound
                              : KeyringResult::Status::Unavailable);
    }
    // QtKeychain would have the keyring ask to be unlocked.
    if (calls.asks() == Ask::Never && service && calls.defaultCollectionLocked())
        return result(KeyringResult::Status::Locked);
    // defaultCollectionLocked records no failure of its own, so this returns one kept by the
    // earlier steps.
    if (!calls.ok())
        return calls.failure();
    KeyringResult read = runEarlier(makeEarlierJob<QKeychain::ReadPasswordJob>(entry), calls, true);
    // Moved to the new form; the earlier entry goes once the new one is kept.
    if (read.ok() && service && writePassword(entry, read.password).ok())
        removeEarlier(entry, calls);
    // The password is returned even when moving it fails. writePassword builds its own Calls, with
    // its own deadline, and may prompt even when this read was not allowed to.
    return read;
}

void DesktopKeyring::removeEarlier(const KeyringEntry &entry, Calls &calls)
{
    // Only passwords have an earlier form.
    if (entry.secret != KeyringEntry::Secret::Password)
        return;
    if (earlierLabelIsUnambiguous(entry))
        runEarlier(makeEarlierJob<QKeychain::DeletePasswordJob>(entry), calls);
}

KeyringResult DesktopKeyring::runEarlier(QKeychain::Job *job, Calls &calls, bool readsPassword)
{
    // Auto-delete is off, so the job is deleted here when it never runs.
    if (!calls.ok()) {
        delete job;
        return calls.failure();
    }
    OwnedWait wait;
    // context is destroyed on return, which ends the connection, so a late finished from a job
    // left running never reaches the destroyed wait.
    QObject context; // the connection ends with the wait
    QObject::connect(job, &QKeychain::Job::finished, &context, [&wait] { wait.done(); });
    job->start();
    // Bounded by whatever remains of the operation's deadline.
    const OwnedWait::End end = wait.run(calls.remainingMs());
    if (end != OwnedWait::End::Done) {
        // The keyring may still answer; the job then removes itself.
        job->setAutoDelete(true);
        if (end == OwnedWait::End::Cancelled) {
            calls.cancel();
            return calls.failure();
        }
        // A timeout is returned without being kept as the failure, unlike a stopped wait.
        return calls.noAnswer();
    }
    KeyringResult answer;
    // The error text is taken first and cleared below on success.
    answer.detail = job->errorString();
    switch (job->error()) {
    case QKeychain::NoError:
        answer.status = KeyringResult::Status::Ok;
        answer.detail.clear();
        if (readsPassword)
            answer.password = static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
        break;
    case QKeychain::EntryNotFound:
        // A locked keyring whose unlock prompt was dismissed or could not
        // be shown answers a lookup with "not found".
        answer.status = calls.defaultCollectionLocked() ? KeyringResult::Status::Locked
                                                        : KeyringResult::Status::NotFound;
        break;
    case QKeychain::AccessDenied:
        answer.status = KeyringResult::Status::Locked;
        break;
    case QKeychain::NoBackendAvailable:
        answer.status = KeyringResult::Status::Unavailable;
        break;
    default:
        // Any other error is Failed when some keyring answers, and Unavailable otherwise.
        answer.status = earlierKeyringAnswers(calls) ? KeyringResult::Status::Failed
                                                     : KeyringResult::Status::Unavailable;
        break;
    }
    // Deleted only after textData() has been read from it.
    delete job;
    // A stop of a wait during the checks above overrides the answer taken from the job.
    if (calls.cancelled())
        return calls.failure();
    return answer;
}

#include "DesktopKeyring.moc"
