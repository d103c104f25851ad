#pragma once
// Another program holding a junk database, with a connection of its own.
// Everything: exclusive locking mode, which in write-ahead-log mode keeps
// the file locked from its first read until it closes, so that every other
// connection finds it busy (it can only be had while no other connection
// is open). Writing: a write transaction left open, so that every other
// writer finds it busy. It changes nothing in the file. The database must
// exist. Tests that use it link PkgConfig::SQLITE3.

#include <QFile>
#include <QString>

#include <sqlite3.h>

class HeldJunkDatabase {
public:
    enum class Hold { Everything, Writing };
    explicit HeldJunkDatabase(const QString &path, Hold hold = Hold::Everything)
    {
        if (sqlite3_open_v2(QFile::encodeName(path).constData(), &m_db, SQLITE_OPEN_READWRITE,
                            nullptr) != SQLITE_OK)
            return;
        m_held =
            sqlite3_exec(m_db,
                         hold == Hold::Everything
                             ? "PRAGMA locking_mode=EXCLUSIVE; SELECT count(*) FROM sqlite_schema;"
                             : "BEGIN IMMEDIATE;",
                         nullptr, nullptr, nullptr) == SQLITE_OK;
    }
    ~HeldJunkDatabase() { sqlite3_close_v2(m_db); }
    HeldJunkDatabase(const HeldJunkDatabase &) = delete;
    HeldJunkDatabase &operator=(const HeldJunkDatabase &) = delete;

    bool held() const { return m_held; }

private:
    sqlite3 *m_db = nullptr;
    bool m_held = false;
};
