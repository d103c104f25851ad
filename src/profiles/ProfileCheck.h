#pragma once
// The one check of a profile's values, used by the settings dialog before
// it saves and by the session before it dials or connects: required
// fields, no line break or NUL, a server name that can be one, what the
// store and the scrambler can keep, the port, and the dial-up connection's
// name.

#include "ProfileScrambler.h"
#include "ProfileSettings.h"
#include "RemoteAccess.h"

#include <QList>
#include <QString>

#include <optional>

struct ProfileProblem {
    enum Field {
        EmailHost,
        EmailUserId,
        EmailPassword,
        Port,
        EmailClient,
        DialupConnection,
        OAuthAuthorizationUrl,
        OAuthTokenUrl,
    };
    enum Kind {
        Empty,             // a required field is empty
        LineBreak,         // CR, LF or NUL: would end a command line early
        NotScramblable,    // a password character the scrambler cannot keep
        BadPort,           // not a port number
        TooLong,           // longer than the store reads back
        DialupNameTooLong, // longer than a dial-up connection name can be
        NotAHostName,      // the server: a blank, a parenthesis, a control character...
        UnsafeUrl,         // an OAuth2 endpoint that is not https (see endpointProblem)
    };
    Field field;
    Kind kind;

    bool operator==(const ProfileProblem &) const = default;
};

// Every problem of settings, in the order the user meets them: required
// fields, line breaks field by field, the password, the port, lengths.
// Without a scrambler the password is not checked against one.
QList<ProfileProblem> profileProblems(const ProfileSettings &settings,
                                      const ProfileScrambler *scrambler = nullptr);

// The port a text names: ASCII digits only, surrounding blanks ignored
// (as the settings dialog trims its fields), 1 to 65535, leading zeros
// allowed. 0 for an empty text, which means the standard port; nothing
// when the text names no port.
std::optional<quint16> parsePort(const QString &text);

// Whether a text can name a server: a host name (letters of any script,
// digits, '-', '.', '_') or an IPv4 or IPv6 address ('[', ']', ':', '%'
// for a zone). Blanks, parentheses, control characters and other marks
// cannot be in any of them.
bool isHostNameOrAddress(const QString &text);

// Whether a text holds CR, LF or NUL.
bool holdsLineBreakOrNul(const QString &text);

// The limit of a dial-up connection name, in the unit the dial-up code
// counts: bytes of UTF-8 in an entry name field, its terminating zero not
// counted.
constexpr int kMaxDialupNameBytes = RasDialParams::EntryName.capacity - 1;
// What the dialog and the session say about an OAuth2 endpoint that is not
// https; noun names the field ("token URL").
QString unsafeUrlText(const QString &noun);
// What the dialog and the session say about a name over that limit.
QString dialupNameTooLongText();
// What they say about a server name that cannot be one.
QString notAHostNameText();
