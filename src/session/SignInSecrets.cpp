#include "SignInSecrets.h"

#include <algorithm>
#include <utility>

const QByteArray SignInSecrets::kMask = QByteArrayLiteral("********");

namespace {
bool isBase64Character(char c)
{
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/' || c == '=';
}

void addOnce(QList<QByteArray> *list, const QByteArray &value)
{
    if (!value.isEmpty() && !list->contains(value))
        list->append(value);
}
} // namespace

void SignInSecrets::addPassword(QByteArrayView password)
{
    if (password.isEmpty())
        return;
    addOnce(&m_exact, password.toByteArray());
    // Whatever comes before the password in an encoded text, its base64
    // holds the groups of four characters that encode password bytes
    // alone, at one of three alignments. Shorter than a group, a form
    // could not be told from chance.
    for (int pad = 0; pad < 3; ++pad) {
        const QByteArray padded = QByteArray(pad, '\0') + password.toByteArray();
        const qsizetype first = pad ? 4 : 0, end = padded.size() / 3 * 4;
        if (end - first >= 4)
            addOnce(&m_base64, padded.toBase64().mid(first, end - first));
    }
}

void SignInSecrets::addSent(QByteArrayView secret)
{
    addOnce(&m_exact, secret.toByteArray());
}

QByteArray SignInSecrets::mask(QByteArrayView view) const
{
    const QByteArray text = view.toByteArray();
    QList<std::pair<qsizetype, qsizetype>> spans; // [start, end)
    for (const QByteArray &form : m_exact)
        for (qsizetype at = text.indexOf(form); at >= 0; at = text.indexOf(form, at + 1))
            spans.append({at, at + form.size()});
    for (const QByteArray &form : m_base64) {
        // The search goes on after the word masked, so each byte is
        // looked at a bounded number of times.
        for (qsizetype at = text.indexOf(form); at >= 0;) {
            qsizetype start = at, end = at + form.size();
            while (start > 0 && isBase64Character(text[start - 1]))
                --start;
            while (end < text.size() && isBase64Character(text[end]))
                ++end;
            spans.append({start, end});
            at = text.indexOf(form, end);
        }
    }
    if (spans.isEmpty())
        return text;
    std::sort(spans.begin(), spans.end());
    QByteArray out;
    qsizetype done = 0;
    for (const auto &[start, end] : std::as_const(spans)) {
        if (end <= done)
            continue;
        if (start >= done) {
            out += text.mid(done, start - done);
            out += kMask;
        }
        done = end;
    }
    return out + text.mid(done);
}
