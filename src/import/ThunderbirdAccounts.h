#pragma once
// The POP3 accounts of one Thunderbird profile, from its prefs.js: the
// accounts in mail.accountmanager.accounts order, each one's incoming
// server (mail.server.<key>.type, hostname, port, socketType, userName,
// authMethod, name). IMAP, news and other kinds are listed as skipped,
// with the reason; Local Folders and feeds are not accounts of a mailbox
// and are left out.

#include "FoundAccount.h"
#include "PrefsJs.h"
#include "ThunderbirdProfiles.h"

namespace ThunderbirdAccounts {

// The most accounts one profile gives, skipped ones counted.
constexpr int kMaxAccounts = 1000;

// The preference names prefs.js is read for.
QStringList wantedPrefixes();

// The accounts the preferences name. client: the command line of the
// installed Thunderbird (empty when there is none); several: whether the
// user has more than one Thunderbird profile, so that the client is told
// which one to open.
QList<FoundAccount> fromPrefs(const PrefsRead &prefs, const ThunderbirdProfile &profile,
                              const QString &client, bool several);

// Reads the profile's prefs.js and gives its accounts; a file that cannot
// be read, or has malformed statements, is told in problems.
QList<FoundAccount> read(const ThunderbirdProfile &profile, const QString &client, bool several,
                         QStringList *problems);

} // namespace ThunderbirdAccounts
