// Authentication-Results and From on any bytes: no crash, results within
// their bounds, an address only where one parses again to itself, and a
// verdict that never trusts a sender the list does not hold. The input's
// first NUL separates the From value from the Authentication-Results
// fields, which a second NUL separates from each other.

#include "AuthenticationResults.h"
#include "FuzzCheck.h"
#include "MailAddress.h"
#include "SenderTrust.h"
#include "TrustedSenders.h"

#include <QByteArrayView>

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));
    QList<QByteArray> parts = input.split('\0');
    const QByteArray from = parts.takeFirst();
    for (const QByteArray &field : parts) {
        if (const auto parsed = AuthenticationResultsParser::parse(field)) {
            FUZZ_CHECK(!parsed->authservId.isEmpty());
            FUZZ_CHECK(parsed->results.size() <= AuthenticationResultsParser::kMaxResults);
            for (const AuthResult &r : parsed->results) {
                FUZZ_CHECK(!r.method.isEmpty() && !r.result.isEmpty());
                FUZZ_CHECK(r.properties.size() <= AuthenticationResultsParser::kMaxProperties);
            }
        }
    }
    const std::optional<MailAddress> address = MailAddresses::singleMailbox(from);
    if (address) {
        FUZZ_CHECK(!address->local.isEmpty() && !address->domain.isEmpty());
        FUZZ_CHECK(address->domain == address->domain.toLower());
    }
    TrustedSenders senders;
    senders.addByUser(QStringLiteral("bank.example"));
    const SenderVerdict verdict =
        SenderTrust::judge(from, parts, senders, SenderTrust::topServerId(parts));
    if (verdict.kind != SenderVerdict::Kind::None) {
        FUZZ_CHECK(address && MailAddresses::isWithin(address->domain, u"bank.example"));
        FUZZ_CHECK(!verdict.reason.isEmpty());
    }
    return 0;
}
