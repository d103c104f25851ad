#include "WatchJunk.h"

#include "JunkClassifier.h"
#include "JunkDatabase.h"
#include "JunkDatabaseFile.h"
#include "JunkRows.h"
#include "ProfileJunk.h"
#include "TrustedSenders.h"

#include <QFileInfo>

namespace WatchJunk {

bool score(ProfileJunk *inUse, const QString &inUseProfile, const QString &profile,
           const ProfileSettings &settings, QList<MessageRow> *rows)
{
    if (inUse && inUseProfile == profile) {
        if (!inUse->progress().ready())
            return false;
        for (MessageRow &row : *rows)
            inUse->scoreRow(row);
        return true;
    }
    const QString path = JunkDatabaseFile::path(profile);
    if (!QFileInfo(path).isFile())
        return false;
    JunkDatabase database(path);
    database.open();
    if (!database.isOpen())
        return false;
    const JunkClassifier classifier(database);
    if (!classifier.ready())
        return false;
    TrustedSenders trusted;
    trusted.load(TrustedSenders::path(profile));
    const QString serverId =
        settings.AuthServId.isEmpty() ? trusted.learnedServerId() : settings.AuthServId;
    for (MessageRow &row : *rows)
        JunkRows::setScore(row, classifier.score(JunkRows::messageOf(row), settings.JunkThreshold),
                           JunkRows::verdictOf(row, trusted, serverId));
    return true;
}

} // namespace WatchJunk
