/*
 * Keeps the junk filter database of the profile in use. database() opens it when first needed,
 * after the profile changes, or after its file vanished. m_tried records one attempt, so a failed
 * open is not repeated for every row, and retryWhenBusy clears that attempt only after the
 * database was found locked. Problems pass through note, which keeps one notice per problem kind
 * for each opened database, into m_notices, which takeNotices empties. Trusted senders are read
 * per profile in the same lazy way by trusted().
 */
#include "ProfileJunk.h"

#include "CrLf.h"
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
    // With no profile there is no database, and the attempt state is left untouched.
    const QString &profile = m_profiles.CurrentProfile;
    if (profile.isEmpty())
        return nullptr;
    // A file deleted or replaced under the open database: what is written
    // now would go nowhere. Opened again, as for a new profile.
    if (m_tried && profile == m_profile && m_database && m_database->fileGone())
        m_tried = false;
    // When this profile was already tried, the earlier result is returned without a new open: the
    // open database, or nullptr after a failed try.
    if (m_tried && profile == m_profile)
        return m_database && m_database->isOpen() ? m_database.get() : nullptr;
    // Another profile, or the first use: one try each, so that a database
    // that cannot be opened costs one try and not one a row.
    m_database.reset();
    // A new database starts with no problem kinds told, so its own problems are told again.
    m_told.clear();
    m_profile = profile;
    m_tried = true;
    auto database = std::make_unique<JunkDatabase>(JunkDatabaseFile::path(profile));
    const JunkProblem problem = database->open();
    // This is remembered so that retryWhenBusy retries only a locked database and not one that
    // failed for another reason.
    m_busy = problem.kind == JunkProblem::Kind::Busy;
    note(problem);
    // After a failed open m_database stays null. Later calls return nullptr until the profile
    // changes, close runs, or retryWhenBusy clears the attempt.
    if (database->isOpen())
        m_database = std::move(database);
    return m_database.get();
}

JunkDatabase *ProfileJunk::openedDatabase(const QString &profile) const
{
    // This changes no state. A gone file counts as not open here, whereas database() would reopen
    // it.
    if (!m_tried || profile != m_profile || !m_database || !m_database->isOpen() ||
        m_database->fileGone())
        return nullptr;
    return m_database.get();
}

void ProfileJunk::retryWhenBusy()
{
    // When the profile has changed, no reset is needed: database() opens the new profile's
    // database anyway.
    if (m_busy && m_profile == m_profiles.CurrentProfile) {
        m_tried = false;
        // Told again if it is still busy: the user asked for something.
        m_told.remove(int(JunkProblem::Kind::Busy));
    }
}

JunkLearningProgress ProfileJunk::progress()
{
    JunkDatabase *db = database();
    if (!db) {
        JunkLearningProgress none;
        // Without a database, nothing counts as learned and the minimums are shown as still
        // needed.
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
        // Without a database the score is the default JunkScore, but the verdict from trusted
        // senders and the server id is still set.
        JunkRows::setScore(row, JunkScore(), JunkRows::verdictOf(row, trusted(), serverId()));
        return;
    }
    const JunkClassifier classifier(*db);
    JunkRows::setScore(
        row, classifier.score(JunkRows::messageOf(row), m_profiles.settings.JunkThreshold),
        JunkRows::verdictOf(row, trusted(), serverId()));
}

QString ProfileJunk::recordLostText(const JunkProblem &problem, const JunkCompletedRun &run)
{
    // For example, 20 deleted messages give 15 lines and then "and 5 more".
    constexpr int kShown = 15;
    QStringList lines;
    lines << QStringLiteral("The record of this deletion run could not be written, so Deleted "
                            "Messages will not list what it deleted. The server deleted:");
    for (qsizetype i = 0; i < run.deleted.size() && i < kShown; ++i)
        lines << QStringLiteral("%1 - %2").arg(run.deleted[i].from, run.deleted[i].subject);
    if (run.deleted.size() > kShown)
        lines << QStringLiteral("and %1 more").arg(run.deleted.size() - kShown);
    lines << problem.messageText();
    return lines.join(kCrLf);
}

JunkLessons ProfileJunk::learnRun(const JunkCompletedRun &run)
{
    JunkLessons lessons;
    // Retrying here means a lock released since the last try does not cost this run's record.
    retryWhenBusy();
    JunkDatabase *db = database();
    JunkProblem recorded;
    if (db) {
        // The record is written before any learning, so a failure to learn cannot lose it.
        recorded = JunkLearner(*db).recordRun(run);
        // Damage found while recording: the file was set aside and a new
        // one started, which takes the record.
        if (recorded.kind == JunkProblem::Kind::SetAside && db->isOpen()) {
            // The set-aside is told once, and the record is tried once more against the new file;
            // there is no further retry.
            note(recorded);
            recorded = JunkLearner(*db).recordRun(run);
        }
    } else if (!run.deleted.isEmpty()) {
        recorded.kind = JunkProblem::Kind::Unavailable;
        recorded.description = QStringLiteral("The junk filter's database is not open.");
    }
    if (recorded.failed() && !run.deleted.isEmpty())
        // Each run's own list: told whatever was told before.
        m_notices << recordLostText(recorded, run);
    // Learning problems pass through note, so each kind is told once.
    if (db && db->isOpen() && m_profiles.settings.LearnFromDecisions)
        note(JunkLearner(*db).learnFromRun(run, &lessons));
    // The mail the user kept also says under which id the user's own
    // server writes Authentication-Results, once several senders agree.
    if (m_profiles.settings.LearnFromDecisions && m_profiles.settings.AuthServId.isEmpty() &&
        trusted().learnedServerId().isEmpty()) {
        bool noted = false;
        for (const JunkMessage &kept : run.kept)
            noted = SenderTrust::learnFromGoodMessage(SenderClaims::of(kept.header), m_trusted) ||
                    noted;
        if (noted) {
            // The list is saved under m_trustProfile, the profile that trusted() has just read.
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
    // The file is read again after a profile change or after reloadTrust.
    if (!m_trustRead || profile != m_trustProfile) {
        m_trustProfile = profile;
        m_trustRead = true;
        const TrustedSendersRead read = profile.isEmpty()
                                            ? TrustedSendersRead()
                                            : m_trusted.load(TrustedSenders::path(profile));
        // With no profile, nothing is loaded and the list is emptied.
        if (profile.isEmpty())
            m_trusted = TrustedSenders();
        // Load failures go straight into m_notices on every read and are not deduplicated by kind.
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
    // trusted() runs first so that m_trusted belongs to the current profile. With no profile,
    // nothing can be trusted.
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

JunkProblem ProfileJunk::historyDatabase(JunkDatabase **db)
{
    // The gone state is taken before database() runs, because database() would silently open a new
    // file whose entries do not match the list shown.
    const bool wasOpen = m_tried && m_database && m_database->isOpen();
    const bool gone = wasOpen && m_database->fileGone();
    retryWhenBusy();
    *db = database();
    JunkProblem problem;
    if (gone) {
        // The list shown came from a file that is no longer there.
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description =
            QStringLiteral("The junk filter's database of this profile is gone (%1 was deleted "
                           "or replaced), and with it the record of this message.")
                .arg(JunkDatabaseFile::path(m_profile));
    } else if (!*db) {
        problem.kind = JunkProblem::Kind::Unavailable;
        problem.description = QStringLiteral("The junk filter's database is not open.");
    }
    return problem;
}

JunkProblem ProfileJunk::notJunk(qint64 entryId, JunkLessons *lessons)
{
    JunkDatabase *db = nullptr;
    // A history problem is returned to the caller only and is not kept as a notice.
    if (const JunkProblem problem = historyDatabase(&db); problem.failed())
        return problem;
    const JunkProblem problem = JunkLearner(*db).notJunk(entryId, lessons);
    // Damage is told as ever; the rest goes to the box that asked.
    if (problem.kind == JunkProblem::Kind::SetAside)
        note(problem);
    return problem;
}

JunkProblem ProfileJunk::takeBackNotJunk(qint64 entryId, const JunkLessons &done)
{
    JunkDatabase *db = nullptr;
    if (const JunkProblem problem = historyDatabase(&db); problem.failed())
        return problem;
    const JunkProblem problem = JunkLearner(*db).takeBackNotJunk(entryId, done);
    if (problem.kind == JunkProblem::Kind::SetAside)
        note(problem);
    return problem;
}

bool ProfileJunk::forget()
{
    retryWhenBusy();
    JunkDatabase *db = database();
    if (!db)
        return false;
    const JunkProblem problem = JunkLearner(*db).forgetEverything();
    note(problem);
    // The result shows the failure even when note skipped it as already told.
    return !problem.failed();
}

void ProfileJunk::close()
{
    m_database.reset();
    // Clearing m_tried makes the next database() call reopen, even for the same profile.
    m_tried = false;
}

void ProfileJunk::note(const JunkProblem &problem)
{
    // Successes and problem kinds already told for this database are ignored.
    if (!problem.failed() || m_told.contains(int(problem.kind)))
        return;
    m_told.insert(int(problem.kind));
    m_notices << problem.messageText();
}

QStringList ProfileJunk::takeNotices()
{
    // Each notice is handed out once, and the list is left empty.
    return std::exchange(m_notices, {});
}
