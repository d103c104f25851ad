#pragma once
// Reading and writing a filter list file: one item per line, each line
// ended by CR LF. Every use reads the file anew; a save replaces the whole
// file at once, so a failed save leaves the previous list as it was.

#include "WholeFile.h"

#include <QString>
#include <QStringList>

#include <optional>

class QWidget;

struct FilterListRead {
    enum class Outcome { NoFile, Items, Failure };

    Outcome outcome = Outcome::NoFile;
    // The lines in file order; on a failure, the complete lines read
    // before it.
    QStringList items;
    FileFailure failure;

    bool noFile() const { return outcome == Outcome::NoFile; }
    bool failed() const { return outcome == Outcome::Failure; }
};

// No file when nothing but an ordinary file counts (a directory at the path
// is no list). Lines end at CR LF, and at a lone CR or LF written by other
// programs; a run of CRs before an LF (CR CR LF, what converting line ends
// twice leaves) is one line end; a last line without an ending is an item. UTF-8, or
// Windows-1252 when the bytes are not valid UTF-8 (lists kept by older
// programs).
FilterListRead ReadFilterList(const QString &path);

// Writes the items in the given order, each followed by CR LF, in UTF-8,
// creating the data folder when it is missing. An empty list is a file of
// 0 bytes. Gives nothing on success, else the failure; a failure leaves any
// old file untouched.
std::optional<FileFailure> WriteFilterList(const QString &path, const QStringList &items);

// "Error <n>: <description>" CR LF "Unable to access <file name>."
QString ReadFailureText(const FileFailure &failure, const QString &path);
// "Error <n>: <description>" CR LF "Output to <file name> failed."
QString WriteFailureText(const FileFailure &failure, const QString &path);

// The failure boxes: critical icon, OK, title "Error".
void ShowReadFailure(QWidget *parent, const FileFailure &failure, const QString &path);
void ShowWriteFailure(QWidget *parent, const FileFailure &failure, const QString &path);
