// A whole header retrieval and deletion run against a server whose every
// byte comes from the fuzzer, played back in pieces. Whatever it sends,
// the session ends, stays within its bounds, and deletes only what the
// user marked: no message twice, no more than were marked, and a number
// taken from a row's key or from an id listed once in this session.
//
// Input: a byte for the piece size, a byte of choices (pipelining,
// STARTTLS, which rows to mark), a byte for where the retrieval's bytes
// end and the deletion run's begin, then the bytes.

#include "DeletionRun.h"
#include "FuzzCheck.h"
#include "HeaderRetrieval.h"
#include "InstallSettings.h"
#include "MailboxListing.h"
#include "MessageListModel.h"
#include "Pop3Session.h"
#include "RecordingView.h"
#include "ScriptedTransport.h"

#include <QCoreApplication>
#include <QSet>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    InstallSettings::setCurrent(InstallSettings());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 3)
        return 0;
    const qsizetype piece = data[0] % 17; // 0: all at once
    const std::uint8_t choices = data[1];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 3), qsizetype(size - 3));
    const qsizetype split = bytes.size() * data[2] / 255;

    ProfileSettings profile;
    profile.EmailHost = QStringLiteral("pop.example.org");
    profile.EmailUserId = QStringLiteral("joe");
    profile.EmailPassword = QStringLiteral("secret");
    profile.Security = choices & 1 ? QStringLiteral("STARTTLS") : QStringLiteral("None");
    RecordingView view;
    QObject guard;
    MessageListModel rows;

    {
        ScriptedTransport transport;
        transport.setIncoming(bytes.left(split));
        transport.setPieceSize(piece);
        Pop3Session session(transport, view, nullptr, profile, &guard);
        session.setPipeliningAllowed(choices & 2);
        const RetrievalResult result = HeaderRetrieval(session, rows).RetrieveHeaders();
        FUZZ_CHECK(result.messageCount == rows.rowCount());
        for (const QByteArray &line : transport.sent())
            FUZZ_CHECK(!line.contains('\r') && !line.contains('\n'));
        QSet<QString> keys;
        for (const MessageRow &row : rows.rows()) {
            FUZZ_CHECK(row.sender.size() <= kMaxShownLength);
            FUZZ_CHECK(row.subject.size() <= kMaxShownLength);
            FUZZ_CHECK(!keys.contains(row.key));
            keys.insert(row.key);
        }
    }

    // Marks chosen by the input's bits, one per row in turn.
    QSet<qint64> markedNumbers;
    QSet<QString> markedIds;
    qint64 marked = 0;
    for (int i = 0; i < rows.rowCount(); ++i) {
        if ((choices >> (2 + i % 6)) & 1) {
            rows.setMark(i, kMarkDelete);
            markedNumbers.insert(rows.row(i).number());
            if (!rows.row(i).uid.isEmpty())
                markedIds.insert(rows.row(i).uid);
            ++marked;
        }
    }
    if (marked == 0)
        return 0;

    ScriptedTransport transport;
    transport.setIncoming(bytes.mid(split));
    transport.setPieceSize(piece);
    Pop3Session session(transport, view, nullptr, profile, &guard);
    session.setPipeliningAllowed(choices & 2);
    const DeletionResult result =
        DeletionRun(session, rows, [&rows] { rows.clear(); }).DeleteMarked();

    // The numbers the run may delete: a marked row's own, or the one that
    // this session's UIDL gives a marked row's id.
    QSet<qint64> allowed = markedNumbers;
    const qsizetype uidl = transport.sent().indexOf("UIDL");
    if (uidl >= 0 && uidl + 1 < transport.replies().size()) {
        const MailboxListing ids(transport.replies()[uidl + 1]);
        for (const QString &id : std::as_const(markedIds))
            allowed.insert(ids.numberOfUniqueId(id));
    }
    QSet<qint64> deleted;
    for (const QByteArray &line : transport.sent()) {
        if (!line.startsWith("DELE "))
            continue;
        const qint64 n = line.mid(5).toLongLong();
        FUZZ_CHECK(n > 0 && allowed.contains(n));
        FUZZ_CHECK(!deleted.contains(n));
        deleted.insert(n);
    }
    FUZZ_CHECK(deleted.size() <= marked);
    FUZZ_CHECK(result.deletedCount <= deleted.size());
    FUZZ_CHECK(result.committed || result.deletedCount == 0);
    return 0;
}
