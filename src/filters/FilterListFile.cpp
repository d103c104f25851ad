#include "FilterListFile.h"

#include "MessageBox.h"
#include "TextDecoding.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>

namespace {
const QString kErrorTitle = QStringLiteral("Error");

// Splits at CR LF, lone CR and lone LF. With keepLast false an unfinished
// last line is dropped (it was cut short by a read failure).
QStringList splitLines(QStringView text, bool keepLast)
{
    QStringList lines;
    qsizetype start = 0;
    const qsizetype size = text.size();
    for (qsizetype i = 0; i < size; ++i) {
        const QChar c = text[i];
        if (c != QLatin1Char('\r') && c != QLatin1Char('\n'))
            continue;
        lines.append(text.mid(start, i - start).toString());
        if (c == QLatin1Char('\r') && i + 1 < size && text[i + 1] == QLatin1Char('\n'))
            ++i;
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
        if (got < 0) {
            result.outcome = FilterListRead::Outcome::Failure;
            result.failure = {int(file.error()), file.errorString()};
            result.items = splitLines(decodeUtf8OrWindows1252(bytes), false);
            return result;
        }
        if (got == 0)
            break;
        bytes.append(chunk, got);
    }
    result.outcome = FilterListRead::Outcome::Items;
    result.items = splitLines(decodeUtf8OrWindows1252(bytes), true);
    return result;
}

std::optional<FileFailure> WriteFilterList(const QString &path, const QStringList &items)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        QByteArray bytes;
        for (const QString &item : items) {
            bytes += item.toUtf8();
            bytes += "\r\n";
        }
        // commit() alone can report success after a short write (a full
        // disk, a file size limit); flushing first shows the failure, and
        // the cancelled file is then discarded, not renamed over the list.
        if (file.write(bytes) != bytes.size() || !file.flush())
            file.cancelWriting();
        if (file.commit())
            return std::nullopt;
    }
    return FileFailure{int(file.error()), file.errorString()};
}

QString ReadFailureText(const FileFailure &failure, const QString &path)
{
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
