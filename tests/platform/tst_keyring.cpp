// The desktop keyring against a real gnome-keyring-daemon on a private
// session bus: entries kept, read back, replaced and removed; a locked or
// missing keyring reported as such, never as an empty password. The test
// functions run in order: the keyring is locked, then stopped, at the end.

#include "DesktopKeyring.h"
#include "PrivateKeyring.h"

#include <QProcess>
#include <QStandardPaths>
#include <QTest>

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
        QVERIFY(listed.contains(
            QLatin1String("attribute.server = Trawlet: Home (joe on pop.example.org)")));
        QVERIFY(listed.contains(QLatin1String("attribute.user = joe")));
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

    void lockedKeyringSaysSo()
    {
        QString problem;
        QVERIFY2(m_keyring.lock(&problem), qPrintable(problem));
        // No unlock prompt can show here; the answer comes at once.
        const KeyringResult read = m_desktop.readPassword(kHome);
        QCOMPARE(read.status, Status::Locked);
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
