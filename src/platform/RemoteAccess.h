#pragma once
// The remote-access (dial-up) service as the program calls it: dial a
// phonebook entry and hang up, list the phonebook, look up what is stored
// with an entry. Records and result codes have the published RAS shapes;
// text fields are zero-terminated bytes (UTF-8, the system code page).

#include <QString>
#include <QStringList>

#include <array>
#include <cstdint>
#include <span>

// RAS result codes (0 = success).
namespace RasError {
constexpr long Success = 0;
constexpr long InvalidHandle = 6;    // ERROR_INVALID_HANDLE
constexpr long BufferTooSmall = 603; // ERROR_BUFFER_TOO_SMALL
constexpr long InvalidSize = 632;    // ERROR_INVALID_SIZE
constexpr long CannotOpenPhonebook = 621;
constexpr long CannotLoadPhonebook = 622;
constexpr long CannotFindPhonebookEntry = 623;
constexpr long RemoteDisconnection = 629;
constexpr long Unknown = 635; // ERROR_UNKNOWN
constexpr long RequestTimeout = 638;
constexpr long AuthenticationFailure = 691;
// Not a RAS code: the user stopped the wait for the service (Stop, Esc,
// the close box). Nothing to report.
constexpr long Stopped = -1;
} // namespace RasError

// One zero-terminated text field of a record: where it starts and how many
// bytes it holds, the terminating zero included.
struct RasField {
    int offset;
    int capacity;
};

// Copies text into a field that holds zero bytes. Refuses (false, field
// untouched) a text that would not leave room for the terminating zero or
// that holds a zero itself: a name is never cut short.
bool StringToBytes(std::span<std::uint8_t> field, const QString &text);
// The text up to the first zero byte (the whole field when there is none).
QString BytesToString(std::span<const std::uint8_t> field);
// Whether text fits a field of capacity bytes with its terminating zero.
bool fitsField(const QString &text, int capacity);

// A platform record as the bytes it is made of: its leading 32-bit size
// (little-endian) and its text fields.
template <std::size_t N> struct RasRecord {
    std::array<std::uint8_t, N> bytes{};

    std::uint32_t dwSize() const
    {
        return std::uint32_t(bytes[0]) | std::uint32_t(bytes[1]) << 8 |
               std::uint32_t(bytes[2]) << 16 | std::uint32_t(bytes[3]) << 24;
    }
    void setDwSize(std::uint32_t size)
    {
        for (int i = 0; i < 4; ++i)
            bytes[i] = std::uint8_t(size >> (8 * i));
    }
    std::span<std::uint8_t> field(RasField f)
    {
        return std::span(bytes).subspan(f.offset, f.capacity);
    }
    std::span<const std::uint8_t> field(RasField f) const
    {
        return std::span(bytes).subspan(f.offset, f.capacity);
    }
};

// RASDIALPARAMS in its ANSI form: dwSize 1052 declares the record without
// its trailing sub-entry and callback-id fields, which the 1060-byte buffer
// still carries (set to zero).
struct RasDialParams : RasRecord<1060> {
    static constexpr std::uint32_t kDeclaredSize = 1052;
    static constexpr int kBufferSize = 1060;
    static constexpr RasField EntryName{4, 257};
    static constexpr RasField PhoneNumber{261, 129};
    static constexpr RasField CallbackNumber{390, 129};
    static constexpr RasField UserName{519, 257};
    static constexpr RasField Password{776, 257};
    static constexpr RasField Domain{1033, 16};
    static constexpr int SubEntryOffset = 1052;
    static constexpr int CallbackIdOffset = 1056;
};

// RASENTRYNAME in its ANSI form: a 4-byte size and a 257-byte name, padded
// to 264 bytes.
struct RasEntryName : RasRecord<264> {
    static constexpr std::uint32_t kSize = 264;
    static constexpr RasField EntryName{4, 257};
};
static_assert(sizeof(RasEntryName) == RasEntryName::kSize);
static_assert(sizeof(RasDialParams) == RasDialParams::kBufferSize);

// A connection handle; 0 is the null handle.
using RasConnHandle = std::uintptr_t;

class RemoteAccess {
public:
    virtual ~RemoteAccess() = default;

    // Dials params' entry on the default phonebook and returns only when the
    // line is up, the dial has failed or its wait was stopped (Stopped).
    // May fill *connection on failure too.
    virtual long RasDial(const RasDialParams &params, RasConnHandle *connection) = 0;
    // Starts hanging up; does not wait for the line to drop.
    virtual long RasHangUp(RasConnHandle connection) = 0;
    // Fills entries (bufferBytes bytes; the first record's dwSize must be
    // 264) and *count. A phonebook with more entries than fit gives 603 and
    // the size needed in *bufferBytes.
    virtual long RasEnumEntries(RasEntryName *entries, std::uint32_t *bufferBytes,
                                std::uint32_t *count) = 0;
    // Fills szUserName and szPassword of params for its szEntryName.
    virtual long RasGetEntryDialParams(RasDialParams &params, bool *passwordReturned) = 0;
};

// Shared by the back-ends: checks the buffer of an enumeration and writes
// names into it.
long fillEntryNames(const QStringList &names, RasEntryName *entries, std::uint32_t *bufferBytes,
                    std::uint32_t *count);
