#pragma once
// The per-user registry hive (HKEY_CURRENT_USER) kept in a .reg text file.
// Every change rewrites the file atomically with mode 0600, in a form its
// reader takes back: a string the quoted form cannot hold (a line break, a
// NUL) is written as regedit writes it, hex(1): with its UTF-16LE bytes.
// Values of other types are kept as they stand; the reader refuses any it
// could not write back. A file that is not a regular file of sane size, or
// that is not a registry file at all, is moved aside, never overwritten,
// and reported. A file with some lines that do not parse keeps every key
// and value that does: it is copied aside first, and the lines left out
// are reported.

#include "RegistryTree.h"

#include <optional>

class RegistryFile : public RegistryTree {
public:
    explicit RegistryFile(const QString &filePath);

    // A line of the file that did not parse and was left out.
    struct SetAside {
        int line = 0;
        QString key;             // the key it belongs to, as written; empty outside any key
        QString value;           // the value's name as written; empty for the default value
        bool valueNamed = false; // false when the line names no value that could be read
        QString problem;
    };
    struct SetAsideLines {
        QList<SetAside> listed; // the first kMaxListed of them
        qsizetype count = 0;
        static constexpr qsizetype kMaxListed = 20;
        bool isEmpty() const { return count == 0; }
    };

    struct LoadReport {
        bool corrupt = false;
        QString keptAsidePath;  // where a corrupt file now lies, or a copy of a partly read one
        QString problem;        // what was wrong with it
        SetAsideLines setAside; // lines left out of a file that was otherwise read
        // The file could not be moved or copied aside: it stays as it is and
        // nothing is saved this time.
        bool readOnly = false;
    };
    // Reads the file; a missing file is an empty hive.
    LoadReport load();
    QString filePath() const { return m_filePath; }

    // Parses .reg text into tree; false with a description on failure.
    // "REGEDIT4" exports are read as Windows-1252, UTF-16 ones by their
    // byte order mark, anything else as UTF-8 (else Windows-1252). With
    // setAside, a line that does not parse is left out (a bad key line with
    // the values under it) and listed there; only text that is no registry
    // file at all fails.
    static bool parse(const QByteArray &bytes, RegistryTree *tree, QString *problem,
                      SetAsideLines *setAside = nullptr);
    static QByteArray serialize(const RegistryTree &tree);

protected:
    long changed() override;
    long writable() const override;

private:
    // One "[HKEY_CURRENT_USER\path]" line: the key's path; nothing, with
    // the reason, when it does not parse. written: the key as the line
    // names it, for a line left out.
    static std::optional<QString> parseKeyLine(const QString &line, QString *written,
                                               QString *problem);
    // One "name"=data line; nothing, with the reason, when it does not parse.
    static std::optional<Value> parseValueLine(const QString &line, bool ansi, QString *problem);
    // A free name beside the file for a copy of it, marked with the time.
    QString asidePath() const;

    QString m_filePath;
};
