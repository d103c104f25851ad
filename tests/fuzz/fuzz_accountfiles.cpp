// The other programs' small files on any bytes: ~/.mpoprc, ~/.fetchmailrc,
// profiles.ini and vCards, chosen by the first byte. No crash, the
// accounts within their bounds, never a password, and every account that
// can be set up holding a server name that can be one.

#include "FetchmailConfig.h"
#include "FuzzCheck.h"
#include "MpopConfig.h"
#include "ProfileCheck.h"
#include "ThunderbirdProfiles.h"
#include "VCard.h"

#include <cstdint>

namespace {
void check(const QList<FoundAccount> &accounts, int bound)
{
    FUZZ_CHECK(accounts.size() <= bound);
    for (const FoundAccount &a : accounts) {
        FUZZ_CHECK(a.settings.EmailPassword.isEmpty());
        if (a.canImport()) {
            FUZZ_CHECK(isHostNameOrAddress(a.settings.EmailHost));
            FUZZ_CHECK(!holdsLineBreakOrNul(a.settings.EmailUserId));
        }
    }
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray text(reinterpret_cast<const char *>(data) + 1, qsizetype(size - 1));
    switch (data[0] % 4) {
    case 0:
        check(MpopConfig::parse(text, true), MpopConfig::kMaxAccounts);
        break;
    case 1:
        check(FetchmailConfig::parse(text, true), FetchmailConfig::kMaxAccounts * 2);
        break;
    case 2:
        FUZZ_CHECK(ThunderbirdProfiles::parseIni(text, QStringLiteral("/nowhere")).size() <=
                   ThunderbirdProfiles::kMaxProfiles);
        break;
    case 3:
        FUZZ_CHECK(VCard::emailValues(text).size() <= VCard::kMaxAddresses);
        break;
    }
    return 0;
}
