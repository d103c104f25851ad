/*
 * Wires the window's two trust commands to their menu actions: the trusted-senders editor, and
 * trusting the sender of each selected row. Both end in the junk filter that JunkCommands holds. A
 * saved edit reloads the trust list and scores the list again. A direct trust scores again only
 * when some address was newly added, and it reports each sender's outcome on the status line.
 */
#include "TrustCommands.h"

#include "AppServices.h"
#include "CommandState.h"
#include "Desktop.h"
#include "JunkCommands.h"
#include "ListCommands.h"
#include "ListMarks.h"
#include "MessageListModel.h"
#include "ProfileContext.h"
#include "SenderTrust.h"
#include "frmTrustedSenders.h"

#include <QAction>
#include <QTreeView>

TrustCommands::TrustCommands(Desktop &desktop, AppServices &services)
    : QObject(&desktop), m_desktop(desktop), m_services(services)
{
    // Each handler runs only when ListCommands::available allows its action at the moment the
    // action fires.
    connect(desktop.mnuTrustedSenders, &QAction::triggered, this, [this] {
        if (ListCommands::available(m_desktop.mnuTrustedSenders))
            editTrustedSenders();
    });
    connect(desktop.mnuTrustSender, &QAction::triggered, this, [this] {
        if (ListCommands::available(m_desktop.mnuTrustSender))
            trustSelectedSenders();
    });
}

QString TrustCommands::senderEntry(const MessageRow &row)
{
    // singleMailbox gives nothing when the From field has no address or several, so such rows
    // yield an empty entry.
    const std::optional<MailAddress> address =
        MailAddresses::singleMailbox(SenderClaims::of(row.header).from);
    return address ? address->text() : QString();
}

void TrustCommands::editTrustedSenders()
{
    const QString &profile = m_services.profiles.CurrentProfile;
    if (profile.isEmpty())
        return;
    bool saved = false;
    {
        // The editor lives in its own block, so it is gone before the reload and the new scores
        // below.
        frmTrustedSenders editor(profile, AddressBookPlaces::standard(), &m_desktop);
        editor.exec();
        saved = editor.saved();
    }
    // The window may have started closing while the modal editor ran. Nothing is reloaded then,
    // and nothing after a cancel.
    if (m_desktop.closing() || !saved)
        return;
    JunkCommands *junk = m_desktop.junkCommands();
    junk->junk().reloadTrust();
    junk->rescore();
}

void TrustCommands::trustSelectedSenders()
{
    MessageListModel &messages = *m_desktop.messages;
    const std::vector<char> selected =
        ListMarks::selectedRows(*m_desktop.ListView1->selectionModel(), messages.rowCount());
    QStringList trusted, already;
    bool without = false;
    ProfileJunk &junk = m_desktop.junkCommands()->junk();
    // selected holds one flag per model row. A sender seen on an earlier row is skipped, so it is
    // reported only once. A row without an address only adds a note and does not stop the loop.
    for (int row = 0; row < int(selected.size()); ++row) {
        if (!selected[size_t(row)])
            continue;
        const QString entry = senderEntry(messages.row(row));
        if (entry.isEmpty())
            without = true;
        else if (trusted.contains(entry) || already.contains(entry))
            continue;
        else if (junk.trustSender(entry))
            trusted << entry;
        else
            already << entry;
    }
    QStringList parts;
    if (!trusted.isEmpty())
        parts << QStringLiteral("Trusted: ") + trusted.join(QStringLiteral(", "));
    if (!already.isEmpty())
        parts << QStringLiteral("Trusted already: ") + already.join(QStringLiteral(", "));
    if (without)
        parts << QStringLiteral("no single sender address to trust");
    // For example, two rows from a@x and one with no address give "Trusted: a@x; no single sender
    // address to trust". An empty selection gives an empty status.
    CommandState::showStatus(m_desktop, parts.join(QStringLiteral("; ")));
    if (!trusted.isEmpty())
        m_desktop.junkCommands()->rescore();
    // Problems are reported even when nothing new was trusted.
    m_desktop.junkCommands()->tellProblems();
}
