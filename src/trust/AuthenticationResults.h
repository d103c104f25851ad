#pragma once
// One "Authentication-Results:" field (RFC 8601) read strictly: who wrote
// it (the authserv-id) and each method's result with its properties. A
// value that does not follow the grammar, names a version other than 1, or
// is beyond the bounds below gives nothing, so a field made to confuse is
// ignored whole. Time and memory grow with the value's length alone.

#include <QByteArrayView>
#include <QList>
#include <QString>

#include <optional>

struct AuthResult {
    QString method; // small letters: "dmarc", "dkim", "spf", ...
    QString result; // small letters: "pass", "fail", "none", ...
    // ptype.property (small letters) and its value as written, in order:
    // ("header.from", "bank.example"), ("header.d", "bank.example").
    QList<std::pair<QString, QString>> properties;

    // The value of the first property of that name; empty when none.
    QString property(QStringView name) const;
};

struct AuthenticationResults {
    QString authservId; // as written; compare without case
    QList<AuthResult> results;
};

namespace AuthenticationResultsParser {

constexpr qsizetype kMaxValueLength = 16384;
constexpr int kMaxResults = 64;
constexpr int kMaxProperties = 32; // per result
constexpr int kMaxCommentDepth = 16;

// The field's value, after "Authentication-Results:" (folded or not).
std::optional<AuthenticationResults> parse(QByteArrayView value);

} // namespace AuthenticationResultsParser
