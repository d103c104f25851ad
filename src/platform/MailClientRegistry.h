#pragma once
// The machine's list of installed mail clients, as a read-only registry
// view: "Software\Clients\Mail\<Name>\shell\open\command" holds each
// client's command line as its default value. Made from the freedesktop
// application entries that handle mailto: links.

#include "RegistryTree.h"

#include <QStringList>

class MailClientRegistry : public RegistryTree {
public:
    static inline const QString kClientsKey = QStringLiteral("Software\\Clients\\Mail");
    static inline const QString kCommandSubkey = QStringLiteral("shell\\open\\command");

    // Reads the applications folders of the XDG data folders.
    MailClientRegistry();
    // Reads the given folders; an entry found in an earlier folder hides one
    // with the same file name in a later folder.
    explicit MailClientRegistry(const QStringList &applicationDirs);

    static QStringList standardApplicationDirs();
    // The command line for an Exec value: field codes (%u, %F, %i, ...)
    // removed, %% turned into %, quoted so that QProcess::splitCommand
    // gives back the entry's arguments.
    static QString commandLineFromExec(const QString &exec);
    // Splits an Exec value into its arguments as the desktop entry format
    // quotes them.
    static QStringList execArguments(const QString &exec);

private:
    void addEntry(const QString &filePath);
};
