#pragma once
// The registry as the program sees it: keys addressed by backslash paths,
// text values, Win32 result codes. Implemented by the per-user store file
// and by the read-only view of the installed mail clients.

#include <QList>
#include <QString>

#include <utility>

namespace RegResult {
constexpr long Success = 0;
constexpr long NotFound = 2;      // ERROR_FILE_NOT_FOUND
constexpr long AccessDenied = 5;  // ERROR_ACCESS_DENIED
constexpr long InvalidData = 13;  // ERROR_INVALID_DATA
constexpr long MoreData = 234;    // ERROR_MORE_DATA
constexpr long NoMoreItems = 259; // ERROR_NO_MORE_ITEMS
} // namespace RegResult

class Registry {
public:
    virtual ~Registry() = default;

    // Creates the key (and any missing parents) with the class string when
    // missing. With forWriting the call fails (5) when the store cannot be
    // written, as a key opened for set access would.
    virtual long createKey(const QString &path, const QString &className, bool forWriting) = 0;
    // Opens an existing key: 0 or 2.
    virtual long openKey(const QString &path) const = 0;
    // Reads a value into a buffer of bufferChars characters including the
    // terminator: a longer value gives 234 and no text. An empty name
    // addresses the key's default value.
    virtual long queryValue(const QString &path, const QString &name, QString *text,
                            int bufferChars) const = 0;
    virtual long setValue(const QString &path, const QString &name, const QString &text) = 0;
    // Sets several values of one key as one change: all are kept, or (a
    // failed write of the store) none.
    virtual long setValues(const QString &path,
                           const QList<std::pair<QString, QString>> &values) = 0;
    // The index-th direct subkey of path, in case-insensitive alphabetical
    // order; 259 past the last one, 234 when the name does not fit.
    virtual long enumKey(const QString &path, int index, QString *name, int bufferChars) const = 0;
    // Deletes the subkey with its values; a subkey that has subkeys of its
    // own is refused (5), as RegDeleteKey does.
    virtual long deleteKey(const QString &path, const QString &subkey) = 0;
};
