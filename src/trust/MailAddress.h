#pragma once
// A mail address as trust compares it: the local part and the domain, both
// in small letters, the domain in its ASCII (IDNA) form. Read strictly from
// a "From:" value: only a field naming exactly one mailbox gives one, and
// the display name never counts, so "bob@bank.example" <x@evil.example>
// is x@evil.example.

#include <QByteArrayView>
#include <QString>
#include <QStringView>

#include <optional>

struct MailAddress {
    QString local;
    QString domain;

    QString text() const { return local + QLatin1Char('@') + domain; }
    bool operator==(const MailAddress &) const = default;
};

namespace MailAddresses {

// Longest address kept (RFC 5321's path limit); anything longer is none.
constexpr qsizetype kMaxAddressLength = 254;

// The one mailbox of a raw "From:" field value (RFC 5322: a display name
// and an angle address, or a bare address; comments and folding allowed).
// Nothing when the value holds no mailbox, several, a group, an address
// literal as domain, or anything that does not parse.
std::optional<MailAddress> singleMailbox(QByteArrayView fromValue);

// A bare address as an address book or the user writes it ("Ann@X.org",
// "<ann@x.org>", "mailto:ann@x.org"); nothing when it is not one.
std::optional<MailAddress> parseAddress(QStringView text);

// A domain name in the form trust compares (small letters, ASCII form, no
// dot at either end): nothing when the text cannot be a domain of mail.
std::optional<QString> normalDomain(QStringView text);

// Whether domain is parent or the same: "mail.bank.example" is within
// "bank.example"; "notbank.example" is not.
bool isWithin(QStringView domain, QStringView parent);

} // namespace MailAddresses
