#pragma once
// Teaches a profile's junk database what a few runs would have, before the
// program opens it: prize mail from winner.example deleted as junk, lunch
// mail from friends.example kept as good. Header only: the tests that use
// it link the junk filter through the app.

#include "JunkDatabase.h"
#include "JunkDatabaseFile.h"
#include "JunkLearner.h"

#include <QTest>

inline void teachJunkFilter(const QString &profile, int junk, int good)
{
    JunkDatabase db(JunkDatabaseFile::path(profile));
    QVERIFY(!db.open().failed());
    JunkCompletedRun run;
    run.completedAt = QDateTime::currentDateTimeUtc().addDays(-1);
    for (int i = 0; i < junk; ++i) {
        JunkMessage m;
        m.key = QStringLiteral("uid:old-junk-%1").arg(i);
        m.from = QStringLiteral("Prize Desk <desk%1@winner.example>").arg(100 + i);
        m.subject = QStringLiteral("You have won claim%1 jackpot prize").arg(100 + i);
        m.octets = 1500;
        run.deleted << m;
    }
    for (int i = 0; i < good; ++i) {
        JunkMessage m;
        m.key = QStringLiteral("uid:old-good-%1").arg(i);
        m.from = QStringLiteral("Friend %1 <friend%1@friends.example>").arg(100 + i);
        m.subject = QStringLiteral("Lunch on day%1 at noon").arg(100 + i);
        m.octets = 1500;
        run.kept << m;
    }
    QVERIFY(!JunkLearner(db).learnRun(run, true).failed());
}
