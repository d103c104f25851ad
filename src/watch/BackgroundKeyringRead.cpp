/*
 * Runs Keyring::readWithoutAsking for one entry on a QThread made by start(), and brings the
 * result back through onThreadFinished, which runs in the reader's thread because the finished
 * connection targets this object. The reader and the thread share a Shared block held by
 * shared_ptr, so it lasts as long as whichever side holds it longer. Its mutex guards the cancel
 * flag, the thread's context object and the result. A cancel() made before the thread publishes
 * its context sets only the flag, and the thread then skips the read.
 */
#include "BackgroundKeyringRead.h"

#include "OwnedWait.h"

#include <QMutex>
#include <QMutexLocker>
#include <QThread>

// What the reader and the read's thread share: an object living in that
// thread while the read runs, for a cancel, and the answer.
struct BackgroundKeyringRead::Shared {
    QMutex mutex;
    bool cancelled = false;
    // Non-null only while the read's thread is inside its block.
    QObject *context = nullptr;
    KeyringResult result;
};

BackgroundKeyringRead::BackgroundKeyringRead(Keyring *keyring, KeyringEntry entry, QObject *parent)
    : QObject(parent), m_keyring(keyring), m_entry(std::move(entry))
{
}

BackgroundKeyringRead::~BackgroundKeyringRead()
{
    if (m_thread) {
        cancel();
        // Cancelling first lets wait() return once the keyring's wait ends, rather than when the
        // read ends by itself.
        m_thread->wait();
        delete m_thread;
    }
}

void BackgroundKeyringRead::start()
{
    if (m_thread)
        return;
    m_shared = std::make_shared<Shared>();
    std::shared_ptr<Shared> shared = m_shared;
    Keyring *keyring = m_keyring;
    // The lambda gets copies, so the read's thread never touches this object.
    const KeyringEntry entry = m_entry;
    m_thread = QThread::create([shared, keyring, entry] {
        KeyringResult result{KeyringResult::Status::Unavailable, {}, {}};
        {
            // On the read's thread's stack, so the object belongs to that thread and calls posted
            // to it run there.
            QObject context;
            bool cancelled = false;
            {
                QMutexLocker lock(&shared->mutex);
                cancelled = shared->cancelled;
                shared->context = &context;
            }
            if (cancelled)
                result = KeyringResult{KeyringResult::Status::Cancelled, {}, {}};
            else if (keyring)
                result = keyring->readWithoutAsking(entry);
            // Cleared under the mutex before context goes out of scope, so cancel() never posts to
            // it once it is gone.
            QMutexLocker lock(&shared->mutex);
            shared->context = nullptr;
        }
        QMutexLocker lock(&shared->mutex);
        shared->result = std::move(result);
    });
    connect(m_thread, &QThread::finished, this, &BackgroundKeyringRead::onThreadFinished);
    m_thread->start();
}

void BackgroundKeyringRead::cancel()
{
    if (!m_shared)
        return;
    QMutexLocker lock(&m_shared->mutex);
    m_shared->cancelled = true;
    if (m_shared->context)
        // Runs in the read's thread, inside the keyring's wait.
        QMetaObject::invokeMethod(
            m_shared->context, [] { OwnedWait::cancelRunning(); }, Qt::QueuedConnection);
}

void BackgroundKeyringRead::onThreadFinished()
{
    if (!m_thread)
        return;
    // finished is emitted while the thread is still ending; wait() keeps the QThread from being
    // deleted while it runs.
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
    KeyringResult result;
    {
        QMutexLocker lock(&m_shared->mutex);
        result = std::move(m_shared->result);
    }
    // With Shared dropped, cancel() does nothing and start() may begin a new read.
    m_shared.reset();
    Q_EMIT finished(result);
}
