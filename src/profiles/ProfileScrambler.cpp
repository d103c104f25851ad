#include "ProfileScrambler.h"

#include "TextDecoding.h"

int ProfileScrambler::keyCode(qsizetype index) const
{
    return m_key.at(index % m_key.size()).unicode();
}

bool ProfileScrambler::canScramble(const QString &plain) const
{
    if (m_key.isEmpty())
        return plain.isEmpty();
    for (qsizetype i = 0; i < plain.size(); ++i) {
        if (plain.at(i).unicode() + keyCode(i) > 255)
            return false;
    }
    return true;
}

QString ProfileScrambler::Scramble(const QString &plain) const
{
    QString out(plain.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < plain.size(); ++i)
        out[i] = QChar(plain.at(i).unicode() + keyCode(i));
    return out;
}

std::optional<QString> ProfileScrambler::Unscramble(const QString &scrambled) const
{
    if (m_key.isEmpty() && !scrambled.isEmpty())
        return std::nullopt;
    QString out(scrambled.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < scrambled.size(); ++i) {
        const QChar stored = scrambled.at(i);
        // A store exported on a Windows system with code page 1252 holds
        // the characters that code page gives the bytes 0x80..0x9F: the
        // byte is what was scrambled.
        const int byte = stored.unicode() <= 0xFF ? stored.unicode() : windows1252Byte(stored);
        const int code = byte - keyCode(i);
        if (byte < 0 || code < 0)
            return std::nullopt;
        out[i] = QChar(code);
    }
    return out;
}
