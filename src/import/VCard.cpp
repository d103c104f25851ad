#include "VCard.h"

namespace VCard {

namespace {

// A content line's value with "\," "\;" "\\" and "\n" undone.
QString unescaped(QByteArrayView value)
{
    QByteArray out;
    out.reserve(value.size());
    for (qsizetype i = 0; i < value.size(); ++i) {
        const char c = value[i];
        if (c == '\\' && i + 1 < value.size()) {
            const char e = value[++i];
            out += (e == 'n' || e == 'N') ? '\n' : e;
        } else {
            out += c;
        }
    }
    return QString::fromUtf8(out).trimmed();
}

// Whether the property name (after any group) is EMAIL; the value begins
// after the first ':' that is outside a quoted parameter value.
bool emailLine(QByteArrayView line, QByteArrayView *value)
{
    qsizetype nameEnd = 0;
    while (nameEnd < line.size() && line[nameEnd] != ';' && line[nameEnd] != ':')
        ++nameEnd;
    QByteArrayView name = line.first(nameEnd);
    if (const qsizetype dot = name.lastIndexOf('.'); dot >= 0)
        name = name.sliced(dot + 1);
    if (name.compare("EMAIL", Qt::CaseInsensitive) != 0)
        return false;
    bool quoted = false;
    for (qsizetype i = nameEnd; i < line.size(); ++i) {
        if (line[i] == '"')
            quoted = !quoted;
        else if (line[i] == ':' && !quoted) {
            *value = line.sliced(i + 1);
            return true;
        }
    }
    return false;
}

} // namespace

QStringList emailValues(QByteArrayView text)
{
    QStringList out;
    QByteArray line; // the logical line, folds joined
    const auto finish = [&] {
        QByteArrayView value;
        if (!line.isEmpty() && out.size() < kMaxAddresses && emailLine(line, &value)) {
            const QString v = unescaped(value);
            if (!v.isEmpty())
                out << v;
        }
        line.clear();
    };
    qsizetype i = 0;
    while (i < text.size()) {
        qsizetype end = i;
        while (end < text.size() && text[end] != '\n')
            ++end;
        QByteArrayView physical = text.sliced(i, end - i);
        if (physical.endsWith('\r'))
            physical.chop(1);
        i = end + 1;
        if (!physical.isEmpty() && (physical[0] == ' ' || physical[0] == '\t')) {
            // A folded line goes on the one before, without its first blank.
            // Only an EMAIL line is worth keeping whole.
            if (line.size() < 4096)
                line += physical.sliced(1);
            continue;
        }
        finish();
        line = physical.first(std::min<qsizetype>(physical.size(), 4096)).toByteArray();
    }
    finish();
    return out;
}

} // namespace VCard
