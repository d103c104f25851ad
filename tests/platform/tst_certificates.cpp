// Certificate fingerprints and the test certificate authority the TLS
// tests rely on: each kind of server certificate fails the checks in its
// own way, and only in that way.

#include "CertificateFingerprint.h"
#include "TestCertificates.h"

#include <QProcess>
#include <QRegularExpression>
#include <QSslConfiguration>
#include <QSslError>
#include <QSslSocket>
#include <QTest>

#include <memory>

// Registers the enum so the kind column in serverCertificatesVerify_data can hold it.
Q_DECLARE_METATYPE(TestCertificates::Kind)

class tst_Certificates : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase();
    void fingerprintIsWhatOpensslShows();
    void normalizedFingerprint_data();
    void normalizedFingerprint();
    void serverCertificatesVerify_data();
    void serverCertificatesVerify();

private:
    // Holds the test authority and server certificates for the whole run; it is created once in
    // initTestCase and read by every test function after it.
    std::unique_ptr<TestCertificates> m_certificates;
};

void tst_Certificates::initTestCase()
{
    QVERIFY2(QSslSocket::supportsSsl(), "Qt has no TLS backend");
    m_certificates = std::make_unique<TestCertificates>();
    QVERIFY2(m_certificates->isValid(), qPrintable(m_certificates->problem()));
    // What a client configured to trust the test authority checks against.
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setCaCertificates(m_certificates->caCertificates());
    // The default configuration is process-wide, so every later test function sees the test
    // authority as trusted, not only this one.
    QSslConfiguration::setDefaultConfiguration(configuration);
}

void tst_Certificates::fingerprintIsWhatOpensslShows()
{
    const TestCertificates::Certificate &valid = m_certificates->server(TestCertificates::Valid);
    QProcess openssl;
    // Asks openssl for the SHA-256 fingerprint of the valid server certificate, to check
    // certificateFingerprint against an outside tool.
    openssl.start(TestCertificates::openssl(),
                  {QStringLiteral("x509"), QStringLiteral("-in"), valid.certificateFile,
                   QStringLiteral("-noout"), QStringLiteral("-fingerprint"),
                   QStringLiteral("-sha256")});
    QVERIFY(openssl.waitForFinished(30000));
    const QString shown = QString::fromLatin1(openssl.readAllStandardOutput()).trimmed();
    // "sha256 Fingerprint=AB:CD:..." (the label's case varies by version).
    QCOMPARE(shown.section(QLatin1Char('='), 1), valid.fingerprint);
    // 31 pairs, each followed by a colon, then one final pair: 32 upper-case hex bytes, the length
    // of a SHA-256 digest.
    QVERIFY(QRegularExpression(QStringLiteral("^([0-9A-F]{2}:){31}[0-9A-F]{2}$"))
                .match(valid.fingerprint)
                .hasMatch());
    QCOMPARE(certificateFingerprint(valid.certificate), valid.fingerprint);
    // A null certificate has no fingerprint and gives an empty string.
    QCOMPARE(certificateFingerprint(QSslCertificate()), QString());

    // Every certificate is a different one.
    QSet<QString> fingerprints{m_certificates->authority().fingerprint};
    for (auto kind :
         {TestCertificates::Valid, TestCertificates::Expired, TestCertificates::WrongHost,
          TestCertificates::SelfSigned, TestCertificates::UnknownIssuer})
        fingerprints.insert(m_certificates->server(kind).fingerprint);
    // The authority plus five server kinds gives 6; any repeated certificate would make the set
    // smaller.
    QCOMPARE(fingerprints.size(), 6);
}

void tst_Certificates::normalizedFingerprint_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("normalized");
    // 32 pairs, so the bare form below is 64 hex digits.
    const QString canonical = QStringLiteral("0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9:"
                                             "0A:1B:2C:3D:4E:5F:60:71:82:93:A4:B5:C6:D7:E8:F9");
    QString bare = canonical;
    bare.remove(QLatin1Char(':'));
    QTest::newRow("as shown") << canonical << canonical;
    QTest::newRow("lower case") << canonical.toLower() << canonical;
    QTest::newRow("no colons") << bare << canonical;
    QTest::newRow("blanks") << QString(canonical).replace(QLatin1Char(':'), QLatin1Char(' '))
                            << canonical;
    // 63 digits, one short of 64, is rejected with an empty result.
    QTest::newRow("one digit short") << canonical.chopped(1) << QString();
    // 33 pairs is one too many and is also rejected.
    QTest::newRow("one pair more") << canonical + QStringLiteral(":00") << QString();
    QTest::newRow("not hex") << QString(canonical).replace(0, 1, QLatin1Char('G')) << QString();
    // 40 hex digits, a SHA-1 length, is rejected: only the 64-digit length is accepted.
    QTest::newRow("SHA-1 length") << bare.left(40) << QString();
    QTest::newRow("empty") << QString() << QString();
}

void tst_Certificates::normalizedFingerprint()
{
    QFETCH(QString, text);
    QFETCH(QString, normalized);
    // The :: picks the free function over the test slot of the same name.
    QCOMPARE(::normalizedFingerprint(text), normalized);
}

void tst_Certificates::serverCertificatesVerify_data()
{
    QTest::addColumn<TestCertificates::Kind>("kind");
    QTest::addColumn<QString>("host");
    QTest::addColumn<QList<QSslError::SslError>>("errors");
    using E = QList<QSslError::SslError>;
    QTest::newRow("valid, by name") << TestCertificates::Valid << "localhost" << E{};
    // The valid certificate must also cover the loopback address, not only the name localhost.
    QTest::newRow("valid, by address") << TestCertificates::Valid << "127.0.0.1" << E{};
    QTest::newRow("valid, another host")
        << TestCertificates::Valid << "pop.example.org" << E{QSslError::HostNameMismatch};
    QTest::newRow("expired") << TestCertificates::Expired << "localhost"
                             << E{QSslError::CertificateExpired};
    QTest::newRow("wrong host") << TestCertificates::WrongHost << "localhost"
                                << E{QSslError::HostNameMismatch};
    // Verified against its own name, the wrong-host certificate has no error, so its only fault is
    // the name.
    QTest::newRow("wrong host, by its own name")
        << TestCertificates::WrongHost << TestCertificates::kWrongHostName << E{};
    QTest::newRow("self-signed") << TestCertificates::SelfSigned << "localhost"
                                 << E{QSslError::SelfSignedCertificate};
    // Both errors are expected, and in this order, because the comparison below is of exact lists.
    QTest::newRow("unknown issuer") << TestCertificates::UnknownIssuer << "localhost"
                                    << E{QSslError::UnableToGetLocalIssuerCertificate,
                                         QSslError::UnableToVerifyFirstCertificate};
}

void tst_Certificates::serverCertificatesVerify()
{
    QFETCH(TestCertificates::Kind, kind);
    QFETCH(QString, host);
    QFETCH(QList<QSslError::SslError>, errors);
    const TestCertificates::Certificate &server = m_certificates->server(kind);
    QVERIFY(!server.certificate.isNull());
    QVERIFY(!server.key.isNull());
    // Every server key must be an elliptic-curve key.
    QCOMPARE(server.key.algorithm(), QSsl::Ec);
    QList<QSslError::SslError> found;
    // Collects the error codes in the order verify returns them; comparing whole lists means an
    // extra or a reordered error fails as well.
    for (const QSslError &error : QSslCertificate::verify({server.certificate}, host))
        found += error.error();
    QCOMPARE(found, errors);
}

QTEST_MAIN(tst_Certificates)
#include "tst_certificates.moc"
