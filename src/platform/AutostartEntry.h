#pragma once
// Starting the program in the background when the user logs in: a desktop
// entry of ours, trawlet.desktop, in the user's autostart folder
// ($XDG_CONFIG_HOME/autostart), which the desktop reads at login. The
// program's path is the caller's (the running program's own), written into
// the entry's Exec line with the quoting desktop entries ask for, and as
// its TryExec, so that the desktop skips the entry once the program is gone.
//
// The entry is ours when its Exec line is the one we write for this
// program, or when we wrote it (for a program path that has since moved);
// a trawlet.desktop the user wrote with another Exec line is neither
// counted nor removed.

#include <QString>

#include <optional>

struct AutostartProblem {
    enum class Kind {
        UnusableProgram, // the program's path cannot stand in an Exec line
        WriteFailed,
        RemoveFailed,
    };
    Kind kind = Kind::WriteFailed;
    QString path;   // the entry's file, or the program's path
    QString detail; // the system's description of the cause, when there is one

    // What went wrong, in one sentence for a message box.
    QString reason() const;
};

class AutostartEntry {
public:
    explicit AutostartEntry(const QString &program) : m_program(program) {}

    // $XDG_CONFIG_HOME/autostart/trawlet.desktop
    static QString filePath();
    // The Exec value that starts program in the background, as written in
    // the file: `<program, quoted where needed> --background`. Nothing when
    // the path is empty, holds a control character or an equals sign
    // (which no Exec line may give a program).
    static std::optional<QString> execValue(const QString &program);

    // The entry is there, ours, for this program, and not switched off
    // (Hidden=true or X-GNOME-Autostart-enabled=false).
    bool enabled() const;
    // Writes the entry whole (replacing any trawlet.desktop), mode 0644.
    std::optional<AutostartProblem> enable() const;
    // Removes the entry when it is ours; no entry is no failure.
    std::optional<AutostartProblem> disable() const;

private:
    QString m_program;
};
