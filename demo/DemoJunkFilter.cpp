/*
 * Builds one fixed run of earlier training mail and teaches it to a profile's junk database, but
 * only while that database has learned no junk and no good messages. earlierRuns packs twelve
 * deleted and twenty kept samples into a single completed run dated seven days back.
 * TeachDemoJunkFilter opens the database at the profile's path, checks both counts, and hands the
 * run to a JunkLearner. Any problem comes back as its message text; an empty string means the
 * filter was taught or was left alone.
 */
#include "DemoJunkFilter.h"

#include "JunkDatabase.h"
#include "JunkDatabaseFile.h"
#include "JunkLearner.h"

namespace {
// What a user of the demo mailbox would have taught the filter in a few
// earlier runs: prize, pill, coin and phishing mail deleted, mail from
// friends, colleagues and services kept. Enough of each for scores to
// show at the first start; none of it is the demo mailbox's own mail.
JunkCompletedRun earlierRuns()
{
    // Raw UTF-8 C strings keep both tables static const arrays; an empty priority is copied
    // through as an empty QString.
    struct Sample {
        const char *from, *subject, *priority, *preview;
    };
    // Every entry here is appended to run.deleted, so the learner receives it as deleted mail.
    static const Sample junk[] = {
        {"lottery@winner.example", "You are our lucky WINNER", "urgent",
         "Claim your prize now! Click here to claim your cash prize today."},
        {"lottery@winner.example", "Claim your prize before it expires", "",
         "Your ticket won. Send your bank details to claim the prize."},
        {"Prize Team <prize@winner.example>", "Congratulations, you WON!!!", "urgent",
         "You have won a prize. Click the link to claim it now."},
        {"pills@pharmacy.example", "Cheap pills, no prescription needed", "",
         "Best prices on meds. Order now, no prescription, discreet delivery."},
        {"Online Pharmacy <sales@pharmacy.example>", "Meds at 80% off", "",
         "Cheap meds shipped worldwide. No prescription. Order today."},
        {"crypto@getrich.example", "Triple your bitcoin this week", "",
         "Guaranteed returns. Send bitcoin now and get rich fast."},
        {"Rich Fast <invest@getrich.example>", "Get rich with crypto now", "urgent",
         "Double your money in 24 hours with our bitcoin plan."},
        {"security@bank-login.example", "Your account is locked", "urgent",
         "Verify your account now or it will be closed. Click here to verify."},
        {"Account Service <alert@bank-login.example>", "Verify your password today", "urgent",
         "Unusual sign-in. Verify your account details now to avoid closure."},
        {"lottery@winner.example", "Final reminder: unclaimed cash prize", "",
         "Last chance to claim your prize. Click here now."},
        {"pills@pharmacy.example", "Your discreet order of cheap meds", "",
         "No prescription needed. Cheap pills, fast delivery, order now."},
        {"crypto@getrich.example", "Limited offer: free bitcoin", "urgent",
         "Claim free bitcoin now. Get rich with no risk."},
    };
    // Every entry here is appended to run.kept, the mail the learner receives as kept.
    static const Sample good[] = {
        {"Ann Example <ann@example.org>", "Coffee next week?", "",
         "Hi Joe, shall we meet for coffee next week? Ann"},
        {"Bob <bob@example.net>", "Re: Band practice", "",
         "Practice moves to Tuesday, same place. Bob"},
        {"Build Server <ci@example.com>", "Build #1470 passed", "",
         "All tests passed on the main branch."},
        {"Build Server <ci@example.com>", "Build #1471 failed", "urgent",
         "The build failed: two tests on the main branch."},
        {"Mailing list <list@lists.example.org>", "[dev] Release notes for 3.1", "",
         "Here is the draft of the release notes, comments welcome."},
        {"Mailing list <list@lists.example.org>", "[dev] Re: sorting by date", "",
         "I think sorting by date should keep equal rows in order."},
        {"Calendar <calendar@example.com>", "Reminder: team meeting at 10:00", "urgent",
         "Team meeting in room 2 at 10:00."},
        {"HR <hr@example.com>", "Holiday requests for next year", "normal",
         "Please send your holiday requests by the end of the month."},
        {"Mum <mum@example.org>", "Photos from the weekend", "",
         "Here are the photos from Sunday, love Mum."},
        {"Claire Dupont <claire@example.fr>", "Notes from the meeting", "",
         "Bonjour Joe, here are my notes from the meeting. Claire"},
        {"Team Lead <lead@example.com>", "Sprint planning on Monday", "normal",
         "Sprint planning moves to Monday at 9:30."},
        {"support@example.com", "Ticket #5400 updated", "",
         "Your ticket has been updated by the support team."},
        // Services people want, from the same kind of domains as the junk.
        {"Parcel Service <track@parcel.example>", "Your parcel was delivered", "",
         "Your parcel was delivered to your door at 14:02."},
        {"Shop Orders <orders@shop.example>", "Your order has shipped", "",
         "Your order of two books has shipped and arrives on Thursday."},
        {"City Library <loans@library.example>", "Your loans are due on Friday", "",
         "Three books are due on Friday. Renew them online or at the desk."},
        {"Sports Club <club@sports.example>", "Training moves to the big hall", "",
         "From next week training is in the big hall, same time."},
        {"Airline <checkin@airline.example>", "Your boarding pass", "",
         "Your boarding pass for Friday's flight is attached."},
        {"Town Hall <info@town.example>", "Your new parking permit", "normal",
         "Your parking permit for next year is ready to collect."},
        {"Dentist <office@dentist.example>", "Your appointment on Monday", "",
         "This is a reminder of your appointment on Monday at 9:30."},
        {"Bookshop <news@books.example>", "New books this month", "non-urgent",
         "This month's new books, with reviews from our staff."},
    };
    JunkCompletedRun run;
    // The run is stamped seven days before the current UTC time.
    run.completedAt = QDateTime::currentDateTimeUtc().addDays(-7);
    // The lambda captures n by reference and shares it across both loops, so keys never repeat:
    // the junk samples get uid:demo-earlier-1 to 12 and the kept samples 13 to 32.
    int n = 0;
    const auto add = [&n](QList<JunkMessage> &list, const Sample &sample) {
        JunkMessage m;
        m.key = QStringLiteral("uid:demo-earlier-%1").arg(++n);
        m.from = QString::fromUtf8(sample.from);
        m.subject = QString::fromUtf8(sample.subject);
        m.priority = QString::fromUtf8(sample.priority);
        m.preview = QString::fromUtf8(sample.preview);
        // Each size is distinct and grows with the key: message 1 is 1500 + 137 = 1637 octets,
        // message 32 is 1500 + 137 * 32 = 5884.
        m.octets = 1500 + 137 * n;
        list.append(m);
    };
    // The junk loop runs first, so junk samples always take the lower key numbers.
    for (const Sample &sample : junk)
        add(run.deleted, sample);
    for (const Sample &sample : good)
        add(run.kept, sample);
    return run;
}

} // namespace

QString TeachDemoJunkFilter(const QString &profile)
{
    // The database file is found from the profile name alone.
    JunkDatabase database(JunkDatabaseFile::path(profile));
    // Only an Unavailable problem stops here; any other kind of open problem falls through, and
    // the message counts decide.
    if (const JunkProblem opened = database.open(); opened.kind == JunkProblem::Kind::Unavailable)
        return opened.messageText();
    // The first time only: a filter that learned something is left alone.
    if (database.junkMessages() > 0 || database.goodMessages() > 0)
        return QString();
    // Its deletions show in File > Deleted Messages, a week old.
    JunkCompletedRun run = earlierRuns();
    // The learner works on the same database object that was just opened and checked.
    JunkLearner learner(database);
    const JunkProblem problem = learner.learnRun(run, true);
    // A failed learn returns its text. Success returns an empty string, the same as the
    // already-taught case, so the caller sees no difference between the two.
    return problem.failed() ? problem.messageText() : QString();
}
