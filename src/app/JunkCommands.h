#pragma once
// The junk classifier in the main window: the "Junk" column's scores as
// rows arrive, their reasons in a line above the preview pane, Edit › Mark
// Suggested, File › Deleted Messages, what completed deletion runs teach,
// how far learning has come in the status line, and the one notice of a
// problem with the profile's junk database.

#include "ProfileJunk.h"

#include <QObject>

class Desktop;
class DeletedMessagesModel;
class ElidedLabelText;
struct AppServices;
struct DeletionResult;
struct MessageRow;

class JunkCommands : public QObject {
    Q_OBJECT
public:
    JunkCommands(Desktop &desktop, AppServices &services);
    ~JunkCommands() override;

    ProfileJunk &junk() { return m_junk; }

    // Opens the profile's database before a session, and tells what went
    // wrong with it.
    void prepare();
    // Marks every row in the junk band for deletion, as Delete marks the
    // selected rows; rows already marked stay marked.
    void markSuggested();
    // Opens the list of deleted messages, modal over the main window.
    void showDeletedMessages();
    // After a deletion run, outside any network wait: a committed run is
    // learned from; every other run teaches nothing. listed is the list
    // as the run started.
    void learnFromRun(const QList<MessageRow> &listed, const DeletionResult &result);
    // Says in the status bar how far learning has come, while scores do
    // not show yet.
    void showProgress();
    // Tells the database problems not yet told, in one box.
    void tellProblems();
    // Forgets what the profile learned; false when that failed.
    bool forgetLearning();
    // Scores the listed rows again (after learning changed).
    void rescore();

private:
    void showReasons();

    Desktop &m_desktop;
    ElidedLabelText *m_reasonsLine = nullptr; // the line above the preview pane
    AppServices &m_services;
    ProfileJunk m_junk;
};
