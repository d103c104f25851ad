#pragma once
// A certificate authority of the test's own and server certificates, made
// with the openssl command-line tool in a temporary folder that lives as
// long as the object: what a TLS server in a test presents and what the
// program is made to trust. EC keys (prime256v1), so that making them all
// takes a fraction of a second.

#include <QList>
#include <QSslCertificate>
#include <QSslKey>
#include <QString>
#include <QTemporaryDir>

#include <map>

class TestCertificates {
public:
    enum Kind {
        Valid,         // signed by the authority, for "localhost" and 127.0.0.1
        Expired,       // as Valid, but expired in 2020
        WrongHost,     // signed by the authority, for kWrongHostName only
        SelfSigned,    // for "localhost" and 127.0.0.1, signed by its own key
        UnknownIssuer, // for "localhost" and 127.0.0.1, signed by another authority
    };
    static inline const QString kWrongHostName = QStringLiteral("mail.wrong-host.invalid");

    struct Certificate {
        QString certificateFile; // PEM
        QString keyFile;         // PEM, unencrypted
        QSslCertificate certificate;
        QSslKey key;
        QString fingerprint; // certificateFingerprint()
    };

    // Makes the authority and every kind of server certificate; check
    // isValid() and problem() before use.
    TestCertificates();

    bool isValid() const { return m_problem.isEmpty(); }
    // Why they could not be made (openssl missing, a command failed).
    QString problem() const { return m_problem; }
    QString directory() const { return m_dir.path(); }

    // The authority's certificate and key.
    const Certificate &authority() const { return m_authority; }
    const Certificate &server(Kind kind) const { return m_servers.at(kind); }
    // The certificates a client must trust to accept Valid.
    QList<QSslCertificate> caCertificates() const { return {m_authority.certificate}; }

    // The openssl program, or empty when it is not installed.
    static QString openssl();

private:
    bool make();
    bool run(const QStringList &arguments);
    bool makeAuthority(const QString &name, const QString &subject);
    bool makeSigned(Kind kind, const QString &authority, const QString &subject,
                    const QString &altNames, const QString &startDate, const QString &endDate);
    bool makeSelfSigned(Kind kind, const QString &subject, const QString &altNames);
    bool load(const QString &name, Certificate *certificate);

    QTemporaryDir m_dir;
    QString m_problem;
    Certificate m_authority;
    std::map<Kind, Certificate> m_servers;
};
