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
        JunkRows::setScore(row, JunkScore(), JunkRows::verdictOf(row, trusted(), serverId()));
        return;
    }
    const JunkClassifier classifier(*db);
    JunkRows::setScore(
        row, classifier.score(JunkRows::messageOf(row), m_profiles.settings.JunkThreshold),
        JunkRows::verdictOf(row, trusted(), serverId()));
}

JunkLessons ProfileJunk::learnRun(const JunkCompletedRun &run)
{
    JunkLessons lessons;
    if (JunkDatabase *db = database())
        note(JunkLearner(*db).learnRun(run, m_profiles.settings.LearnFromDecisions, &lessons));
    // The mail the user kept also says under which id the user's own
    // server writes Authentication-Results, once several senders agree.
    if (m_profiles.settings.LearnFromDecisions && m_profiles.settings.AuthServId.isEmpty() &&
        trusted().learnedServerId().isEmpty()) {
        bool noted = false;
        for (const JunkMessage &kept : run.kept)
            noted = SenderTrust::learnFromGoodMessage(SenderClaims::of(kept.header), m_trusted) ||
                    noted;
        if (noted) {
            if (const auto failure = m_trusted.save(TrustedSenders::path(m_trustProfile)))
                m_notices << QStringLiteral("The trusted senders could not be saved: ") +
                                 failure->description;
        }
    }
    return lessons;
}

const TrustedSenders &ProfileJunk::trusted()
{
    const QString &profile = m_profiles.CurrentProfile;
    if (!m_trustRead || profile != m_trustProfile) {
        m_trustProfile = profile;
        m_trustRead = true;
        const TrustedSendersRead read = profile.isEmpty()
                                            ? TrustedSendersRead()
                                            : m_trusted.load(TrustedSenders::path(profile));
        if (profile.isEmpty())
            m_trusted = TrustedSenders();
        if (read.failed())
            m_notices << read.problem;
    }
    return m_trusted;
}

void ProfileJunk::reloadTrust()
{
    m_trustRead = false;
}

bool ProfileJunk::trustSender(const QString &entry)
{
    trusted();
    if (m_trustProfile.isEmpty() || !m_trusted.addByUser(entry))
        return false;
    if (const auto failure = m_trusted.save(TrustedSenders::path(m_trustProfile)))
        m_notices << QStringLiteral("The trusted senders could not be saved: ") +
                         failure->description;
    return true;
}

QString ProfileJunk::serverId()
{
    const QString &set = m_profiles.settings.AuthServId;
    return set.isEmpty() ? trusted().learnedServerId() : set;
}

bool ProfileJunk::notJunk(qint64 entryId)
{
    JunkDatabase *db = database();
    if (!db)
        return false;
    const JunkProblem problem = JunkLearner(*db).notJunk(entryId);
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
