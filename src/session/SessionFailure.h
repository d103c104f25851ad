#pragma once
// How a session ended when it did not end as planned: our own description
// kept apart from what the server said.

#include <QString>

struct SessionFailure {
    enum class Kind {
        None,
        Connect,     // no connection, no greeting, or a greeting that refused
        Login,       // the server did not accept the user id and password
        NoSignIn,    // the server offers no sign-in method the profile allows
        SignInAgain, // OAuth2: the user must sign in again in the browser
        Timeout,     // the server stayed silent
        Closed,      // the server closed the connection
        Network,     // the connection failed after it was up
        ServerError, // a command the session needs was refused
        NoTop,       // the server cannot give headers alone
        NoTls,       // STARTTLS chosen, but the server does not offer STLS
        Certificate, // the server's certificate did not verify
        Protocol,    // the server broke the protocol (a reply beyond its limits,
                     // bytes where none may come)
        Cancelled,   // the program is closing
        Stopped,     // the user stopped the session
    };
    Kind kind = Kind::None;
    QString description; // our words, one or more lines joined with CR LF
    QString serverText;  // the server's reply line, when there was one
    // For Certificate: the SHA-256 fingerprint of the server's certificate,
    // as "AB:CD:...", which the user may choose to trust.
    QString fingerprint;

    bool failed() const { return kind != Kind::None; }
    // The server refused a command (or none failed): the connection still
    // carries commands, QUIT among them. After a lost, broken or stopped
    // connection there is no one to say anything to.
    bool connectionUsable() const;
    // Whether the job still owes the server a QUIT: the connection is
    // usable and the session has not said QUIT already (it does so itself
    // when it gives up for want of STARTTLS or a sign-in method).
    bool quitDue() const;
    // The description followed by what the server said, for a message box.
    QString messageText() const;
};
