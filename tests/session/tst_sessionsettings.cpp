// The session's check of a profile before it dials or connects, against
// the settings dialog's check: both come from the one profile check, so
// they must agree on every value, the port above all.

#include "InstallSettings.h"
#include "SessionSettings.h"
#include "SettingsCheck.h"
#include "TempHome.h"

#include <QTest>

namespace {
// Starts each row from a profile with server, user id and password filled in and every other field
// left at its default. The session rows expect this profile to pass as Complete, and each row then
// changes at most one field.
ProfileSettings complete()
{
    ProfileSettings s;
    s.EmailHost = QStringLiteral("pop.example.org");
    s.EmailUserId = QStringLiteral("jo");
    s.EmailPassword = QStringLiteral("secret");
    return s;
}
} // namespace

// Feeds the same profile to the settings dialog's check (checkSettings) and to the session's check
// (CheckSessionSettings), then compares the two verdicts row by row.
class TestSessionSettings : public QObject {
    Q_OBJECT
private Q_SLOTS:
    // QtTest runs this once, before the first test function. m_home keeps the TempHome until the
    // test object is destroyed, so it outlives every row.
    void initTestCase() { m_home = std::make_unique<TempHome>(); }
    void portRuleIsTheSameOnBothSides_data();
    void portRuleIsTheSameOnBothSides();
    void sessionChecks_data();
    void sessionChecks();

private:
    std::unique_ptr<TempHome> m_home;
};

void TestSessionSettings::portRuleIsTheSameOnBothSides_data()
{
    // Each row gives the port as the user typed it and the security choice. It also gives the port
    // number the session ends up connecting to.
    QTest::addColumn<QString>("port");
    QTest::addColumn<QString>("security");
    QTest::addColumn<int>("connectsTo"); // 0: refused by both
    // An empty port, or one of blanks only, takes the default for the security choice. SSL/TLS
    // gives 995, while None and STARTTLS give 110.
    QTest::newRow("empty, SSL/TLS") << ""
                                    << "SSL/TLS" << 995;
    QTest::newRow("empty, None") << ""
                                 << "None" << 110;
    QTest::newRow("blanks only") << "   "
                                 << "STARTTLS" << 110;
    QTest::newRow("110") << "110"
                         << "None" << 110;
    // Leading zeros are read as decimal, not octal: "0110" gives 110 and "00995" gives 995. Blanks
    // before or after the digits are dropped, as the next two rows show.
    QTest::newRow("leading zero") << "0110"
                                  << "None" << 110;
    QTest::newRow("leading zeros") << "00995"
                                   << "SSL/TLS" << 995;
    QTest::newRow("blank before") << " 110"
                                  << "None" << 110;
    QTest::newRow("blank after") << "110 "
                                 << "None" << 110;
    // This row and the next are the two ends of the accepted range, 1 and 65535.
    QTest::newRow("1") << "1"
                       << "None" << 1;
    QTest::newRow("65535") << "65535"
                           << "None" << 65535;
    // From here on every row is refused by both checks. The refused forms are a sign of either
    // kind, zero however many digits it has, 65536, hex, digits of another script, a decimal point
    // and a blank between digits.
    QTest::newRow("plus sign") << "+110"
                               << "None" << 0;
    QTest::newRow("minus sign") << "-110"
                                << "None" << 0;
    QTest::newRow("0") << "0"
                       << "None" << 0;
    QTest::newRow("00000") << "00000"
                           << "None" << 0;
    QTest::newRow("65536") << "65536"
                           << "None" << 0;
    // Twenty digits lie beyond even a 64-bit unsigned integer, whose largest value has about
    // 1.8e19. The port must be refused outright rather than wrapped to some port in range.
    QTest::newRow("a huge number") << "99999999999999999999"
                                   << "None" << 0;
    QTest::newRow("blank inside") << "1 10"
                                  << "None" << 0;
    QTest::newRow("hex") << "0x6e"
                         << "None" << 0;
    QTest::newRow("other digits") << QStringLiteral("\u0661\u0661\u0660") << "None" << 0;
    QTest::newRow("decimal point") << "110.0"
                                   << "None" << 0;
}

void TestSessionSettings::portRuleIsTheSameOnBothSides()
{
    QFETCH(QString, port);
    QFETCH(QString, security);
    QFETCH(int, connectsTo);
    ProfileSettings s = complete();
    s.Port = port;
    s.Security = security;
    // The expected count doubles as the verdict: 0 means both sides refuse.
    const bool accepted = connectsTo != 0;
    // checkSettings returns an empty optional when it accepts and the first problem otherwise. Its
    // scrambler is built from the installation's key, the same way for every row.
    const auto dialog = checkSettings(s, ProfileScrambler(InstallSettings::current().scramblerKey));
    // The dialog accepts exactly when the session should accept; one can never refuse where the
    // other lets the profile through.
    QCOMPARE(!dialog.has_value(), accepted);
    // A port the dialog refuses must be reported against the Port field, under the title "Port".
    // That is the only problem the changed field can cause, because complete() fills in the rest.
    if (dialog) {
        QCOMPARE(dialog->field, ProfileProblem::Port);
        QCOMPARE(dialog->title, QStringLiteral("Port"));
    }
    // The session sees the same profile. It must answer BadPort for each row the dialog refuses,
    // and Complete otherwise.
    QCOMPARE(CheckSessionSettings(s),
             accepted ? SessionReadiness::Complete : SessionReadiness::BadPort);
    // For an accepted port the number actually used is checked too. For example, " 110" with None
    // must give 110, and an empty port with SSL/TLS must give 995.
    if (accepted)
        QCOMPARE(ServerPort(s), quint16(connectsTo));
    else
        QCOMPARE(SessionReadinessText(CheckSessionSettings(s), s),
                 QStringLiteral("The port \"%1\" is not a number from 1 to 65535.").arg(port));
}

// Each row names one field to change and its new value, and gives the readiness the session's
// check must report for it.
void TestSessionSettings::sessionChecks_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<SessionReadiness>("check");
    // An empty field name leaves the profile as complete() built it.
    QTest::newRow("complete") << ""
                              << "" << SessionReadiness::Complete;
    // Clearing any one of the three required fields gives Incomplete, not a more specific problem.
    QTest::newRow("no server") << "EmailHost"
                               << "" << SessionReadiness::Incomplete;
    QTest::newRow("no user id") << "EmailUserId"
                                << "" << SessionReadiness::Incomplete;
    QTest::newRow("no password") << "EmailPassword"
                                 << "" << SessionReadiness::Incomplete;
    // A server name that cannot be one: also refused by the dialog.
    QTest::newRow("server with a blank") << "EmailHost"
                                         << "pop example.org" << SessionReadiness::BadHostName;
    QTest::newRow("server with parentheses") << "EmailHost"
                                             << "x (u on y" << SessionReadiness::BadHostName;
    QTest::newRow("server with a tab") << "EmailHost"
                                       << "pop\t.example.org" << SessionReadiness::BadHostName;
    QTest::newRow("server with an escape")
        << "EmailHost" << QStringLiteral("pop\x1b.example.org") << SessionReadiness::BadHostName;
    // These server forms are all valid and must pass: an IPv4 address, an IPv6 address with a
    // zone, a bracketed IPv6 address, a name with non-ASCII letters and a name with an underscore.
    QTest::newRow("server as IPv4") << "EmailHost"
                                    << "192.0.2.7" << SessionReadiness::Complete;
    QTest::newRow("server as IPv6 with zone") << "EmailHost"
                                              << "fe80::1%eth0" << SessionReadiness::Complete;
    QTest::newRow("server as bracketed IPv6") << "EmailHost"
                                              << "[2001:db8::1]" << SessionReadiness::Complete;
    QTest::newRow("server with letters of another script")
        << "EmailHost" << QStringLiteral("pop.b\u00fccher.example") << SessionReadiness::Complete;
    QTest::newRow("server with an underscore")
        << "EmailHost"
        << "mail_1.corp.example" << SessionReadiness::Complete;
    // Text after the CR LF would read as a second command, here a DELE. A NUL in the password is
    // refused the same way, as UnsafeCredentials.
    QTest::newRow("user id with CR LF") << "EmailUserId"
                                        << "jo\r\nDELE 1" << SessionReadiness::UnsafeCredentials;
    QTest::newRow("password with NUL") << "EmailPassword" << QStringLiteral("pw") + QChar(0)
                                       << SessionReadiness::UnsafeCredentials;
    // Nothing of these goes into a command line.
    QTest::newRow("client with LF") << "EmailClient"
                                    << "a\nb" << SessionReadiness::Complete;
    // Whether the scrambler can keep the password is left to the dialog; the session's check still
    // gives Complete.
    QTest::newRow("password the scrambler cannot keep")
        << "EmailPassword" << QStringLiteral("\u20ac") << SessionReadiness::Complete;
    // Each U+00E9 counts as two bytes, so 128 of them make 256 bytes, which is accepted. The next
    // row's 129 make 258, which is refused.
    QTest::newRow("dial-up name of 256 bytes")
        << "DialupConnection" << QString(128, QChar(0xe9)) << SessionReadiness::Complete;
    // Counted in bytes, as the dial-up code counts: refused before any dial.
    QTest::newRow("dial-up name of 258 bytes")
        << "DialupConnection" << QString(129, QChar(0xe9)) << SessionReadiness::BadDialupName;
}

// Applies the row's one change to a complete profile and checks the session's verdict. For each
// refused row it also checks that the dialog refuses.
void TestSessionSettings::sessionChecks()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(SessionReadiness, check);
    ProfileSettings s = complete();
    // Any name that matches none of the first four fields falls through to DialupConnection. A
    // misspelled field name in a row therefore silently changes the dial-up name.
    if (!field.isEmpty()) {
        QString *target = field == QLatin1String("EmailHost")       ? &s.EmailHost
                          : field == QLatin1String("EmailUserId")   ? &s.EmailUserId
                          : field == QLatin1String("EmailPassword") ? &s.EmailPassword
                          : field == QLatin1String("EmailClient")   ? &s.EmailClient
                                                                    : &s.DialupConnection;
        *target = value;
    }
    // The comparison needs SessionReadiness to be comparable and printable by QtTest, as it is for
    // the column type.
    QCOMPARE(CheckSessionSettings(s), check);
    // The dialog refuses whatever the session refuses.
    if (check != SessionReadiness::Complete)
        QVERIFY(checkSettings(s, ProfileScrambler(InstallSettings::current().scramblerKey)));
}

// Builds a main that creates a QCoreApplication, with no GUI, and runs every private slot of
// TestSessionSettings in order.
QTEST_GUILESS_MAIN(TestSessionSettings)
#include "tst_sessionsettings.moc"
