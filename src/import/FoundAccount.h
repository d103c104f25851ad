#pragma once
// A mail account found in another program's settings, as a profile could
// take it over: server, port, security, user id, how it signs in, and the
// e-mail client that goes with it. Never a password: those stay where
// they are, and the user types them.

#include "ProfileSettings.h"

#include <QList>
#include <QString>

struct FoundAccount {
    enum class Source { Thunderbird, Mpop, Fetchmail };
    Source source = Source::Thunderbird;
    QString sourceText; // "Thunderbird (default)", "mpop", "fetchmail"
    QString account;    // its name there
    // Host, user id, port (empty for the default), security,
    // authentication, OAuth2 provider, e-mail client. No password.
    ProfileSettings settings;
    // Why it cannot become a profile ("IMAP: only POP3 mailboxes are
    // read"); empty when it can.
    QString skipped;
    // What the user should know about it, in a few words; may be empty.
    QString note;
    // Offered unchecked (an entry the program itself leaves unused).
    bool offeredUnchecked = false;
    // The Thunderbird profile folder it came from, for its address books.
    QString thunderbirdProfileDir;

    bool canImport() const { return skipped.isEmpty(); }
};

// What was found, and the files that could not be read, one line each
// ("~/.fetchmailrc: larger than 1048576 bytes").
struct FoundAccounts {
    QList<FoundAccount> accounts;
    QStringList problems;
};

// What the found accounts' e-mail clients start: the installed
// Thunderbird's command line (empty when none is installed), and whether
// mpop and fetchmail are installed.
struct ClientPrograms {
    QString thunderbird;
    bool mpop = false;
    bool fetchmail = false;

    // From the installed applications and the program search path.
    static ClientPrograms installed();
};
