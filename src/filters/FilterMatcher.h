#pragma once
// Finds the first item of a filter list that occurs in a text, by the one
// matching rule of find and the filter lists (TextContains). Built once for
// a list and used for every row, so that thousands of items against
// thousands of rows stay quick.

#include <QList>
#include <QStringList>

#include <cstdint>

class FilterMatcher {
public:
    explicit FilterMatcher(const QStringList &items);

    // The position of the first item that occurs in text, or -1.
    qsizetype firstMatch(QStringView text) const;
    bool matches(QStringView text) const { return firstMatch(text) >= 0; }

    // Pairs of adjacent characters, case folded, hashed into this many bits.
    static constexpr int kPairBits = 2048;

private:
    QStringList m_items;
    // For item i, its pair hashes are m_pairs[m_offsets[i] .. m_offsets[i + 1]).
    QList<std::uint16_t> m_pairs;
    QList<qsizetype> m_offsets;
};
