#pragma once
// The accounts of an mpop configuration (~/.mpoprc, or
// $XDG_CONFIG_HOME/mpop/config): "defaults", "account NAME [: OTHER,...]"
// and the commands host, port, user, tls, tls_starttls and auth, each on a
// line of its own with its argument plain or in double quotes. A password
// written there ("password") is never read into anything; "passwordeval"
// is never run.

#include "FoundAccount.h"

namespace MpopConfig {

constexpr qint64 kMaxFileBytes = 1024 * 1024;
constexpr int kMaxAccounts = 1000;

// The accounts of the text, in its order; mpopInstalled: the client of
// each is then "mpop NAME".
QList<FoundAccount> parse(const QByteArray &text, bool mpopInstalled);

// The configuration files below home and the configuration folder, in the
// order mpop looks for them.
QStringList files(const QString &home, const QString &configHome);

} // namespace MpopConfig
