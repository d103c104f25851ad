#include "ProfileJunk.h"

#include "JunkConstants.h"
#include "JunkDatabaseFile.h"
#include "JunkRows.h"
#include "ProfileContext.h"

ProfileJunk::ProfileJunk(ProfileContext &profiles) : m_profiles(profiles)
{
}

ProfileJunk::~ProfileJunk() = default;

JunkDatabase *ProfileJunk::database()
{
    const QString &profile = m_profiles.CurrentProfile;
    if (profile.isEmpty())
        return nullptr;
    if (m_tried && profile == m_profile)
        return m_database && m_database->isOpen() ? m_database.get() : nullptr;
    // Another profile, or the first use: one try each, so that a database
    // that cannot be opened costs one try and not one a row.
    m_database.reset();
    m_told.clear();
    m_profile = profile;
    m_tried = true;
    auto database = std::make_unique<JunkDatabase>(JunkDatabaseFile::path(profile));
    const JunkProblem problem = database->open();
    note(problem);
    if (database->isOpen())
        m_database = std::move(database);
    return m_database.get();
}

JunkLearningProgress ProfileJunk::progress()
{
    JunkDatabase *db = database();
    if (!db) {
        JunkLearningProgress none;
        none.junkNeeded = JunkConstants::kMinimumJunkLearned;
        none.goodNeeded = JunkConstants::kMinimumGoodLearned;
        return none;
    }
    return JunkClassifier(*db).progress();
}

void ProfileJunk::scoreRow(MessageRow &row)
{
    JunkDatabase *db = database();
    if (!db) {
        JunkRows::setScore(row, JunkScore());
        return;
    }
    const JunkClassifier classifier(*db);
    JunkRows::setScore(
        row, classifier.score(JunkRows::messageOf(row), m_profiles.settings.JunkThreshold));
}

JunkLessons ProfileJunk::learnRun(const JunkCompletedRun &run)
{
    JunkLessons lessons;
    if (JunkDatabase *db = database())
        note(JunkLearner(*db).learnRun(run, m_profiles.settings.LearnFromDecisions, &lessons));
    return lessons;
}

bool ProfileJunk::notJunk(qint64 entryId, JunkLessons *lessons)
{
    JunkDatabase *db = database();
    if (!db)
        return false;
    const JunkProblem problem = JunkLearner(*db).notJunk(entryId, lessons);
    note(problem);
    return !problem.failed();
}

bool ProfileJunk::takeBackNotJunk(qint64 entryId, const JunkLessons &done)
{
    JunkDatabase *db = database();
    if (!db)
        return false;
    const JunkProblem problem = JunkLearner(*db).takeBackNotJunk(entryId, done);
    note(problem);
    return !problem.failed();
}

bool ProfileJunk::forget()
{
    JunkDatabase *db = database();
    if (!db)
        return false;
    const JunkProblem problem = JunkLearner(*db).forgetEverything();
    note(problem);
    return !problem.failed();
}

void ProfileJunk::close()
{
    m_database.reset();
    m_tried = false;
}

void ProfileJunk::note(const JunkProblem &problem)
{
    if (!problem.failed() || m_told.contains(int(problem.kind)))
        return;
    m_told.insert(int(problem.kind));
    m_notices << problem.messageText();
}

QStringList ProfileJunk::takeNotices()
{
    return std::exchange(m_notices, {});
}
