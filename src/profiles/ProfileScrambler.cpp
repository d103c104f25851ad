#include "ProfileScrambler.h"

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
        const int code = scrambled.at(i).unicode() - keyCode(i);
        if (code < 0 || scrambled.at(i).unicode() > 255)
            return std::nullopt;
        out[i] = QChar(code);
    }
    return out;
}
