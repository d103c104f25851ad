/*
 * Scores the rows of a background check with the profile's junk filter. It uses the database the
 * main window has open for the profile if there is one, otherwise the file on disk, opened without
 * repair. scoreWith builds a classifier, loads the trusted senders, and sets each row's score and
 * trust verdict. No row is touched when the classifier is not ready or no database opens.
 */
#include "WatchJunk.h"

#include "JunkClassifier.h"
#include "JunkDatabase.h"
#include "JunkDatabaseFile.h"
#include "JunkRows.h"
#include "ProfileJunk.h"
#include "TrustedSenders.h"

#include <QFileInfo>

namespace WatchJunk {

bool score(ProfileJunk *inUse, const QString &profile, const ProfileSettings &settings,
           QList<MessageRow> *rows, QString *problem)
{
    const auto scoreWith = [&](const JunkDatabase &database) {
        const JunkClassifier classifier(database);
        if (!classifier.ready())
            return false;
        TrustedSenders trusted;
        trusted.load(TrustedSenders::path(profile));
        // Without a configured AuthServId, the server id the trust list learned is used.
        const QString serverId =
            settings.AuthServId.isEmpty() ? trusted.learnedServerId() : settings.AuthServId;
        for (MessageRow &row : *rows)
            JunkRows::setScore(row,
                               classifier.score(JunkRows::messageOf(row), settings.JunkThreshold),
                               JunkRows::verdictOf(row, trusted, serverId));
        return true;
    };
    if (JunkDatabase *open = inUse ? inUse->openedDatabase(profile) : nullptr)
        return scoreWith(*open);
    const QString path = JunkDatabaseFile::path(profile);
    // A missing file means no database yet. A check does not create one.
    if (!QFileInfo(path).isFile() && !QFileInfo(path).isSymLink())
        return false;
    JunkDatabase database(path);
    const JunkProblem opened = database.open(JunkDatabase::Repair::Never);
    if (opened.kind == JunkProblem::Kind::Busy || opened.kind == JunkProblem::Kind::Damaged) {
        *problem = opened.description;
        return false;
    }
    // Any other outcome of open leaves problem unset, and a database that did not open gives
    // false.
    return database.isOpen() && scoreWith(database);
}

} // namespace WatchJunk
