#pragma once
// Scrambles the password for the store: each character code is shifted by
// the code of the key character in step with it (the key repeats every 15
// characters). Works on 8-bit codes, so only passwords whose shifted codes
// stay within 0..255 can be stored. Unscramble reads a stored character
// that Windows-1252 gives to a byte of 0x80..0x9F as that byte.

#include <QString>

#include <optional>

class ProfileScrambler {
public:
    explicit ProfileScrambler(const QString &key) : m_key(key) {}

    QString Scramble(const QString &plain) const;
    // Empty when the stored text cannot be unscrambled with this key.
    std::optional<QString> Unscramble(const QString &scrambled) const;
    // Whether Scramble gives a text that Unscramble turns back into plain.
    bool canScramble(const QString &plain) const;

private:
    int keyCode(qsizetype index) const;
    QString m_key;
};
