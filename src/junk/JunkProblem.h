#pragma once
// What went wrong with a profile's junk database, as a value: our own
// description kept apart from the database library's text. Nothing in the
// junk classifier throws; every step that can fail returns one of these,
// and an empty one means it worked.

#include <QString>

struct JunkProblem {
    enum class Kind {
        None,
        // The database was damaged or unreadable: it now lies at
        // setAsidePath (when it could be moved) and learning starts again.
        SetAside,
        // This step did nothing (the disk is full, another program holds
        // the database); what was learned before is unchanged.
        Failed,
        // There is no database to work with (it could neither be opened nor
        // set aside, or the folder cannot be written): nothing is learned
        // and nothing scored until the profile is opened again.
        Unavailable,
        // Another program holds the database locked: nothing was done, the
        // database is sound as far as anyone knows, and a later try may
        // work. Never a reason to set it aside.
        Busy,
        // The database cannot be used and was left as it is: opened only
        // to read (a background check), it is never set aside.
        Damaged,
    };
    Kind kind = Kind::None;
    QString description;  // our words, for a message box
    QString libraryText;  // what SQLite said, when it said anything
    QString setAsidePath; // for SetAside: where the old file now lies

    bool failed() const { return kind != Kind::None; }
    // The description followed by the library's text, for a message box.
    QString messageText() const
    {
        return libraryText.isEmpty() ? description
                                     : description + QStringLiteral("\r\n") + libraryText;
    }
};
