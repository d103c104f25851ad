#pragma once
// The per-user registry hive (HKEY_CURRENT_USER) kept in a .reg text file.
// Every change rewrites the file atomically with mode 0600, in a form its
// reader takes back: a string the quoted form cannot hold (a line break, a
// NUL) is written as regedit writes it, hex(1): with its UTF-16LE bytes.
// Values of other types are kept as they stand; the reader refuses any it
// could not write back. A file that is not a regular file of sane size, or
// that cannot be parsed, is moved aside, never overwritten, and reported.

#include "RegistryTree.h"

class RegistryFile : public RegistryTree {
public:
    explicit RegistryFile(const QString &filePath);

    struct LoadReport {
        bool corrupt = false;
        QString keptAsidePath; // where a corrupt file now lies
        QString problem;       // what was wrong with it
    };
    // Reads the file; a missing file is an empty hive.
    LoadReport load();
    QString filePath() const { return m_filePath; }

    // Parses .reg text into tree; false with a description on failure.
    // "REGEDIT4" exports are read as Windows-1252, UTF-16 ones by their
    // byte order mark, anything else as UTF-8 (else Windows-1252).
    static bool parse(const QByteArray &bytes, RegistryTree *tree, QString *problem);
    static QByteArray serialize(const RegistryTree &tree);

protected:
    long changed() override;
    long writable() const override;

private:
    QString m_filePath;
};
