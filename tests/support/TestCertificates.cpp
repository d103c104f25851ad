/*
 * Builds test certificates by running the openssl tool in a temporary folder, which run makes the
 * working directory, so every file is named relative to it. The constructor checks the folder and
 * the tool, then make writes the files openssl ca needs and creates an authority, three server
 * certificates it signs, one self-signed, and a second authority that signs the last. Each result
 * is loaded into a Certificate. The first failing step stores its reason in m_problem, and the
 * chain of && stops there, so later kinds are never made.
 */
#include "TestCertificates.h"

#include "CertificateFingerprint.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>

namespace {
// The subjectAltName value for the certificates meant to match a loopback connection.
const QString kLocalNames = QStringLiteral("DNS:localhost,IP:127.0.0.1");
// The key option passed with every -newkey ec, choosing the prime256v1 curve.
const QString kCurve = QStringLiteral("ec_paramgen_curve:prime256v1");

// The minimal set-up of "openssl ca": it keeps a database of what it
// signed and takes the subject as the request gives it.
const QByteArray kCaConfig = "[ca]\n"
                             "default_ca = test_ca\n"
                             "[test_ca]\n"
                             "database = index.txt\n"
                             "new_certs_dir = issued\n"
                             "serial = serial\n"
                             "default_md = sha256\n"
                             "policy = any_subject\n"
                             "unique_subject = no\n"
                             "copy_extensions = none\n"
                             "[any_subject]\n"
                             "commonName = supplied\n";

// The shape -startdate and -enddate take: four-digit year through seconds in UTC, then Z, fourteen
// digits in all, like the fixed Expired dates in make.
QString certificateTime(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMddHHmmss")) + QLatin1Char('Z');
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    // True only when the file opened and every byte was written.
    return file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size();
}
} // namespace

TestCertificates::TestCertificates()
{
    if (!m_dir.isValid())
        m_problem = QStringLiteral("no temporary folder: ") + m_dir.errorString();
    else if (openssl().isEmpty())
        m_problem = QStringLiteral("the openssl program is not installed");
    else
        make();
}

QString TestCertificates::openssl()
{
    return QStandardPaths::findExecutable(QStringLiteral("openssl"));
}

bool TestCertificates::make()
{
    // openssl ca needs its database file (empty at first), a serial file giving the first number
    // it assigns, and the issued folder for its own copy of each certificate it signs.
    if (!writeFile(m_dir.filePath(QStringLiteral("ca.cnf")), kCaConfig) ||
        !writeFile(m_dir.filePath(QStringLiteral("index.txt")), QByteArray()) ||
        !writeFile(m_dir.filePath(QStringLiteral("serial")), "1000\n") ||
        !QDir(m_dir.path()).mkdir(QStringLiteral("issued"))) {
        m_problem = QStringLiteral("cannot write in ") + m_dir.path();
        return false;
    }
    const QDateTime now = QDateTime::currentDateTimeUtc();
    // A day either side of now, so that no clock difference makes the
    // valid ones not yet valid.
    const QString yesterday = certificateTime(now.addDays(-1));
    // The later end is ten years ahead, like the 3650 days given to the authorities.
    const QString inTenYears = certificateTime(now.addYears(10));
    const QString localhost = QStringLiteral("/CN=localhost");
    // The order matters: ca must exist before its servers are signed, and other-ca before
    // UnknownIssuer.
    return makeAuthority(QStringLiteral("ca"), QStringLiteral("/CN=Trawlet Test CA")) &&
           load(QStringLiteral("ca"), &m_authority) &&
           makeSigned(Valid, QStringLiteral("ca"), localhost, kLocalNames, yesterday, inTenYears) &&
           makeSigned(Expired, QStringLiteral("ca"), localhost, kLocalNames,
                      QStringLiteral("20200101000000Z"), QStringLiteral("20200201000000Z")) &&
           makeSigned(WrongHost, QStringLiteral("ca"), QStringLiteral("/CN=") + kWrongHostName,
                      QStringLiteral("DNS:") + kWrongHostName, yesterday, inTenYears) &&
           makeSelfSigned(SelfSigned, localhost, kLocalNames) &&
           makeAuthority(QStringLiteral("other-ca"), QStringLiteral("/CN=Another Test CA")) &&
           makeSigned(UnknownIssuer, QStringLiteral("other-ca"), localhost, kLocalNames, yesterday,
                      inTenYears);
}

bool TestCertificates::run(const QStringList &arguments)
{
    // Channels are merged so that a failure message can carry everything openssl printed.
    QProcess process;
    process.setWorkingDirectory(m_dir.path());
    process.setProcessChannelMode(QProcess::MergedChannels);
    process.start(openssl(), arguments);
    // A 30-second timeout, a crash or a non-zero exit all count as failure; the reason holds the
    // arguments, Qt's process error and openssl's output.
    if (!process.waitForFinished(30000) || process.exitStatus() != QProcess::NormalExit ||
        process.exitCode() != 0) {
        m_problem = QStringLiteral("openssl %1 failed: %2 %3")
                        .arg(arguments.join(QLatin1Char(' ')), process.errorString(),
                             QString::fromLocal8Bit(process.readAll()));
        return false;
    }
    return true;
}

bool TestCertificates::makeAuthority(const QString &name, const QString &subject)
{
    // A self-signed authority, unencrypted (-nodes): critical CA:TRUE and keyCertSign let it sign
    // the server certificates.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"), kCurve, QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3650"),
                QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
                QStringLiteral("basicConstraints=critical,CA:TRUE"), QStringLiteral("-addext"),
                QStringLiteral("keyUsage=critical,keyCertSign,cRLSign")});
}

bool TestCertificates::makeSigned(Kind kind, const QString &authority, const QString &subject,
                                  const QString &altNames, const QString &startDate,
                                  const QString &endDate)
{
    // The file stem comes from the kind's number, e.g. Expired (1) gives server-1.key,
    // server-1.csr, server-1.pem and server-1.ext.
    const QString name = QStringLiteral("server-%1").arg(int(kind));
    const QString extensions = name + QStringLiteral(".ext");
    // Since ca.cnf sets copy_extensions = none, these lines are the only extensions the signed
    // certificate gets, altNames becoming its subjectAltName.
    const QByteArray extensionText = "basicConstraints = CA:FALSE\n"
                                     "keyUsage = critical,digitalSignature\n"
                                     "extendedKeyUsage = serverAuth\n"
                                     "subjectKeyIdentifier = hash\n"
                                     "authorityKeyIdentifier = keyid\n"
                                     "subjectAltName = " +
                                     altNames.toLatin1() + '\n';
    if (!writeFile(m_dir.filePath(extensions), extensionText)) {
        m_problem = QStringLiteral("cannot write ") + m_dir.filePath(extensions);
        return false;
    }
    // Two steps: a new key and request, then signing by the named authority with explicit start
    // and end dates, which lets Expired lie wholly in the past.
    return run({QStringLiteral("req"), QStringLiteral("-new"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"), kCurve, QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                name + QStringLiteral(".csr"), QStringLiteral("-subj"), subject}) &&
           run({QStringLiteral("ca"), QStringLiteral("-batch"), QStringLiteral("-notext"),
                QStringLiteral("-config"), QStringLiteral("ca.cnf"), QStringLiteral("-cert"),
                authority + QStringLiteral(".pem"), QStringLiteral("-keyfile"),
                authority + QStringLiteral(".key"), QStringLiteral("-in"),
                name + QStringLiteral(".csr"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-extfile"), extensions,
                QStringLiteral("-startdate"), startDate, QStringLiteral("-enddate"), endDate}) &&
           load(name, &m_servers[kind]);
}

bool TestCertificates::makeSelfSigned(Kind kind, const QString &subject, const QString &altNames)
{
    const QString name = QStringLiteral("server-%1").arg(int(kind));
    // Made in one step with -x509, valid 3650 days from now; only subjectAltName is added.
    return run({QStringLiteral("req"), QStringLiteral("-x509"), QStringLiteral("-newkey"),
                QStringLiteral("ec"), QStringLiteral("-pkeyopt"), kCurve, QStringLiteral("-nodes"),
                QStringLiteral("-keyout"), name + QStringLiteral(".key"), QStringLiteral("-out"),
                name + QStringLiteral(".pem"), QStringLiteral("-days"), QStringLiteral("3650"),
                QStringLiteral("-subj"), subject, QStringLiteral("-addext"),
                QStringLiteral("subjectAltName=") + altNames}) &&
           load(name, &m_servers[kind]);
}

bool TestCertificates::load(const QString &name, Certificate *certificate)
{
    certificate->certificateFile = m_dir.filePath(name + QStringLiteral(".pem"));
    certificate->keyFile = m_dir.filePath(name + QStringLiteral(".key"));
    // The PEM file must hold exactly one certificate.
    const QList<QSslCertificate> found =
        QSslCertificate::fromPath(certificate->certificateFile, QSsl::Pem);
    QFile keyFile(certificate->keyFile);
    if (found.size() != 1 || !keyFile.open(QIODevice::ReadOnly)) {
        m_problem = QStringLiteral("cannot read the certificate or key of ") + name;
        return false;
    }
    certificate->certificate = found.first();
    // Read as an EC key in PEM, matching -newkey ec with -nodes.
    certificate->key = QSslKey(keyFile.readAll(), QSsl::Ec, QSsl::Pem);
    // The fingerprint is set before the key check, so on a key failure the Certificate holds
    // paths, certificate and fingerprint but a null key.
    certificate->fingerprint = certificateFingerprint(certificate->certificate);
    if (certificate->key.isNull()) {
        m_problem = QStringLiteral("cannot read the key of ") + name;
        return false;
    }
    return true;
}
