/*
 * Parses the program's arguments with QCommandLineParser into one outcome (run, help, version or
 * error) and produces the matching text and exit code. parse() must run before any other query,
 * since answer, exitCode and the option getters read what it stored. answerBeforeApplication runs
 * a throwaway parse on the raw argv before QApplication exists and answers only when no argument
 * could be a window system option that QApplication would take; otherwise the caller proceeds
 * without an answer.
 */
#include "CommandLine.h"

#include <cstdio>

namespace {
// The name the program is started by, whatever path it was started from.
const QString kCommand = QStringLiteral("trawlet");

// A word such as "-platform" or "-style=fusion": QApplication's kind of
// option, never one of ours ("-h", "-v" and "--long").
bool isSingleDashWord(const QString &argument)
{
    // Example: "-platform" and "-hv" count, while "-h" (too short) and "--help" do not.
    return argument.size() > 2 && argument.startsWith(QLatin1Char('-')) &&
           argument.at(1) != QLatin1Char('-');
}
} // namespace

CommandLine::CommandLine()
    : m_help({QStringLiteral("h"), QStringLiteral("help")},
             QStringLiteral("Shows these options and ends.")),
      m_version({QStringLiteral("v"), QStringLiteral("version")},
                QStringLiteral("Shows the program's version and ends.")),
      m_protocolLog(QStringLiteral("protocol-log"),
                    QStringLiteral("Appends every line exchanged with mail servers to <file>, "
                                   "passwords masked (for a bug report)."),
                    QStringLiteral("file")),
      m_background(QStringLiteral("background"),
                   QStringLiteral("Watches the profiles that ask for it without opening a window "
                                  "(as at login); a notice of new mail or a second start opens "
                                  "it."))
{
    m_parser.setApplicationDescription(QStringLiteral(
        "Shows the messages waiting in a POP3 mailbox and deletes the ones you mark."));
    for (const QCommandLineOption *option : options())
        m_parser.addOption(*option);
}

QList<const QCommandLineOption *> CommandLine::options() const
{
    return {&m_help, &m_version, &m_protocolLog, &m_background};
}

QString CommandLine::version()
{
    return QStringLiteral(TRAWLET_VERSION);
}

CommandLine::Outcome CommandLine::parse(const QStringList &arguments)
{
    // Words after "--" are not options, and index 0 is the program name, so both are left out of
    // the scan.
    const qsizetype end = arguments.indexOf(QStringLiteral("--"));
    for (qsizetype i = 1; i < (end < 0 ? arguments.size() : end); ++i)
        m_mayHoldWindowSystemOptions |= isSingleDashWord(arguments.at(i));

    // An unknown option such as "-platform" lands here as an error, which is why the scan above is
    // needed.
    if (!m_parser.parse(arguments)) {
        m_error = m_parser.errorText();
        m_outcome = Outcome::Error;
    } else if (!m_parser.positionalArguments().isEmpty()) {
        m_error = QStringLiteral("Unexpected argument '%1'.")
                      .arg(m_parser.positionalArguments().constFirst());
        m_outcome = Outcome::Error;
    } else if (m_parser.isSet(m_help)) {
        m_outcome = Outcome::Help;
    } else if (m_parser.isSet(m_version)) {
        m_outcome = Outcome::Version;
    } else {
        m_outcome = Outcome::Run;
    }
    return m_outcome;
}

QString CommandLine::answer() const
{
    switch (m_outcome) {
    case Outcome::Help: {
        // Qt's usage line names the path the program was started by, or
        // "<executable_name>" before QApplication exists.
        QString text = m_parser.helpText();
        const qsizetype lineEnd = text.indexOf(QLatin1Char('\n'));
        // Only the first line is rewritten, so the description and option list below it stay as Qt
        // formats them.
        if (text.startsWith(QStringLiteral("Usage: ")) && lineEnd > 0)
            text.replace(0, lineEnd, QStringLiteral("Usage: %1 [options]").arg(kCommand));
        return text;
    }
    case Outcome::Version:
        return QStringLiteral("Trawlet %1\n").arg(version());
    case Outcome::Error:
        return QStringLiteral("%1: %2\nTry '%1 --help' for more information.\n")
            .arg(kCommand, m_error);
    case Outcome::Run:
        break;
    }
    return {};
}

int CommandLine::exitCode() const
{
    // Run, help and version all end with 0; only a parse error gives 2.
    return m_outcome == Outcome::Error ? 2 : 0;
}

int CommandLine::printAnswer() const
{
    // Error text goes to stderr so that help and version output can be piped cleanly.
    std::FILE *stream = m_outcome == Outcome::Error ? stderr : stdout;
    std::fputs(answer().toLocal8Bit().constData(), stream);
    std::fflush(stream);
    return exitCode();
}

bool CommandLine::answersBeforeApplication() const
{
    // Help and version are asked for only when every argument parsed as
    // ours; a mistake may be a window system option QApplication takes.
    return m_outcome == Outcome::Help || m_outcome == Outcome::Version ||
           (m_outcome == Outcome::Error && !m_mayHoldWindowSystemOptions);
}

std::optional<int> CommandLine::answerBeforeApplication(int argc, char **argv)
{
    QStringList arguments;
    // Bytes from argv are decoded in the local 8-bit encoding, as QCoreApplication would.
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    CommandLine early;
    early.parse(arguments);
    // For a run, or an error that may be a window system option, nothing is printed and the real
    // parse happens later.
    if (!early.answersBeforeApplication())
        return std::nullopt;
    return early.printAnswer();
}

QString CommandLine::protocolLogPath() const
{
    // Empty when the option is not given, since it has no default value.
    return m_parser.value(m_protocolLog);
}

bool CommandLine::background() const
{
    return m_parser.isSet(m_background);
}

QStringList CommandLine::optionNames() const
{
    QStringList names;
    for (const QCommandLineOption *option : options())
        names << option->names().constLast();
    return names;
}
