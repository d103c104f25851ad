// Thunderbird's prefs.js on any bytes: no crash, nothing kept beyond the
// bounds, and the accounts the preferences give are within theirs, each
// either skipped with a reason or holding a server name that can be one.

#include "FuzzCheck.h"
#include "PrefsJs.h"
#include "ProfileCheck.h"
#include "ThunderbirdAccounts.h"

#include <QByteArrayView>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArrayView text(reinterpret_cast<const char *>(data), qsizetype(size));
    const PrefsRead read = PrefsJs::parse(text, ThunderbirdAccounts::wantedPrefixes());
    FUZZ_CHECK(read.prefs.size() <= PrefsJs::kMaxKept);
    FUZZ_CHECK(read.malformed >= 0 && qsizetype(read.malformed) <= text.size());
    for (auto it = read.prefs.begin(); it != read.prefs.end(); ++it) {
        FUZZ_CHECK(it.key().size() <= PrefsJs::kMaxNameLength);
        FUZZ_CHECK(it.value().text.size() <= PrefsJs::kMaxStringLength);
    }
    const QList<FoundAccount> accounts = ThunderbirdAccounts::fromPrefs(
        read, ThunderbirdProfile{QStringLiteral("p"), QStringLiteral("/nowhere"), true},
        QStringLiteral("thunderbird"), true);
    FUZZ_CHECK(accounts.size() <= ThunderbirdAccounts::kMaxAccounts);
    for (const FoundAccount &a : accounts) {
        if (!a.canImport())
            continue;
        FUZZ_CHECK(isHostNameOrAddress(a.settings.EmailHost));
        FUZZ_CHECK(!holdsLineBreakOrNul(a.settings.EmailUserId));
        FUZZ_CHECK(a.settings.EmailPassword.isEmpty());
    }
    return 0;
}
