#include "RegistryFile.h"

#include "TextDecoding.h"
#include "WholeFile.h"

#include <QDateTime>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QStringDecoder>

#include <map>

namespace {
const QString kHivePrefix = QStringLiteral("HKEY_CURRENT_USER\\");
const QByteArray kHeader = "Windows Registry Editor Version 5.00";
const QByteArray kAnsiHeader = "REGEDIT4";
const QByteArray kClassComment = ";Class=";
const QString kStringAsHex = QStringLiteral("hex(1):");
// A store that large is not one this program wrote.
constexpr qint64 kMaxFileBytes = 16 * 1024 * 1024;
// regedit wraps hex data after this many characters.
constexpr qsizetype kHexLineWidth = 77;

QString quote(const QString &s)
{
    QString out;
    out.reserve(s.size() + 2);
    out += QLatin1Char('"');
    for (QChar c : s) {
        if (c == QLatin1Char('\\') || c == QLatin1Char('"'))
            out += QLatin1Char('\\');
        out += c;
    }
    out += QLatin1Char('"');
    return out;
}

// Reads a quoted string starting at pos (on the opening quote); returns the
// position after the closing quote, or -1.
qsizetype unquote(const QString &line, qsizetype pos, QString *out)
{
    if (pos >= line.size() || line[pos] != QLatin1Char('"'))
        return -1;
    out->clear();
    for (qsizetype i = pos + 1; i < line.size(); ++i) {
        const QChar c = line[i];
        if (c == QLatin1Char('\\')) {
            if (++i >= line.size())
                return -1;
            out->append(line[i]);
        } else if (c == QLatin1Char('"')) {
            return i + 1;
        } else {
            out->append(c);
        }
    }
    return -1;
}

// Whether a quoted string keeps text on one line of the file, unchanged:
// no line break, no NUL, no half of a surrogate pair (which UTF-8 cannot
// carry).
bool fitsQuoted(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c.isNull())
            return false;
        if (c.isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (c.isSurrogate())
            return false;
    }
    return true;
}

bool isAnsiStore(const QByteArray &bytes)
{
    QByteArrayView view(bytes);
    if (view.startsWith("\xEF\xBB\xBF"))
        view = view.sliced(3);
    return view.trimmed().startsWith(kAnsiHeader);
}

QString decode(const QByteArray &bytes)
{
    // regedit exports UTF-16 with a byte order mark; "REGEDIT4" exports are
    // in the ANSI code page; our own file is UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto dec = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                               : QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    if (isAnsiStore(bytes))
        return fromWindows1252(bytes);
    return decodeUtf8OrWindows1252(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}

bool isHexDigits(QStringView s, qsizetype minDigits, qsizetype maxDigits)
{
    if (s.size() < minDigits || s.size() > maxDigits)
        return false;
    for (QChar c : s) {
        const char16_t u = c.unicode();
        if (!((u >= '0' && u <= '9') || (u >= 'a' && u <= 'f') || (u >= 'A' && u <= 'F')))
            return false;
    }
    return true;
}

// The bytes of hex data as regedit writes it ("41,00,0a"); false when the
// text is not such a list.
bool parseHexBytes(QStringView text, QByteArray *bytes)
{
    bytes->clear();
    if (text.trimmed().isEmpty())
        return true;
    for (QStringView part : text.split(QLatin1Char(','))) {
        part = part.trimmed();
        if (!isHexDigits(part, 1, 2))
            return false;
        bytes->append(char(part.toUInt(nullptr, 16)));
    }
    return true;
}

// The value types kept as they stand: "dword:" and hex data of any type.
// Anything else would be written back in a form that does not parse.
bool isRawValueData(QStringView data)
{
    if (data.startsWith(QLatin1String("dword:"), Qt::CaseInsensitive))
        return isHexDigits(data.sliced(6), 1, 8);
    qsizetype bytesAt = -1;
    if (data.startsWith(QLatin1String("hex:"), Qt::CaseInsensitive)) {
        bytesAt = 4;
    } else if (data.startsWith(QLatin1String("hex("), Qt::CaseInsensitive)) {
        const qsizetype close = data.indexOf(QLatin1String("):"));
        if (close < 0 || !isHexDigits(data.sliced(4, close - 4), 1, 8))
            return false;
        bytesAt = close + 2;
    }
    QByteArray ignored;
    return bytesAt >= 0 && parseHexBytes(data.sliced(bytesAt), &ignored);
}

// A string written as hex(1): UTF-16LE (ANSI in a "REGEDIT4" store) with
// its terminating NUL.
bool parseHexString(QStringView data, bool ansi, QString *text)
{
    QByteArray bytes;
    if (!parseHexBytes(data.sliced(kStringAsHex.size()), &bytes))
        return false;
    if (ansi) {
        if (bytes.endsWith('\0'))
            bytes.chop(1);
        *text = fromWindows1252(bytes);
        return true;
    }
    if (bytes.size() % 2 != 0)
        return false;
    text->clear();
    text->reserve(bytes.size() / 2);
    for (qsizetype i = 0; i < bytes.size(); i += 2)
        text->append(QChar(char16_t(uchar(bytes[i]) | uchar(bytes[i + 1]) << 8)));
    if (text->endsWith(QChar(0)))
        text->chop(1);
    return true;
}

// A line of the file as the parser reads it: one ending in a backslash
// (hex data regedit wrapped) has the lines it continues on joined to it.
struct LogicalLine {
    int number; // of its first line in the file
    QString text;
};

QList<LogicalLine> logicalLines(const QString &text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    const auto withoutCr = [](QString line) {
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        return line;
    };
    QList<LogicalLine> out;
    for (int i = 0; i < lines.size(); ++i) {
        LogicalLine logical{i + 1, withoutCr(lines[i])};
        QString &line = logical.text;
        while (line.endsWith(QLatin1Char('\\')) && !line.startsWith(QLatin1Char('[')) &&
               i + 1 < lines.size()) {
            line.chop(1);
            line += withoutCr(lines[++i]).trimmed();
        }
        out.append(std::move(logical));
    }
    return out;
}

// text as hex(1): data, the first line starting at column lineStart.
QString hexString(const QString &text, qsizetype lineStart)
{
    QString out = kStringAsHex;
    qsizetype column = lineStart + out.size();
    const auto appendByte = [&](uchar b, bool last) {
        out += QStringLiteral("%1").arg(b, 2, 16, QLatin1Char('0'));
        column += 2;
        if (last)
            return;
        out += QLatin1Char(',');
        ++column;
        if (column >= kHexLineWidth) {
            out += QStringLiteral("\\\r\n  ");
            column = 2;
        }
    };
    for (QChar c : text) {
        appendByte(uchar(c.unicode() & 0xFF), false);
        appendByte(uchar(c.unicode() >> 8), false);
    }
    appendByte(0, false);
    appendByte(0, true);
    return out;
}
} // namespace

RegistryFile::RegistryFile(const QString &filePath) : m_filePath(filePath)
{
}

bool RegistryFile::parse(const QByteArray &bytes, RegistryTree *tree, QString *problem,
                         SetAsideLines *setAside)
{
    const bool ansi = isAnsiStore(bytes);
    const QString text = decode(bytes);
    int lineNo = 0;
    bool headerSeen = false;
    Key *current = nullptr;
    // The key line in force, as written: the key that a bad line belongs to.
    QString currentName;
    // Under a key line that did not parse, every value is left out with it.
    bool skippingKey = false;
    // The values of each key by folded name, so that a key with many
    // values parses in linear time (std::map: the entries stay in place).
    std::map<QString, QHash<QString, qsizetype>> valueIndex;
    QHash<QString, qsizetype> *currentIndex = nullptr;
    QString line;
    // A line that does not parse fails the whole text, or with setAside is
    // left out and listed.
    auto leaveOut = [&](const QString &why) {
        const QString where = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        if (!setAside) {
            *problem = where;
            return false;
        }
        if (setAside->count++ < SetAsideLines::kMaxListed) {
            SetAside entry{lineNo, currentName, QString(), false, why};
            if (line.startsWith(QLatin1Char('@')))
                entry.valueNamed = true;
            else if (!line.startsWith(QLatin1Char('[')))
                entry.valueNamed = unquote(line, 0, &entry.value) >= 0;
            setAside->listed.append(entry);
        }
        return true;
    };
    for (const LogicalLine &logical : logicalLines(text)) {
        lineNo = logical.number;
        line = logical.text;
        if (!headerSeen) {
            if (line.trimmed().isEmpty())
                continue;
            if (line.trimmed() != QLatin1String(kHeader) &&
                line.trimmed() != QLatin1String(kAnsiHeader)) {
                *problem = QStringLiteral("line %1: not a registry file").arg(lineNo);
                return false;
            }
            headerSeen = true;
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1String(kClassComment))) {
            QString cls;
            if (skippingKey)
                continue;
            if (!current || unquote(line, kClassComment.size(), &cls) < 0) {
                if (!leaveOut(QStringLiteral("misplaced class string")))
                    return false;
                continue;
            }
            current->className = cls;
            continue;
        }
        if (line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            current = nullptr;
            currentIndex = nullptr;
            QString why;
            const std::optional<QString> path = parseKeyLine(line, &currentName, &why);
            skippingKey = !path;
            if (!path) {
                if (!leaveOut(why))
                    return false;
                continue;
            }
            current = &tree->ensureKey(*path, QString());
            const auto [index, added] = valueIndex.try_emplace(path->toCaseFolded());
            currentIndex = &index->second;
            if (added) {
                for (qsizetype v = 0; v < current->values.size(); ++v)
                    currentIndex->insert(current->values[v].name.toCaseFolded(), v);
            }
            continue;
        }
        if (skippingKey) {
            if (!leaveOut(QStringLiteral("under a key line that could not be read")))
                return false;
            continue;
        }
        QString why;
        const std::optional<Value> value = parseValueLine(line, ansi, &why);
        if (!current)
            why = QStringLiteral("value outside a key");
        if (!why.isEmpty()) {
            if (!leaveOut(why))
                return false;
            continue;
        }
        const QString folded = value->name.toCaseFolded();
        const auto known = currentIndex->constFind(folded);
        if (known != currentIndex->cend()) {
            current->values[*known] = *value;
        } else {
            currentIndex->insert(folded, current->values.size());
            current->values.append(*value);
        }
    }
    if (!headerSeen && !text.trimmed().isEmpty()) {
        *problem = QStringLiteral("line %1: not a registry file").arg(lineNo);
        return false;
    }
    return true;
}

std::optional<QString> RegistryFile::parseKeyLine(const QString &line, QString *written,
                                                  QString *problem)
{
    *written = line.mid(1, line.endsWith(QLatin1Char(']')) ? line.size() - 2 : -1);
    if (written->startsWith(kHivePrefix, Qt::CaseInsensitive))
        *written = written->mid(kHivePrefix.size());
    QString path = line.mid(1, line.size() - 2);
    if (!line.endsWith(QLatin1Char(']')) || line.startsWith(QLatin1String("[-")))
        *problem = QStringLiteral("bad key line");
    else if (!path.startsWith(kHivePrefix, Qt::CaseInsensitive))
        *problem = QStringLiteral("key outside HKEY_CURRENT_USER");
    else if ((path = normalize(path.mid(kHivePrefix.size()))).isEmpty())
        *problem = QStringLiteral("empty key name");
    else
        return path;
    return std::nullopt;
}

std::optional<RegistryTree::Value> RegistryFile::parseValueLine(const QString &line, bool ansi,
                                                                QString *problem)
{
    Value v;
    qsizetype pos = 0;
    if (line.startsWith(QLatin1Char('@'))) {
        pos = 1;
    } else {
        pos = unquote(line, 0, &v.name);
        if (pos < 0) {
            *problem = QStringLiteral("bad value name");
            return std::nullopt;
        }
    }
    if (pos >= line.size() || line[pos] != QLatin1Char('=')) {
        *problem = QStringLiteral("missing '='");
        return std::nullopt;
    }
    ++pos;
    if (pos < line.size() && line[pos] == QLatin1Char('"')) {
        const qsizetype end = unquote(line, pos, &v.data);
        if (end < 0 || !line.mid(end).trimmed().isEmpty()) {
            *problem = QStringLiteral("bad string value");
            return std::nullopt;
        }
        return v;
    }
    const QString data = line.mid(pos).trimmed();
    if (data.startsWith(kStringAsHex, Qt::CaseInsensitive)) {
        if (!parseHexString(data, ansi, &v.data)) {
            *problem = QStringLiteral("bad string value");
            return std::nullopt;
        }
    } else if (isRawValueData(data)) {
        // dword: and other hex data are kept as they stand.
        v.data = data;
        v.isString = false;
    } else {
        *problem = QStringLiteral("bad value data");
        return std::nullopt;
    }
    return v;
}

QByteArray RegistryFile::serialize(const RegistryTree &tree)
{
    QString out = QLatin1String(kHeader) + QStringLiteral("\r\n");
    for (const Key &key : tree.keys()) {
        out += QStringLiteral("\r\n[") + kHivePrefix + key.path + QStringLiteral("]\r\n");
        if (!key.className.isEmpty())
            out += QLatin1String(kClassComment) + quote(key.className) + QStringLiteral("\r\n");
        for (const Value &v : key.values) {
            const qsizetype lineStart = out.size();
            out += v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
            out += QLatin1Char('=');
            if (!v.isString)
                out += v.data;
            else if (fitsQuoted(v.data))
                out += quote(v.data);
            else
                out += hexString(v.data, out.size() - lineStart);
            out += QStringLiteral("\r\n");
        }
    }
    return out.toUtf8();
}

QString RegistryFile::asidePath() const
{
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_filePath + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = m_filePath + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    return aside;
}

RegistryFile::LoadReport RegistryFile::load()
{
    LoadReport report;
    clear();
    const BoundedRead read = readRegularFile(m_filePath, kMaxFileBytes);
    if (read.outcome == BoundedRead::Outcome::NoFile)
        return report;
    QString problem = read.problem;
    if (read.ok() && parse(read.bytes, this, &problem, &report.setAside)) {
        if (report.setAside.isEmpty())
            return report;
        // The next save leaves out what could not be read: the file as it
        // was is kept beside it first, or nothing is saved.
        const QString aside = asidePath();
        if (saveWholeFile(aside, read.bytes)) {
            report.readOnly = true;
            setReadOnly(true);
        } else {
            report.keptAsidePath = aside;
        }
        return report;
    }
    clear();
    report.setAside = {};
    report.corrupt = true;
    report.problem = problem;
    const QString aside = asidePath();
    if (QFile::rename(m_filePath, aside)) {
        report.keptAsidePath = aside;
    } else {
        // Cannot move it: keep it where it is and never write over it.
        report.readOnly = true;
        setReadOnly(true);
    }
    return report;
}

long RegistryFile::writable() const
{
    const QFileInfo info(m_filePath);
    if (info.exists() && !info.isWritable())
        return RegResult::AccessDenied;
    return RegResult::Success;
}

long RegistryFile::changed()
{
    if (!saveWholeFile(m_filePath, serialize(*this)))
        return RegResult::Success;
    // Keep memory equal to what the file really holds.
    // (A file whose bad lines are still in it keeps the rest readable.)
    clear();
    const BoundedRead read = readRegularFile(m_filePath, kMaxFileBytes);
    QString ignored;
    SetAsideLines stillThere;
    if (read.ok() && !parse(read.bytes, this, &ignored, &stillThere))
        clear();
    return RegResult::AccessDenied;
}
