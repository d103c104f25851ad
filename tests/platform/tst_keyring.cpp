// The desktop keyring against a real gnome-keyring-daemon on a private
// session bus: entries kept, read back, replaced and removed, each under
// its own profile, user id and host; entries kept the earlier way found and
// moved; a locked or missing keyring reported as such, never as an empty
// password. The test functions run in order: the keyring is locked, then
// stopped, at the end.

#include "DesktopKeyring.h"
#include "PrivateKeyring.h"

#include <QEventLoop>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

#include <qt6keychain/keychain.h>

using Status = KeyringResult::Status;

namespace {
const KeyringEntry kHome{QStringLiteral("Home"), QStringLiteral("pop.example.org"),
                         QStringLiteral("joe")};
const KeyringEntry kWork{QStringLiteral("Work"), QStringLiteral("pop.example.org"),
                         QStringLiteral("joe")};

// What secret-tool sees of the entries for this user id: label, secret
// and attributes, as the keyring manager would show them.
QString listedEntries(const QString &userId)
{
    const QString tool = QStandardPaths::findExecutable(QStringLiteral("secret-tool"));
    if (tool.isEmpty())
        return QString();
    QProcess process;
    process.start(
        tool, {QStringLiteral("search"), QStringLiteral("--all"), QStringLiteral("user"), userId});
    process.waitForFinished(30000);
    return QString::fromUtf8(process.readAllStandardOutput() + process.readAllStandardError());
}
} // namespace

class tst_Keyring : public QObject {
    Q_OBJECT
    PrivateKeyring m_keyring;
    DesktopKeyring m_desktop{30000};

    // Keeps a password as earlier versions did: through QtKeychain, under
    // the entry's label and user id.
    static bool writeEarlier(const KeyringEntry &entry, const QString &password)
    {
        QKeychain::WritePasswordJob job(entry.label());
        job.setAutoDelete(false);
        job.setInsecureFallback(false);
        job.setKey(entry.userId);
        job.setTextData(password);
        QEventLoop loop;
        QObject::connect(&job, &QKeychain::Job::finished, &loop, &QEventLoop::quit);
        job.start();
        loop.exec();
        return job.error() == QKeychain::NoError;
    }

private Q_SLOTS:
    void initTestCase() { KEYRING_OR_SKIP(m_keyring); }

    void keepsOnePasswordPerProfile()
    {
        QVERIFY(m_desktop.available());
        const QString password = QStringLiteral("pä$$ wörd \"1\"");
        QCOMPARE(m_desktop.writePassword(kHome, password).status, Status::Ok);
        QCOMPARE(m_desktop.writePassword(kWork, QStringLiteral("other")).status, Status::Ok);
        KeyringResult read = m_desktop.readPassword(kHome);
        QCOMPARE(read.status, Status::Ok);
        QCOMPARE(read.password, password);
        QCOMPARE(m_desktop.readPassword(kWork).password, QStringLiteral("other"));

        // Written again, the entry is replaced, not doubled.
        QCOMPARE(m_desktop.writePassword(kHome, QStringLiteral("new one")).status, Status::Ok);
        QCOMPARE(m_desktop.readPassword(kHome).password, QStringLiteral("new one"));

        const QString listed = listedEntries(kHome.userId);
        if (listed.isEmpty())
            QSKIP("secret-tool (Debian libsecret-tools) is missing: entries not inspected");
        QCOMPARE(listed.count(QLatin1String("label = ")), 2);
        QVERIFY2(listed.contains(QLatin1String("label = Trawlet: Home (joe on pop.example.org)")),
                 qPrintable(listed));
        // Each part of the entry's name on its own.
        for (const char *attribute :
             {"attribute.profile = Home", "attribute.profile = Work", "attribute.user = joe",
              "attribute.host = pop.example.org", "attribute.application = Trawlet"})
            QVERIFY2(listed.contains(QLatin1String(attribute)), attribute);
        QVERIFY(listed.contains(QLatin1String("secret = new one")));
    }

    void removesAndReportsMissingEntries()
    {
        QCOMPARE(m_desktop.removePassword(kWork).status, Status::Ok);
        const KeyringResult read = m_desktop.readPassword(kWork);
        QCOMPARE(read.status, Status::NotFound);
        QVERIFY(read.password.isEmpty());
        // Removing what is not there is no failure.
        QCOMPARE(m_desktop.removePassword(kWork).status, Status::Ok);
        // Another host or user id is another entry.
        KeyringEntry moved = kHome;
        moved.host = QStringLiteral("mail.example.org");
        QCOMPARE(m_desktop.readPassword(moved).status, Status::NotFound);
        QCOMPARE(m_desktop.readPassword(kHome).status, Status::Ok);
    }

    // Profile "A" on server "x (u on y" and profile "A (u on x" on server
    // "y" once had the same entry: one read and removed the other's.
    void entriesWithLookalikeLabelsStayApart()
    {
        const KeyringEntry first{QStringLiteral("A"), QStringLiteral("x (u on y"),
                                 QStringLiteral("u")};
        const KeyringEntry second{QStringLiteral("A (u on x"), QStringLiteral("y"),
                                  QStringLiteral("u")};
        QCOMPARE(first.label(), second.label());
        QCOMPARE(m_desktop.writePassword(first, QStringLiteral("first")).status, Status::Ok);
        QCOMPARE(m_desktop.writePassword(second, QStringLiteral("second")).status, Status::Ok);
        QCOMPARE(m_desktop.readPassword(first).password, QStringLiteral("first"));
        QCOMPARE(m_desktop.readPassword(second).password, QStringLiteral("second"));
        QCOMPARE(m_desktop.removePassword(first).status, Status::Ok);
        QCOMPARE(m_desktop.readPassword(first).status, Status::NotFound);
        QCOMPARE(m_desktop.readPassword(second).password, QStringLiteral("second"));
        QCOMPARE(m_desktop.removePassword(second).status, Status::Ok);
    }

    // A profile's OAuth2 refresh token is an entry of its own beside its
    // password's: each is read, replaced and removed without the other.
    void refreshTokenBesideThePassword()
    {
        KeyringEntry token = kHome;
        token.secret = KeyringEntry::Secret::RefreshToken;
        QCOMPARE(m_desktop.writePassword(kHome, QStringLiteral("the password")).status, Status::Ok);
        QCOMPARE(m_desktop.readPassword(token).status, Status::NotFound);
        QCOMPARE(m_desktop.writePassword(token, QStringLiteral("1//refresh")).status, Status::Ok);
        QCOMPARE(m_desktop.readPassword(token).password, QStringLiteral("1//refresh"));
        QCOMPARE(m_desktop.readPassword(kHome).password, QStringLiteral("the password"));
        QCOMPARE(m_desktop.removePassword(token).status, Status::Ok);
        QCOMPARE(m_desktop.readPassword(token).status, Status::NotFound);
        QCOMPARE(m_desktop.readPassword(kHome).password, QStringLiteral("the password"));

        QCOMPARE(m_desktop.writePassword(token, QStringLiteral("1//again")).status, Status::Ok);
        const QString listed = listedEntries(kHome.userId);
        if (listed.isEmpty())
            QSKIP("secret-tool (Debian libsecret-tools) is missing: entries not inspected");
        QVERIFY2(
            listed.contains(QLatin1String("label = Trawlet OAuth2: Home (joe on pop.example.org)")),
            qPrintable(listed));
        QVERIFY(listed.contains(QLatin1String("org.trawlet.OAuth2RefreshToken")));
        QCOMPARE(m_desktop.removePassword(token).status, Status::Ok);
    }

    // An entry kept the earlier way (through QtKeychain, under the label) is
    // found and moved to the new form on its first read.
    void earlierEntriesAreFoundAndMoved()
    {
        const KeyringEntry old{QStringLiteral("Old"), QStringLiteral("pop.example.org"),
                               QStringLiteral("ann")};
        QVERIFY(writeEarlier(old, QStringLiteral("kept before")));
        const KeyringResult read = m_desktop.readPassword(old);
        QCOMPARE(read.status, Status::Ok);
        QCOMPARE(read.password, QStringLiteral("kept before"));
        const QString listed = listedEntries(old.userId);
        if (listed.isEmpty())
            QSKIP("secret-tool (Debian libsecret-tools) is missing: entries not inspected");
        QCOMPARE(listed.count(QLatin1String("label = ")), 1);
        QVERIFY2(listed.contains(QLatin1String("attribute.profile = Old")), qPrintable(listed));
        QVERIFY(!listed.contains(QLatin1String("attribute.server")));
        QCOMPARE(m_desktop.readPassword(old).password, QStringLiteral("kept before"));

        // Written before it was ever read: the earlier entry goes as well.
        const KeyringEntry other{QStringLiteral("Other"), QStringLiteral("pop.example.org"),
                                 QStringLiteral("ann")};
        QVERIFY(writeEarlier(other, QStringLiteral("before")));
        QCOMPARE(m_desktop.writePassword(other, QStringLiteral("after")).status, Status::Ok);
        QCOMPARE(listedEntries(old.userId).count(QLatin1String("attribute.server")), 0);
        QCOMPARE(m_desktop.readPassword(other).password, QStringLiteral("after"));
        QCOMPARE(m_desktop.removePassword(old).status, Status::Ok);
        QCOMPARE(m_desktop.removePassword(other).status, Status::Ok);
        QCOMPARE(listedEntries(old.userId).count(QLatin1String("label = ")), 0);
    }

    // An earlier entry whose label could be another profile's is neither
    // read nor removed under this one.
    void ambiguousEarlierEntriesAreLeftAlone()
    {
        const KeyringEntry owner{QStringLiteral("A"), QStringLiteral("x (u on y"),
                                 QStringLiteral("u")};
        const KeyringEntry lookalike{QStringLiteral("A (u on x"), QStringLiteral("y"),
                                     QStringLiteral("u")};
        QVERIFY(!DesktopKeyring::earlierLabelIsUnambiguous(lookalike));
        QVERIFY(DesktopKeyring::earlierLabelIsUnambiguous(kHome));
        QVERIFY(writeEarlier(owner, QStringLiteral("owner's")));
        QCOMPARE(m_desktop.readPassword(lookalike).status, Status::NotFound);
        QCOMPARE(m_desktop.removePassword(lookalike).status, Status::Ok);
        const QString listed = listedEntries(owner.userId);
        if (!listed.isEmpty())
            QVERIFY2(listed.contains(QLatin1String("secret = owner's")), qPrintable(listed));
    }

    void lockedKeyringSaysSo()
    {
        QString problem;
        QVERIFY2(m_keyring.lock(&problem), qPrintable(problem));
        // No unlock prompt can show here; the answer comes at once.
        const KeyringResult read = m_desktop.readPassword(kHome);
        QCOMPARE(read.status, Status::Locked);
        // A background check's read asks nothing and says the same.
        QCOMPARE(m_desktop.readWithoutAsking(kHome).status, Status::Locked);
        QVERIFY(read.password.isEmpty());
        QVERIFY(read.reason().contains(QLatin1String("locked")));
        QCOMPARE(m_desktop.writePassword(kWork, QStringLiteral("x")).status, Status::Locked);
        QCOMPARE(m_desktop.removePassword(kHome).status, Status::Locked);
    }

    void missingKeyringSaysSo()
    {
        m_keyring.stopKeyring();
        QVERIFY(!m_desktop.available());
        for (const KeyringResult &result :
             {m_desktop.readPassword(kHome), m_desktop.writePassword(kHome, QStringLiteral("x")),
              m_desktop.removePassword(kHome)}) {
            QCOMPARE(result.status, Status::Unavailable);
            QVERIFY(result.password.isEmpty());
        }
    }
};

QTEST_GUILESS_MAIN(tst_Keyring)
#include "tst_keyring.moc"
