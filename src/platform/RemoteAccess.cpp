/*
 * Moves text in and out of the zero-terminated UTF-8 fields of the RAS records, and fills an
 * enumeration buffer with phonebook names for the back-ends.
 */
#include "RemoteAccess.h"

#include <algorithm>

bool StringToBytes(std::span<std::uint8_t> field, const QString &text)
{
    const QByteArray bytes = text.toUtf8();
    // The count is in bytes, not characters. A 257-byte field takes at most 256 bytes of text, and
    // "é" counts as two.
    if (bytes.contains('\0') || bytes.size() + 1 > qsizetype(field.size()))
        return false;
    // No terminating zero is written here. The field's own zeros supply it.
    std::copy(bytes.cbegin(), bytes.cend(), field.begin());
    return true;
}

QString BytesToString(std::span<const std::uint8_t> field)
{
    const auto end = std::find(field.begin(), field.end(), std::uint8_t(0));
    return QString::fromUtf8(reinterpret_cast<const char *>(field.data()),
                             qsizetype(end - field.begin()));
}

bool fitsField(const QString &text, int capacity)
{
    const QByteArray bytes = text.toUtf8();
    return !bytes.contains('\0') && bytes.size() + 1 <= capacity;
}

long fillEntryNames(const QStringList &names, RasEntryName *entries, std::uint32_t *bufferBytes,
                    std::uint32_t *count)
{
    if (!entries || !bufferBytes || !count)
        return RasError::InvalidSize;
    if (entries[0].dwSize() != RasEntryName::kSize)
        return RasError::InvalidSize;
    *count = 0;
    const std::uint64_t needed = std::uint64_t(names.size()) * RasEntryName::kSize;
    // Three names need 792 bytes. A 528-byte buffer gets 603, with 792 in *bufferBytes and *count
    // left at 0.
    if (needed > *bufferBytes) {
        *bufferBytes = std::uint32_t(needed);
        return RasError::BufferTooSmall;
    }
    for (qsizetype i = 0; i < names.size(); ++i) {
        RasEntryName &record = entries[i];
        // Clearing the whole record first gives StringToBytes the zeros it relies on.
        record.bytes.fill(0);
        record.setDwSize(RasEntryName::kSize);
        StringToBytes(record.field(RasEntryName::EntryName), names[i]);
    }
    *count = std::uint32_t(names.size());
    *bufferBytes = std::uint32_t(needed);
    return RasError::Success;
}
