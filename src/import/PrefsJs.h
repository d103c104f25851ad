#pragma once
// Thunderbird's prefs.js read strictly: only statements of the form
// user_pref("name", value); with a string (double or single quotes, the
// escapes \\ \" \' \n \r \t \xHH \uHHHH), a whole number or true/false.
// Anything else is a malformed statement: counted, skipped to the next
// line, never guessed at. One pass over the bytes, nothing kept but the
// preferences asked for and within the bounds below, so a hostile or huge
// file costs its reading time and no more.

#include <QByteArrayView>
#include <QHash>
#include <QString>
#include <QStringList>

struct PrefValue {
    enum class Type { String, Integer, Boolean };
    Type type = Type::String;
    QString text;
    qint64 number = 0;
    bool flag = false;

    // The string, or the number or truth value written out.
    QString asText() const;
};

struct PrefsRead {
    QHash<QString, PrefValue> prefs; // the later statement wins, as in Thunderbird
    int malformed = 0;               // statements skipped
    bool full = false;               // kMaxKept reached: later ones were not kept
};

namespace PrefsJs {

constexpr qsizetype kMaxNameLength = 256;
constexpr qsizetype kMaxStringLength = 4096; // a longer value is not kept
constexpr int kMaxKept = 20000;
// The file itself is read up to this size; a larger one is not read.
constexpr qint64 kMaxFileBytes = 64 * 1024 * 1024;

// Keeps the preferences whose names begin with one of prefixes.
PrefsRead parse(QByteArrayView text, const QStringList &prefixes);

} // namespace PrefsJs
