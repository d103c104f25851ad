#pragma once
// The POP3 accounts of a ~/.fetchmailrc: "poll" (or "server", or "skip"
// for one fetchmail leaves alone) HOST with its server options (via,
// proto, port, auth) and one account per "user" with its user options
// (ssl, sslproto); "defaults" for the entries after it; "set" statements
// and everything else read past. Words are plain or quoted ("..." or
// '...'); ',', ':' and ';' are only noise, as fetchmail has it. A
// password written there is read past and never kept.

#include "FoundAccount.h"

namespace FetchmailConfig {

constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int kMaxAccounts = 1000;

// fetchmailInstalled: the client of each is then "fetchmail HOST".
QList<FoundAccount> parse(const QByteArray &text, bool fetchmailInstalled);

} // namespace FetchmailConfig
