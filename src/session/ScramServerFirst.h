#pragma once
// The check of a SCRAM server-first message (RFC 5802 §5.1, §7) before
// GNU SASL sees it. The library derives the key for as many rounds as the
// message asks, on the calling thread and with no way to stop it, so a
// server asking for 2^32 rounds would hold the program for an hour; the
// rest of the message is checked the same way, so that the library only
// ever works on a well-formed one.

#include <QByteArray>
#include <QString>

class ScramServerFirst {
public:
    // RFC 7677 asks for at least 4096 rounds, and common servers use 4096
    // to 10,000; this leaves room while a derivation stays well under a
    // second.
    static constexpr quint32 kMaxIterations = 100'000;

    // clientFirst and serverFirst as they went over the wire, in base64.
    ScramServerFirst(const QByteArray &clientFirst, const QByteArray &serverFirst);

    bool acceptable() const { return m_problem.isEmpty(); }
    // Why the message is refused, as the end of a sentence about the
    // sign-in ("the server asked for ..."); empty when acceptable.
    const QString &problem() const { return m_problem; }
    quint64 iterations() const { return m_iterations; }

private:
    QString m_problem;
    quint64 m_iterations = 0;
};
