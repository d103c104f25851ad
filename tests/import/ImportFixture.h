/*
 * Builds a throwaway home folder for import tests. Construction copies every file under the
 * fixtures' home tree, hidden ones included, into a QTemporaryDir at the same relative paths, so
 * tests read and change only the copy. home, path and thunderbirdProfile give absolute paths
 * inside that copy. The static helpers create SQLite address-book files with the tables the
 * importers query, one row per given property or vCard, and report whether every statement
 * succeeded. The folder and all it holds go away with the fixture, so its paths are valid only
 * while it lives.
 */
#pragma once
// A home folder with another program's files in it: the fixture folder
// copied into a temporary one (Thunderbird's profiles.ini and prefs.js,
// ~/.mpoprc, ~/.fetchmailrc), and address books made there by SQLite in
// the layout Thunderbird and Evolution document for theirs.

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

class ImportFixture {
public:
    ImportFixture()
    {
        const QString from = QStringLiteral(TRAWLET_IMPORT_FIXTURES) + QStringLiteral("/home");
        // QDir::Hidden is what brings in dot-files such as .mpoprc; NoDotAndDotDot keeps the "."
        // and ".." entries out of the walk.
        QDirIterator it(from, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = it.next();
            // The target is the source path past the fixtures' root, put under home():
            // root/.mpoprc becomes home()/.mpoprc.
            const QString to = home() + file.mid(from.size());
            // QFile::copy does not create folders, so each target's parent is made first.
            QDir().mkpath(QFileInfo(to).absolutePath());
            QFile::copy(file, to);
        }
    }

    QString home() const { return m_dir.path(); }
    QString path(const QString &relative) const { return home() + QLatin1Char('/') + relative; }
    // For example, "a1b2c3.default" gives home()/.thunderbird/a1b2c3.default.
    QString thunderbirdProfile(const char *folder) const
    {
        return path(QStringLiteral(".thunderbird/") + QLatin1String(folder));
    }

    // Runs one or more semicolon-separated statements; sqlite3_free accepts null, so it is called
    // whether or not SQLite wrote a message.
    static bool exec(sqlite3 *db, const QByteArray &sql)
    {
        char *error = nullptr;
        const bool ok = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error) == SQLITE_OK;
        if (!ok)
            qWarning("sqlite: %s", error);
        sqlite3_free(error);
        return ok;
    }

    // A Thunderbird address book: the properties of each card.
    static bool makeThunderbirdBook(const QString &file,
                                    const QList<std::tuple<QString, QString, QString>> &properties)
    {
        sqlite3 *db = nullptr;
        // sqlite3_open creates the file but not its folder; unlike makeEvolutionBook this makes no
        // folders, so the file goes in an existing one such as a copied profile.
        if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
            return false;
        bool ok =
            exec(db, "CREATE TABLE properties (card TEXT, name TEXT, value TEXT);"
                     "CREATE TABLE lists (uid TEXT PRIMARY KEY, name TEXT, nickName TEXT, "
                     "description TEXT);"
                     "CREATE TABLE list_cards (list TEXT, card TEXT, PRIMARY KEY(list, card));");
        // Rows sharing a card make one card with several properties, as c1 with two addresses.
        for (const auto &[card, name, value] : properties) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO properties VALUES (?, ?, ?)", -1, &stmt, nullptr);
            const QByteArray c = card.toUtf8(), n = name.toUtf8(), v = value.toUtf8();
            // SQLITE_TRANSIENT makes SQLite copy the bytes, since c, n and v are gone after each
            // pass.
            sqlite3_bind_text(stmt, 1, c.constData(), int(c.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, n.constData(), int(n.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 3, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            // Once ok is false, the && skips sqlite3_step, so later rows are prepared and
            // finalized but never inserted.
            ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return ok;
    }

    // An Evolution address book: the vCards of its contacts.
    static bool makeEvolutionBook(const QString &file, const QStringList &vcards)
    {
        QDir().mkpath(QFileInfo(file).absolutePath());
        sqlite3 *db = nullptr;
        if (sqlite3_open(QFile::encodeName(file).constData(), &db) != SQLITE_OK)
            return false;
        // The folders row names the table, folder_id, that holds the contacts.
        bool ok = exec(db, "CREATE TABLE folders (folder_id TEXT PRIMARY KEY, version INTEGER);"
                           "INSERT INTO folders VALUES ('folder_id', 11);"
                           "CREATE TABLE folder_id (uid TEXT PRIMARY KEY, Rev TEXT, "
                           "file_as TEXT, vcard TEXT, bdata TEXT);");
        int n = 0;
        for (const QString &card : vcards) {
            sqlite3_stmt *stmt = nullptr;
            sqlite3_prepare_v2(db, "INSERT INTO folder_id (uid, vcard) VALUES (?, ?)", -1, &stmt,
                               nullptr);
            // Uids count from 1 in the order given: the first vCard gets "1".
            const QByteArray uid = QByteArray::number(++n), v = card.toUtf8();
            sqlite3_bind_text(stmt, 1, uid.constData(), int(uid.size()), SQLITE_TRANSIENT);
            sqlite3_bind_text(stmt, 2, v.constData(), int(v.size()), SQLITE_TRANSIENT);
            ok = ok && sqlite3_step(stmt) == SQLITE_DONE;
            sqlite3_finalize(stmt);
        }
        sqlite3_close(db);
        return ok;
    }

private:
    QTemporaryDir m_dir;
};
