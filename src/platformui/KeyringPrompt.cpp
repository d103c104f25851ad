#include "KeyringPrompt.h"

#include "MessageBox.h"
#include "OwnedWait.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QWidget>

namespace {
const QString kTitle = QStringLiteral("Desktop Keyring");

// The keyring's answer may take a while (its own unlock prompt); clicks
// meanwhile must not start anything, so the window is disabled. Esc and
// its close box still reach it, and end the wait.
class BlockedWindow : public QObject {
public:
    explicit BlockedWindow(QWidget *window) : m_window(window)
    {
        m_wasEnabled = m_window && m_window->isEnabled();
        if (!m_wasEnabled)
            return;
        m_window->setEnabled(false);
        qApp->installEventFilter(this);
    }
    ~BlockedWindow() override
    {
        if (!m_wasEnabled)
            return;
        qApp->removeEventFilter(this);
        if (m_window)
            m_window->setEnabled(true);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        auto *widget = qobject_cast<QWidget *>(watched);
        if (!m_window || !widget || widget->window() != m_window)
            return false;
        if (event->type() == QEvent::Close ||
            (event->type() == QEvent::KeyPress &&
             static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape))
            OwnedWait::cancelRunning();
        return false;
    }

private:
    QPointer<QWidget> m_window;
    bool m_wasEnabled = false;
};

KeyringResult readKeyring(QWidget *owner, const std::function<KeyringResult()> &read,
                          WindowDuringRead window)
{
    if (window == WindowDuringRead::HeldByCaller)
        return read();
    const BlockedWindow blocked(owner ? owner->window() : nullptr);
    return read();
}
} // namespace

bool fetchKeyringPassword(QWidget *owner, const QString &profile,
                          const std::function<KeyringResult()> &read, WindowDuringRead window)
{
    const QString kept = QStringLiteral("The password of the profile \"%1\" is kept in the "
                                        "desktop keyring")
                             .arg(profile);
    for (;;) {
        const KeyringResult result = readKeyring(owner, read, window);
        if (result.ok())
            return true;
        if (result.status == KeyringResult::Status::Cancelled)
            return false; // the user stopped it: nothing to say
        if (result.status == KeyringResult::Status::Locked) {
            if (showMessageBox(owner,
                               kept + QStringLiteral(", which is locked.") + kCrLf +
                                   QStringLiteral("Unlock the keyring and try again?"),
                               BoxIcon::Question, BoxButtons::YesNo, kTitle) == BoxAnswer::Yes)
                continue;
            return false;
        }
        showMessageBox(owner,
                       kept + QStringLiteral(", but it could not be read: ") + result.reason() +
                           kCrLf +
                           QStringLiteral("Enter the password again in the profile's settings."),
                       BoxIcon::Critical, BoxButtons::Ok, kTitle);
        return false;
    }
}
