#include "RegistryFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QStringDecoder>

namespace {
const QString kHivePrefix = QStringLiteral("HKEY_CURRENT_USER\\");
const QByteArray kHeader = "Windows Registry Editor Version 5.00";
const QByteArray kClassComment = ";Class=";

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

QString decode(const QByteArray &bytes)
{
    // regedit exports UTF-16 with a byte order mark; our own file is UTF-8.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        auto dec = QStringDecoder(bytes.startsWith("\xFF\xFE") ? QStringDecoder::Utf16LE
                                                               : QStringDecoder::Utf16BE);
        return dec.decode(bytes.mid(2));
    }
    auto dec = QStringDecoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    return dec.decode(bytes.startsWith("\xEF\xBB\xBF") ? bytes.mid(3) : bytes);
}
} // namespace

RegistryFile::RegistryFile(const QString &filePath) : m_filePath(filePath)
{
}

bool RegistryFile::parse(const QByteArray &bytes, RegistryTree *tree, QString *problem)
{
    const QString text = decode(bytes);
    QStringList lines = text.split(QLatin1Char('\n'));
    int lineNo = 0;
    auto fail = [&](const QString &why) {
        *problem = QStringLiteral("line %1: %2").arg(lineNo).arg(why);
        return false;
    };
    bool headerSeen = false;
    Key *current = nullptr;
    for (int i = 0; i < lines.size(); ++i) {
        lineNo = i + 1;
        QString line = lines[i];
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        // Continuation lines of hex data end in a backslash.
        while (line.endsWith(QLatin1Char('\\')) && !line.startsWith(QLatin1Char('[')) &&
               i + 1 < lines.size()) {
            line.chop(1);
            QString next = lines[++i];
            if (next.endsWith(QLatin1Char('\r')))
                next.chop(1);
            line += next.trimmed();
        }
        if (!headerSeen) {
            if (line.trimmed().isEmpty())
                continue;
            if (line.trimmed() != QLatin1String(kHeader) &&
                line.trimmed() != QLatin1String("REGEDIT4"))
                return fail(QStringLiteral("not a registry file"));
            headerSeen = true;
            continue;
        }
        if (line.trimmed().isEmpty())
            continue;
        if (line.startsWith(QLatin1String(kClassComment))) {
            QString cls;
            if (!current || unquote(line, kClassComment.size(), &cls) < 0)
                return fail(QStringLiteral("misplaced class string"));
            current->className = cls;
            continue;
        }
        if (line.startsWith(QLatin1Char(';')))
            continue;
        if (line.startsWith(QLatin1Char('['))) {
            if (!line.endsWith(QLatin1Char(']')) || line.startsWith(QLatin1String("[-")))
                return fail(QStringLiteral("bad key line"));
            QString path = line.mid(1, line.size() - 2);
            if (!path.startsWith(kHivePrefix, Qt::CaseInsensitive))
                return fail(QStringLiteral("key outside HKEY_CURRENT_USER"));
            path = normalize(path.mid(kHivePrefix.size()));
            if (path.isEmpty())
                return fail(QStringLiteral("empty key name"));
            current = &tree->ensureKey(path, QString());
            continue;
        }
        if (!current)
            return fail(QStringLiteral("value outside a key"));
        Value v;
        qsizetype pos = 0;
        if (line.startsWith(QLatin1Char('@'))) {
            pos = 1;
        } else {
            pos = unquote(line, 0, &v.name);
            if (pos < 0)
                return fail(QStringLiteral("bad value name"));
        }
        if (pos >= line.size() || line[pos] != QLatin1Char('='))
            return fail(QStringLiteral("missing '='"));
        ++pos;
        if (pos < line.size() && line[pos] == QLatin1Char('"')) {
            const qsizetype end = unquote(line, pos, &v.data);
            if (end < 0 || !line.mid(end).trimmed().isEmpty())
                return fail(QStringLiteral("bad string value"));
        } else {
            // dword:, hex(...): and friends are kept as they stand.
            v.data = line.mid(pos).trimmed();
            v.isString = false;
            if (v.data.isEmpty() || v.data == QLatin1String("-"))
                return fail(QStringLiteral("bad value data"));
        }
        bool replaced = false;
        for (Value &old : current->values) {
            if (old.name.compare(v.name, Qt::CaseInsensitive) == 0) {
                old = v;
                replaced = true;
            }
        }
        if (!replaced)
            current->values.append(v);
    }
    if (!headerSeen && !text.trimmed().isEmpty())
        return fail(QStringLiteral("not a registry file"));
    return true;
}

QByteArray RegistryFile::serialize(const RegistryTree &tree)
{
    QString out = QLatin1String(kHeader) + QStringLiteral("\r\n");
    for (const Key &key : tree.keys()) {
        out += QStringLiteral("\r\n[") + kHivePrefix + key.path + QStringLiteral("]\r\n");
        if (!key.className.isEmpty())
            out += QLatin1String(kClassComment) + quote(key.className) + QStringLiteral("\r\n");
        for (const Value &v : key.values) {
            out += v.name.isEmpty() ? QStringLiteral("@") : quote(v.name);
            out += QLatin1Char('=');
            out += v.isString ? quote(v.data) : v.data;
            out += QStringLiteral("\r\n");
        }
    }
    return out.toUtf8();
}

RegistryFile::LoadReport RegistryFile::load()
{
    LoadReport report;
    clear();
    QFile file(m_filePath);
    if (!file.exists())
        return report;
    QString problem;
    bool ok = file.open(QIODevice::ReadOnly);
    QByteArray bytes;
    if (ok) {
        bytes = file.readAll();
        file.close();
        ok = parse(bytes, this, &problem);
    } else {
        problem = file.errorString();
    }
    if (ok)
        return report;
    clear();
    report.corrupt = true;
    report.problem = problem;
    const QString stamp = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-HHmmss"));
    QString aside = m_filePath + QStringLiteral(".corrupt-") + stamp;
    for (int n = 2; QFileInfo::exists(aside); ++n)
        aside = m_filePath + QStringLiteral(".corrupt-%1-%2").arg(stamp).arg(n);
    if (QFile::rename(m_filePath, aside)) {
        report.keptAsidePath = aside;
    } else {
        // Cannot move it: keep it where it is and never write over it.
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
    QDir().mkpath(QFileInfo(m_filePath).absolutePath());
    QSaveFile out(m_filePath);
    bool ok = out.open(QIODevice::WriteOnly);
    if (ok) {
        out.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        // QSaveFile commits a short write as if it were whole: check the
        // count and flush first, so a full disk never leaves half a store.
        const QByteArray bytes = serialize(*this);
        ok = out.write(bytes) == bytes.size() && out.flush();
        if (ok)
            ok = out.commit();
        else
            out.cancelWriting();
    }
    if (ok)
        return RegResult::Success;
    // Keep memory equal to what the file really holds.
    QFile file(m_filePath);
    clear();
    QString ignored;
    if (file.open(QIODevice::ReadOnly))
        parse(file.readAll(), this, &ignored);
    return RegResult::AccessDenied;
}
