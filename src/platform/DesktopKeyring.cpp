#include "DesktopKeyring.h"

#include <QDBusConnection>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QEventLoop>
#include <QPointer>
#include <QTimer>

#include <qt6keychain/keychain.h>

namespace {
const QString kSecretService = QStringLiteral("org.freedesktop.secrets");
// KWallet answers for QtKeychain on a KDE desktop, also without the
// Secret Service.
const QStringList kKWalletServices = {QStringLiteral("org.kde.kwalletd5"),
                                      QStringLiteral("org.kde.kwalletd6")};
constexpr int kBusCallMs = 5000;

template <typename JobType> JobType *makeJob(const KeyringEntry &entry)
{
    auto *job = new JobType(entry.label());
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
    for (const QString &name : kKWalletServices)
        if (names->isServiceRegistered(name).value())
            return true;
    const QDBusReply<QStringList> activatable = names->activatableServiceNames();
    return activatable.isValid() && activatable.value().contains(kSecretService);
}

bool DesktopKeyring::defaultCollectionLocked()
{
    QDBusMessage call = QDBusMessage::createMethodCall(
        kSecretService, QStringLiteral("/org/freedesktop/secrets/aliases/default"),
        QStringLiteral("org.freedesktop.DBus.Properties"), QStringLiteral("Get"));
    call << QStringLiteral("org.freedesktop.Secret.Collection") << QStringLiteral("Locked");
    const QDBusMessage reply = QDBusConnection::sessionBus().call(call, QDBus::Block, kBusCallMs);
    if (reply.type() != QDBusMessage::ReplyMessage || reply.arguments().isEmpty())
        return false;
    return reply.arguments().first().value<QDBusVariant>().variant().toBool();
}

KeyringResult DesktopKeyring::run(QKeychain::Job *job, bool readsPassword)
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
    KeyringResult result;
    if (!finished) {
        // The keyring may still answer; the job then removes itself.
        QObject::disconnect(job, nullptr, &loop, nullptr);
        job->setAutoDelete(true);
        result.status = KeyringResult::Status::Failed;
        result.detail = QStringLiteral("no answer within %1 seconds").arg(m_timeoutMs / 1000);
        return result;
    }
    result.detail = job->errorString();
    switch (job->error()) {
    case QKeychain::NoError:
        result.status = KeyringResult::Status::Ok;
        result.detail.clear();
        if (readsPassword)
            result.password = static_cast<QKeychain::ReadPasswordJob *>(job)->textData();
        break;
    case QKeychain::EntryNotFound:
        // A locked keyring whose unlock prompt was dismissed or could not
        // be shown answers a lookup with "not found".
        result.status = defaultCollectionLocked() ? KeyringResult::Status::Locked
                                                  : KeyringResult::Status::NotFound;
        break;
    case QKeychain::AccessDenied:
        result.status = KeyringResult::Status::Locked;
        break;
    case QKeychain::NoBackendAvailable:
        result.status = KeyringResult::Status::Unavailable;
        break;
    default:
        result.status =
            available() ? KeyringResult::Status::Failed : KeyringResult::Status::Unavailable;
        break;
    }
    delete job;
    return result;
}

KeyringResult DesktopKeyring::readPassword(const KeyringEntry &entry)
{
    return run(makeJob<QKeychain::ReadPasswordJob>(entry), true);
}

KeyringResult DesktopKeyring::writePassword(const KeyringEntry &entry, const QString &password)
{
    auto *job = makeJob<QKeychain::WritePasswordJob>(entry);
    job->setTextData(password);
    return run(job);
}

KeyringResult DesktopKeyring::removePassword(const KeyringEntry &entry)
{
    KeyringResult result = run(makeJob<QKeychain::DeletePasswordJob>(entry));
    if (result.status == KeyringResult::Status::NotFound)
        result = KeyringResult{KeyringResult::Status::Ok, {}, {}};
    // A locked keyring leaves its entries alone without saying so.
    if (result.ok() && defaultCollectionLocked())
        result.status = KeyringResult::Status::Locked;
    return result;
}
