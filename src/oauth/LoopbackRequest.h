#pragma once
// One request that reached the loopback listener of a browser sign-in,
// read from the bytes of its head: whether it is the provider's redirect
// for this sign-in (GET of the redirect's path, its state the one sent),
// and then the code or the provider's error it carries. Anything else is
// refused without a word to the sign-in: any program on this computer can
// connect to the listener, but only the provider and the browser know the
// state.

#include <QByteArray>
#include <QString>

struct LoopbackRequest {
    enum class Verdict {
        Incomplete, // the head has not ended yet
        Refused,    // not this sign-in's redirect, or not a request we read
        Answered,   // the redirect: code, or error and description
    };
    Verdict verdict = Verdict::Incomplete;
    // With Answered, as the provider sent them, decoded (a form's "+" is a
    // blank, "%2B" a plus).
    QString code;
    QString error;
    QString errorDescription;

    // A head longer than this is no browser's redirect.
    static constexpr qsizetype kMaxHead = 8 * 1024;

    // head: the bytes received so far; path: the redirect's path ("/");
    // state: the one this sign-in sent.
    static LoopbackRequest read(const QByteArray &head, const QByteArray &path,
                                const QString &state);
};
