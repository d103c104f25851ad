#include "FilterMatcher.h"

#include "TextMatch.h"

#include <QChar>

#include <array>

// Why the pair test is safe: TextContains compares code unit by code unit,
// each side case folded (surrogates only ever equal surrogates). So when an
// item occurs in a text, every pair of adjacent folded units of the item is
// also a pair of adjacent folded units of the text. A text lacking one of an
// item's pairs cannot contain it; everything else goes to TextContains,
// which alone decides. Items shorter than two characters have no pairs and
// are always tested.

namespace {
using PairSet = std::array<std::uint64_t, FilterMatcher::kPairBits / 64>;

inline char32_t folded(char16_t unit)
{
    // Every surrogate stands for the same value: folding pairs needs both
    // halves, and a surrogate never equals anything but a surrogate.
    if (QChar::isSurrogate(unit))
        return 0xD800;
    return QChar::toCaseFolded(char32_t(unit));
}

inline std::uint16_t pairHash(char32_t first, char32_t second)
{
    const std::uint32_t mixed = (first * 0x9E3779B1u) ^ (second * 0x85EBCA77u);
    return std::uint16_t(mixed >> (32 - 11)); // 11 bits: kPairBits
}
static_assert(FilterMatcher::kPairBits == 1 << 11);

void collectPairs(QStringView text, PairSet &set)
{
    set.fill(0);
    if (text.size() < 2)
        return;
    char32_t previous = folded(text[0].unicode());
    for (qsizetype i = 1; i < text.size(); ++i) {
        const char32_t current = folded(text[i].unicode());
        const std::uint16_t h = pairHash(previous, current);
        set[h >> 6] |= std::uint64_t(1) << (h & 63);
        previous = current;
    }
}
} // namespace

FilterMatcher::FilterMatcher(const QStringList &items) : m_items(items)
{
    m_offsets.reserve(items.size() + 1);
    m_offsets.append(0);
    for (const QString &item : items) {
        for (qsizetype i = 1; i < item.size(); ++i)
            m_pairs.append(pairHash(folded(item[i - 1].unicode()), folded(item[i].unicode())));
        m_offsets.append(m_pairs.size());
    }
}

qsizetype FilterMatcher::firstMatch(QStringView text) const
{
    if (text.isEmpty() || m_items.isEmpty())
        return -1;
    PairSet set;
    collectPairs(text, set);
    const std::uint16_t *pairs = m_pairs.constData();
    for (qsizetype i = 0; i < m_items.size(); ++i) {
        const std::uint16_t *p = pairs + m_offsets[i];
        const std::uint16_t *end = pairs + m_offsets[i + 1];
        while (p != end && (set[*p >> 6] >> (*p & 63)) & 1)
            ++p;
        if (p == end && TextContains(text, m_items[i]))
            return i;
    }
    return -1;
}
