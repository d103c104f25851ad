#include "DesktopKeyring.h"

#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCall>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>

#include <qt6keychain/keychain.h>

#include <climits>
#include <optional>

// The Secret Service's secret: the session it travels in, the session's
// parameters (none for "plain"), the value and its content type.
namespace SecretServiceTypes {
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

// Waits for a prompt's Completed signal.
class PromptWaiter : public QObject {
    Q_OBJECT
public:
    QEventLoop loop;
    bool done = false;
    bool dismissed = true;
    QDBusVariant outcome;

public Q_SLOTS:
    void completed(bool wasDismissed, const QDBusVariant &value)
    {
        done = true;
        dismissed = wasDismissed;
        outcome = value;
        loop.quit();
    }
};

// One operation's calls on the Secret Service, all within one deadline.
// The first failure is kept; every later step then does nothing.
class SecretCalls {
public:
    explicit SecretCalls(int timeoutMs) : m_timeoutMs(timeoutMs), m_deadline(timeoutMs)
    {
        registerTypes();
    }

    bool ok() const { return !m_failure; }
    KeyringResult failure() const { return m_failure.value_or(result(KeyringResult::Status::Ok)); }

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
        if (reply.type() != QDBusMessage::ReplyMessage) {
            fail(reply);
            return std::nullopt;
        }
        return reply.arguments();
    }

    // Runs a prompt, unless there is none ("/"); false when it was
    // dismissed or got no answer. Its outcome is in promptOutcome.
    bool prompt(const QDBusObjectPath &path)
    {
        if (m_failure)
            return false;
        if (path.path() == kNoObject || path.path().isEmpty())
            return true;
        QDBusConnection bus = QDBusConnection::sessionBus();
        PromptWaiter waiter;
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
            return false;
        }
        if (!waiter.done) {
            QTimer::singleShot(remainingMs(), &waiter.loop, &QEventLoop::quit);
            waiter.loop.exec();
        }
        disconnect();
        if (!waiter.done) {
            bus.asyncCall(QDBusMessage::createMethodCall(
                kSecretService, path.path(), kPromptInterface, QStringLiteral("Dismiss")));
            m_failure = noAnswer();
            return false;
        }
        if (waiter.dismissed) {
            // The user did not unlock the keyring, or no prompt could show.
            m_failure = result(KeyringResult::Status::Locked);
            return false;
        }
        promptOutcome = waiter.outcome.variant();
        return true;
    }
    QVariant promptOutcome;

    // The items of an entry, unlocked (the keyring asks the user to unlock
    // them when needed); empty when there are none.
    Paths unlockedItems(const Attributes &attributes)
    {
        const auto found = call(kServicePath, kServiceInterface, QStringLiteral("SearchItems"),
                                {QVariant::fromValue(attributes)});
        if (!found || found->size() < 2)
            return {};
        Paths items = qdbus_cast<Paths>(found->at(0));
        const Paths locked = qdbus_cast<Paths>(found->at(1));
        if (!locked.isEmpty() && unlock(locked))
            items += locked;
        return items;
    }

    bool unlock(const Paths &objects)
    {
        const auto unlocked = call(kServicePath, kServiceInterface, QStringLiteral("Unlock"),
                                   {QVariant::fromValue(objects)});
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

private:
    QDBusMessage send(const QDBusMessage &message)
    {
        if (m_deadline.hasExpired())
            return message.createErrorReply(QDBusError::NoReply, QString());
        QDBusPendingCall pending = QDBusConnection::sessionBus().asyncCall(message, remainingMs());
        if (!pending.isFinished()) {
            QDBusPendingCallWatcher watcher(pending);
            QEventLoop loop;
            QObject::connect(&watcher, &QDBusPendingCallWatcher::finished, &loop,
                             &QEventLoop::quit);
            loop.exec();
        }
        return pending.reply();
    }

    int remainingMs() const
    {
        return int(std::clamp<qint64>(m_deadline.remainingTime(), 1, INT_MAX));
    }

    KeyringResult noAnswer() const
    {
        return result(KeyringResult::Status::Failed,
                      QStringLiteral("no answer within %1 seconds").arg(m_timeoutMs / 1000));
    }

    void fail(const QDBusMessage &reply)
    {
        const QString name = reply.errorName();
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
    std::optional<KeyringResult> m_failure;
};

// The label is also what the keyring manager shows of the new form.
QString earlierLabel(const KeyringEntry &entry)
{
    return entry.label();
}

template <typename JobType> JobType *makeEarlierJob(const KeyringEntry &entry)
{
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
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    QDBusConnectionInterface *names = bus.interface();
    if (names->isServiceRegistered(kSecretService).value())
        return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretService);
}

bool DesktopKeyring::earlierKeyringAnswers()
{
    if (available())
        return true;
    QDBusConnection bus = QDBusConnection::sessionBus();
    if (!bus.isConnected() || !bus.interface())
        return false;
    for (const QString &name : kKWalletServices)
        if (bus.interface()->isServiceRegistered(name).value())
            return true;
    return false;
}

bool DesktopKeyring::earlierLabelIsUnambiguous(const KeyringEntry &entry)
{
    const QString label = earlierLabel(entry);
    return label.count(QStringLiteral(" (") + entry.userId + QStringLiteral(" on ")) == 1;
}

KeyringResult DesktopKeyring::readPassword(const KeyringEntry &entry)
{
    if (!available())
        return readEarlier(entry);
    SecretCalls calls(m_timeoutMs);
    const Paths items = calls.unlockedItems(attributesOf(entry));
    if (!calls.ok())
        return calls.failure();
    if (items.isEmpty())
        return readEarlier(entry);
    const QDBusObjectPath session = calls.openSession();
    const auto secret = calls.call(items.first().path(), kItemInterface,
                                   QStringLiteral("GetSecret"), {QVariant::fromValue(session)});
    if (!secret || secret->isEmpty()) {
        calls.failIfOk(QStringLiteral("no secret"));
        return calls.failure();
    }
    KeyringResult read = result(KeyringResult::Status::Ok);
    read.password = QString::fromUtf8(qdbus_cast<Secret>(secret->at(0)).value);
    return read;
}

KeyringResult DesktopKeyring::writePassword(const KeyringEntry &entry, const QString &password)
{
    if (!available())
        return result(KeyringResult::Status::Unavailable);
    SecretCalls calls(m_timeoutMs);
    const Paths items = calls.unlockedItems(attributesOf(entry));
    const QDBusObjectPath session = calls.openSession();
    const Secret secret{session, {}, password.toUtf8(), QStringLiteral("text/plain")};
    if (!items.isEmpty()) {
        // Kept where it is, in whichever collection that is.
        for (const QDBusObjectPath &item : items)
            calls.call(item.path(), kItemInterface, QStringLiteral("SetSecret"),
                       {QVariant::fromValue(secret)});
    } else if (const QString collection = calls.defaultCollection(); !collection.isEmpty()) {
        const QVariantMap properties{{kItemInterface + QStringLiteral(".Label"), entry.label()},
                                     {kItemInterface + QStringLiteral(".Attributes"),
                                      QVariant::fromValue(attributesOf(entry))}};
        const auto made = calls.call(collection, kCollectionInterface, QStringLiteral("CreateItem"),
                                     {properties, QVariant::fromValue(secret), true});
        if (made && made->size() >= 2 &&
            qvariant_cast<QDBusObjectPath>(made->at(0)).path() == kNoObject)
            calls.prompt(qvariant_cast<QDBusObjectPath>(made->at(1)));
    } else {
        calls.failIfOk(QStringLiteral("no collection to keep it in"));
    }
    if (!calls.ok())
        return calls.failure();
    removeEarlier(entry);
    return result(KeyringResult::Status::Ok);
}

KeyringResult DesktopKeyring::removePassword(const KeyringEntry &entry)
{
    if (!available())
        return result(KeyringResult::Status::Unavailable);
    SecretCalls calls(m_timeoutMs);
    const Paths items = calls.unlockedItems(attributesOf(entry));
    for (const QDBusObjectPath &item : items) {
        const auto deleted = calls.call(item.path(), kItemInterface, QStringLiteral("Delete"), {});
        if (deleted && !deleted->isEmpty())
            calls.prompt(qvariant_cast<QDBusObjectPath>(deleted->at(0)));
    }
    if (!calls.ok())
        return calls.failure();
    removeEarlier(entry);
    // A locked keyring leaves its entries alone without saying so.
    if (defaultCollectionLocked())
        return result(KeyringResult::Status::Locked);
    return result(KeyringResult::Status::Ok);
}

KeyringResult DesktopKeyring::readEarlier(const KeyringEntry &entry)
{
    // Refresh tokens were never kept the earlier way.
    if (entry.secret != KeyringEntry::Secret::Password)
        return result(available() ? KeyringResult::Status::NotFound
                                  : KeyringResult::Status::Unavailable);
    if (!earlierLabelIsUnambiguous(entry))
        return result(earlierKeyringAnswers() ? KeyringResult::Status::NotFound
                                              : KeyringResult::Status::Unavailable);
    KeyringResult read = runEarlier(makeEarlierJob<QKeychain::ReadPasswordJob>(entry), true);
    // Moved to the new form; the earlier entry goes once the new one is kept.
    if (read.ok() && available() && writePassword(entry, read.password).ok())
        removeEarlier(entry);
    return read;
}

void DesktopKeyring::removeEarlier(const KeyringEntry &entry)
{
    if (entry.secret != KeyringEntry::Secret::Password)
        return;
    if (earlierLabelIsUnambiguous(entry))
        runEarlier(makeEarlierJob<QKeychain::DeletePasswordJob>(entry));
}

bool DesktopKeyring::defaultCollectionLocked()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecretService, kDefaultCollection, QStringLiteral("org.freedesktop.DBus.Properties"),
        QStringLiteral("Get"));
    call << kCollectionInterface << QStringLiteral("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kBusCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

KeyringResult DesktopKeyring::runEarlier(QKeychain::Job *job, bool readsPassword)
{
    QEventLoop loop;
    bool finished = false;
    QObject::connect(job, &QKeychain::Job::finished, &loop, [&] {
        finished = true;
        loop.quit();
    });
    QTimer::singleShot(m_timeoutMs, &loop, &QEventLoop::quit);
    job->start();
    if (!finished)
        loop.exec();
    KeyringResult answer;
    if (!finished) {
        // The keyring may still answer; the job then removes itself.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        return result(KeyringResult::Status::Failed,
                      QStringLiteral("no answer within %1 seconds").arg(m_timeoutMs / 1000));
    }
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
        answer.status = defaultCollectionLocked() ? KeyringResult::Status::Locked
                                                  : KeyringResult::Status::NotFound;
        break;
    case QKeychain::AccessDenied:
        answer.status = KeyringResult::Status::Locked;
        break;
    case QKeychain::NoBackendAvailable:
        answer.status = KeyringResult::Status::Unavailable;
        break;
    default:
        answer.status = earlierKeyringAnswers() ? KeyringResult::Status::Failed
                                                : KeyringResult::Status::Unavailable;
        break;
    }
    delete job;
    return answer;
}

#include "DesktopKeyring.moc"
