/*
 * Reads a filter list file into lines, writes lines back, and words the error boxes for either
 * failure. ReadFilterList gathers the whole file in chunks, decodes it with
 * decodeUtf8OrWindows1252 and cuts it with splitLines. WriteFilterList joins the items with CR LF
 * and hands the bytes to saveWholeFile. The two text builders feed the Show functions, which add
 * only the icon, the button and the title.
 */
#include "FilterListFile.h"

#include "MessageBox.h"
#include "TextDecoding.h"

#include <QFile>
#include <QFileInfo>

namespace {
const QString kErrorTitle = QStringLiteral("Error");

// Splits at CR LF, lone CR and lone LF; CRs followed by LF end one line
// together, since an empty item between them would match every row. With
// keepLast false an unfinished last line is dropped (it was cut short by a
// read failure).
QStringList splitLines(QStringView text, bool keepLast)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        // Each CR or LF ends the text since start, so two line ends in a row give an empty item:
        // "a\r\rb" yields "a", "" and "b", because a run of CRs is folded only when it reaches an
        // LF.
        lines.append(text.mid(start, i - start).toString());
        if (c == QLatin1Char('\r')) {
            qsizetype next = i + 1;
            while (next < size && text[next] == QLatin1Char('\r'))
                ++next;
            // Trace of "a\r\r\nb": the CR at 1 ends "a", next skips the second CR to the LF at 3,
            // i becomes 3, and the next line starts at 4.
            if (next < size && text[next] == QLatin1Char('\n'))
                i = next;
        }
        start = i + 1;
    }
    if (keepLast && start < size)
        lines.append(text.mid(start).toString());
    return lines;
}

QString fileName(const QString &path)
{
    return QFileInfo(path).fileName();
}

QString failureLine(const FileFailure &failure)
{
    return QStringLiteral("Error %1: %2").arg(failure.number).arg(failure.description);
}
} // namespace

FilterListRead ReadFilterList(const QString &path)
{
    FilterListRead result;
    // A missing path or a directory keeps the default NoFile outcome, with no items and no
    // failure.
    if (!QFileInfo(path).isFile())
        return result;

    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        result.outcome = FilterListRead::Outcome::Failure;
        result.failure = {int(file.error()), file.errorString()};
        return result;
    }
    QByteArray bytes;
    char chunk[64 * 1024];
    for (;;) {
        const qint64 got = file.read(chunk, sizeof chunk);
        // On a read error the bytes so far are still split, with keepLast false, so a line cut off
        // part way is not reported as an item.
        if (got < 0) {
            result.outcome = FilterListRead::Outcome::Failure;
            result.failure = {int(file.error()), file.errorString()};
            result.items = splitLines(decodeUtf8OrWindows1252(bytes), false);
            return result;
        }
        if (got == 0)
            break;
        // Bytes are gathered before decoding, so a multi-byte character that straddles a chunk
        // boundary is decoded whole.
        bytes.append(chunk, got);
    }
    result.outcome = FilterListRead::Outcome::Items;
    result.items = splitLines(decodeUtf8OrWindows1252(bytes), true);
    return result;
}

std::optional<FileFailure> WriteFilterList(const QString &path, const QStringList &items)
{
    QByteArray bytes;
    for (const QString &item : items) {
        bytes += item.toUtf8();
        // Every item gets CR LF, the last one too; an empty list gives an empty byte array.
        bytes += "\r\n";
    }
    return saveWholeFile(path, bytes);
}

QString ReadFailureText(const FileFailure &failure, const QString &path)
{
    // Only the file name appears in the text, not its folder.
    return failureLine(failure) + kCrLf + QStringLiteral("Unable to access ") + fileName(path) +
           QLatin1Char('.');
}

QString WriteFailureText(const FileFailure &failure, const QString &path)
{
    return failureLine(failure) + kCrLf + QStringLiteral("Output to ") + fileName(path) +
           QStringLiteral(" failed.");
}

void ShowReadFailure(QWidget *parent, const FileFailure &failure, const QString &path)
{
    showMessageBox(parent, ReadFailureText(failure, path), BoxIcon::Critical, BoxButtons::Ok,
                   kErrorTitle);
}

void ShowWriteFailure(QWidget *parent, const FileFailure &failure, const QString &path)
{
    showMessageBox(parent, WriteFailureText(failure, path), BoxIcon::Critical, BoxButtons::Ok,
                   kErrorTitle);
}
