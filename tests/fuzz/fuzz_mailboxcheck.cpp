// A background check against a server whose every byte comes from the
// fuzzer, played back in pieces. Whatever it sends, the check ends within
// its bounds and never deletes: it sends no DELE, asks TOP only of
// messages it takes for new, reads no more of them than its bound, and
// what it calls new is what the listing holds and the memory does not.
// The memory then takes the listing in, and reads back from its file as
// it was.
//
// Input: a byte for the piece size, a byte of choices (pipelining, which
// ids count as seen, preview lines, the count seen before, whether the
// memory's file is tried), then the bytes.

#include "FuzzCheck.h"
#include "HeaderValues.h"
#include "InstallSettings.h"
#include "MailboxCheck.h"
#include "RecordingView.h"
#include "ScriptedTransport.h"
#include "WatchMemory.h"

#include <QCoreApplication>
#include <QSet>
#include <QTemporaryDir>

#include <cstdint>

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    InstallSettings::setCurrent(InstallSettings());
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size < 2)
        return 0;
    const qsizetype piece = data[0] % 17; // 0: all at once
    const std::uint8_t choices = data[1];
    const QByteArray bytes(reinterpret_cast<const char *>(data + 2), qsizetype(size - 2));

    ProfileSettings profile;
    profile.EmailHost = QStringLiteral("pop.example.org");
    profile.EmailUserId = QStringLiteral("joe");
    profile.EmailPassword = QStringLiteral("secret");
    profile.Authentication = QStringLiteral("Password");
    profile.PreviewLines = choices & 4 ? 5 : 0;
    RecordingView view;
    QObject guard;
    ScriptedTransport transport;
    transport.setIncoming(bytes);
    transport.setPieceSize(piece);
    Pop3Session session(transport, view, nullptr, profile, &guard);
    session.setPipeliningAllowed(choices & 1);
    // Ids whose last character's code is even were seen, when asked.
    const auto seen = [choices](const QString &id) {
        return (choices & 2) && !id.isEmpty() && id.back().unicode() % 2 == 0;
    };
    const qint64 countSeen = (choices >> 3) % 4 - 1;
    const MailboxCheckResult result = MailboxCheck(session, seen, countSeen).run();

    QSet<QByteArray> topped;
    for (const QByteArray &line : transport.sent()) {
        FUZZ_CHECK(!line.startsWith("DELE") && !line.startsWith("RSET"));
        FUZZ_CHECK(!line.contains('\r') && !line.contains('\n'));
        if (line.startsWith("TOP "))
            topped.insert(line.split(' ').value(1));
    }
    FUZZ_CHECK(result.newRows.size() <= MailboxCheck::kMaxRead);
    FUZZ_CHECK(topped.size() == result.newRows.size() || result.failure.failed());
    FUZZ_CHECK(result.newCount() >= result.newRows.size());
    FUZZ_CHECK(result.listedIds.size() <= result.messageCount);
    FUZZ_CHECK(result.loginDelaySeconds >= 0 &&
               result.loginDelaySeconds <= MailboxCheck::kMaxLoginDelaySeconds);
    if (result.haveUidl) {
        const QSet<QString> listed(result.listedIds.cbegin(), result.listedIds.cend());
        FUZZ_CHECK(result.newIds.size() == result.newCount() || result.failure.failed());
        for (const QString &id : result.newIds)
            FUZZ_CHECK(listed.contains(id) && !seen(id));
        for (const MessageRow &row : result.newRows)
            FUZZ_CHECK(result.newIds.contains(row.uid));
    }
    for (const MessageRow &row : result.newRows) {
        FUZZ_CHECK(row.sender.size() <= kMaxShownLength);
        FUZZ_CHECK(row.subject.size() <= kMaxShownLength);
    }

    WatchMemory memory;
    memory.checkedIds(result.listedIds, result.newIds);
    FUZZ_CHECK(memory.waiting() <= result.newIds.size());
    // The file costs a write and a rename: one input in four takes it.
    if ((choices >> 5) % 4 == 0) {
        static QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("memory.watch"));
        if (!memory.save(path))
            FUZZ_CHECK(WatchMemory::load(path) == memory);
    }
    return 0;
}
