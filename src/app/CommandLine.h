#pragma once
// The program's command line: the options it takes, and what it prints
// instead of running (--help, --version, a usage error with exit status 2).
// A new option is a member listed in options(), read through an accessor
// and described in the manual page (packaging/trawlet.1).

#include <QCommandLineOption>
#include <QCommandLineParser>
#include <QStringList>

#include <optional>

class CommandLine {
public:
    enum class Outcome { Run, Help, Version, Error };

    CommandLine();
    CommandLine(const CommandLine &) = delete;
    CommandLine &operator=(const CommandLine &) = delete;

    // Reads the arguments, the program's own name first. Call once.
    Outcome parse(const QStringList &arguments);
    Outcome outcome() const { return m_outcome; }

    // What the program prints instead of running: the help or version
    // text (standard output) or the usage error (standard error).
    QString answer() const;
    // 0 after help or version, 2 after a usage error.
    int exitCode() const;
    // Prints answer() where it belongs; returns exitCode().
    int printAnswer() const;

    // Whether the outcome stands before QApplication has taken the window
    // system's options (-platform, -style, -display, ...) out of the
    // arguments: they are single-dash words, which none of ours is.
    bool answersBeforeApplication() const;

    // The answer to --help, --version or a mistake, when the raw arguments
    // are enough to give it, so that these work without a display. Call
    // before QApplication; an answer means the program ends with it.
    static std::optional<int> answerBeforeApplication(int argc, char **argv);

    // --protocol-log FILE; empty when not given.
    QString protocolLogPath() const;
    // --background: watch without opening a window.
    bool background() const;

    // The long name of every option, for checking the manual page.
    QStringList optionNames() const;
    // The program's version, "3.1".
    static QString version();

private:
    // Every option, in the order --help lists them.
    QList<const QCommandLineOption *> options() const;

    QCommandLineParser m_parser;
    const QCommandLineOption m_help;
    const QCommandLineOption m_version;
    const QCommandLineOption m_protocolLog;
    const QCommandLineOption m_background;
    Outcome m_outcome = Outcome::Run;
    QString m_error;
    bool m_mayHoldWindowSystemOptions = false;
};
