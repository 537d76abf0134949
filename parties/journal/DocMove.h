#pragma once
#include "parties/journal/MyDocJournal.h"

#include <QString>

namespace vort {
class SqlDb;
}

// Moving a journal entry between drafts and documents together with its file.
namespace vort::journal {

struct TMoveResult {
    qint64 newId = 0;
    QString source;  // the file as it was
    QString target;  // the file now
    bool renamed = false;  // the proposed name was taken, a free one was chosen
    bool sourceLeft = false;  // the source could not be deleted after the move
};

// A name in folder that no file has yet: "name.sim", then "name (2).sim", "name (3).sim"...
QString freeFileName(const QString& folder, const QString& fileName);

// Moves the entry's file into targetFolder (created when missing) under a free name and swaps
// its journal row into the other table. The copy is written beside its target and renamed, its
// link rewritten to the new row, the two journal rows swapped in one transaction, and only then
// is the source deleted; any failure before that leaves the journal and the files as they were
// (AppError with the reason).
TMoveResult moveEntry(TMyDocJournal& journal, Table from, qint64 id, const QString& targetFolder);

// The link rows of a document base: every row names the entry and its table ("doc"/"draft").
void relink(vort::SqlDb& docBase, qint64 id, Table t);

} // namespace vort::journal
