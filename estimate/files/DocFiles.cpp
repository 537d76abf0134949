#include "estimate/files/DocFiles.h"

#include "estimate/files/Autosave.h"
#include "platform/FileUtil.h"
#include "dbstore/SettingKeys.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include <optional>
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

namespace vort::docfiles {

namespace {

const QString kNewDoc = QStringLiteral("Новый документ");
const QString kNewDraft = QStringLiteral("Новый черновик");

void makeWritable(const QString& path) {
    QFile f(path);
    if (f.exists())
        f.setPermissions(f.permissions() | QFileDevice::WriteOwner | QFileDevice::ReadOwner);
}

} // namespace

QString withDocSuffix(const QString& path) {
    // A name such as "Смета №1 от 17.12.2026" has a dot but no extension of ours.
    if (path.endsWith(QStringLiteral(".sim"), Qt::CaseInsensitive))
        return path;
    return path + QStringLiteral(".sim");
}

QString replaceQuestion(const QString& path) {
    return QStringLiteral("Файл \"%1\" уже существует.\nЗаменить его?").arg(QFileInfo(path).fileName());
}

QString docFileNameProblem(const QString& path) {
    const QFileInfo fi(path);
    // A save writes a temporary beside the file first (".<name>.<random>.tmp") and SQLite a journal
    // beside that: the name has to leave room for both.
    constexpr int kTempExtra = 1 + 1 + 13 + 4 + 8;
    long limit = -1;
    if (fi.absoluteDir().exists())
        limit = ::pathconf(QFile::encodeName(fi.absolutePath()).constData(), _PC_NAME_MAX);
    if (limit <= 0)
        limit = 255;
    const qsizetype bytes = QFile::encodeName(fi.fileName()).size();
    if (bytes + kTempExtra > limit)
        return QStringLiteral("Слишком длинное имя файла: \"%1\".\nСократите имя документа.").arg(fi.fileName());
    return QString();
}

QString notADocumentMessage(const QString& path) {
    return QStringLiteral("Файл \"%1\" не является документом или повреждён.\nОткрытый документ не изменён.")
        .arg(QFileInfo(path).fileName());
}

QString prepareDocumentCopy(const QString& path, const QString& workingBase) {
    fileutil::makeFolderWithin(QFileInfo(workingBase).absolutePath(), fileutil::homeOf(workingBase));
    const QString tmp = fileutil::tempPathFor(workingBase);
    QFile::remove(tmp);
    if (!QFile::copy(path, tmp)) {
        QFile::remove(tmp);
        throw AppError(notADocumentMessage(path));
    }
    makeWritable(tmp);
    try {
        if (!isSqliteFile(tmp))
            throw AppError(notADocumentMessage(path));
        SqlDb db;
        db.open(tmp);
        const QString check = db.scalar(QStringLiteral("PRAGMA quick_check")).toString();
        if (check != QLatin1String("ok"))
            throw AppError(notADocumentMessage(path));
        if (!db.tableExists(QStringLiteral("smeta")) || !db.tableExists(QStringLiteral("parametrs")))
            throw AppError(notADocumentMessage(path));
        // The document is one file: a copy made elsewhere in WAL mode is brought back to a journal.
        db.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
        // Older documents gain the columns they lack here, in the copy only.
        upgradeDocumentBase(db);
        db.close();
    } catch (const AppError&) {
        QFile::remove(tmp);
        for (const char* side : {"-journal", "-wal", "-shm"})
            QFile::remove(tmp + QLatin1String(side));
        throw AppError(notADocumentMessage(path));
    }
    return tmp;
}

TSeenFile seenFile(const QString& path) {
    TSeenFile seen;
    seen.path = path;
    seen.exists = QFileInfo::exists(path);
    if (seen.exists)
        seen.hash = fileutil::sha256OfFile(path);
    return seen;
}

QString changedOnDiskQuestion(const QString& path) {
    return QStringLiteral("Файл «%1» изменён другой программой. Заменить его?").arg(QFileInfo(path).fileName());
}

bool heldByAnotherProgram(const QString& path) {
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    // A base being written keeps a write lock on part of it (SQLite's reserved, pending or
    // exclusive lock): a read lock over the whole file would conflict with it.
    struct flock probe {};
    probe.l_type = F_RDLCK;
    probe.l_whence = SEEK_SET;
    bool held = ::fcntl(fd, F_GETLK, &probe) == 0 && probe.l_type != F_UNLCK;
    // Programs that lock the whole file for themselves.
    if (!held) {
        if (::flock(fd, LOCK_SH | LOCK_NB) == 0)
            ::flock(fd, LOCK_UN);
        else
            held = errno == EWOULDBLOCK;
    }
    ::close(fd);
    return held;
}

QString heldMessage(const QString& path) {
    return QStringLiteral("Файл «%1» занят другой программой, которая его сейчас изменяет.\n"
                          "Документ не сохранён, изменения остались в окне. Закройте ту программу и сохраните снова.")
        .arg(QFileInfo(path).fileName());
}

TSeenFile saveBaseToFile(SqlDb& base, const QString& target) {
    // Copies that an earlier save left when it was killed go now.
    fileutil::removeStaleTemps(target);
    const QString tmp = fileutil::tempPathFor(target);
    try {
        base.backupTo(tmp);
        TSeenFile seen = seenFile(tmp);
        seen.path = target;
        fileutil::commitAtomic(tmp, target);
        return seen;
    } catch (...) {
        QFile::remove(tmp);
        for (const char* side : {"-journal", "-wal", "-shm"})
            QFile::remove(tmp + QLatin1String(side));
        throw;
    }
}

QStringList recentDocs(SqlDb& people) {
    QStringList out;
    const auto rows = people.rows(QStringLiteral("SELECT value FROM LastDoc ORDER BY id"));
    for (auto it = rows.crbegin(); it != rows.crend(); ++it)
        out << it->value(0);
    return out;
}

QStringList LastDoc(SqlDb& people, const QString& path) {
    if (!path.isEmpty()) {
        SqlTransaction tr(people);
        people.exec(QStringLiteral("DELETE FROM LastDoc WHERE value=?"), {path});
        const auto rows = people.rows(QStringLiteral("SELECT value FROM LastDoc ORDER BY id"));
        if (rows.size() > 9)
            people.exec(QStringLiteral("DELETE FROM LastDoc WHERE value=?"), {rows.first().value(0)});
        people.exec(QStringLiteral("INSERT INTO LastDoc (value) values(?)"), {path});
        tr.commit();
    }
    return recentDocs(people);
}

// --- TDocFiles ---

TDocFiles::TDocFiles(TModuleSQL& data, TMainState& state, IMessageService& messages, IDocWindow& window,
                     const TPartyReader& parties)
    : data_(data), state_(state), msg_(messages), win_(window), parties_(parties) {}

TDocFiles::~TDocFiles() {
    // The grid outlives these commands: its pending rows are read through them.
    if (pendingAfter_ > 0)
        win_.setPendingRows(nullptr);
    waitAutosave();
    if (running_) {
        // Its queued end-of-copy handler must not run after the state has gone.
        running_->disconnect();
        delete running_.data();
    }
}

QString TDocFiles::workingBasePath() const {
    return data_.FDConnectionSmeta.fileName();
}

QString TDocFiles::autosaveRoot() const {
    return state_.home().autosaveRoot();
}

QString TDocFiles::docBaseNameFor(const QString& path) const {
    const QFileInfo fi(path);
    return fi.absolutePath() + QLatin1Char('/') + fi.completeBaseName() + QStringLiteral(".xlsx");
}

bool TDocFiles::saveQuestion(const QString& text) {
    if (!win_.saveEnabled())
        return true;
    switch (msg_.ask(QStringLiteral("Данные изменялись"), text, Buttons::YesNoCancel)) {
    case Answer::Cancel:
        return false;
    case Answer::Yes:
        // The document is replaced only once it is safely on disk.
        return save();
    default:
        return true;
    }
}

bool TDocFiles::createDocument() {
    return createNew(false);
}

bool TDocFiles::createDraft() {
    return createNew(true);
}

bool TDocFiles::createNew(bool draft) {
    if (!saveQuestion(QStringLiteral("                 Сохранить файл?")))
        return false;
    state_.document().setDraft(draft);
    win_.setDraftIcons(draft);
    try {
        CreateNewDoc();
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
        return false;
    }
    return true;
}

void TDocFiles::CreateNewDoc() {
    waitAutosave();
    win_.resetForNewDocument();
    {
        // The number proposal for the current customer and object.
        const TDocParams p = win_.currentParams();
        if (!p[PZakaz].isEmpty() && !p[PObject].isEmpty())
            win_.setDocNumber(
                QString::number(GetLastNumDoc(data_.FDConnectionPeople.db(), p[PZakaz], p[PObject], p.kind()) + 1));
    }
    state_.document().clearFile();
    seen_ = {};

    data_.FDConnectionSmeta.close();
    fileutil::makeFolderWithin(QFileInfo(workingBasePath()).absolutePath(), fileutil::homeOf(workingBasePath()));
    makeWritable(workingBasePath());
    SqlDb& db = data_.FDConnectionSmeta.db();
    try {
        data_.createActionTables();
    } catch (const AppError&) {
        // The undo journal starts empty next time; a new document does not depend on it.
    }
    clearForNewDocument(db);
    win_.fillNewWorkingBase(db);

    // The scheme base belongs to the open document only.
    data_.FDConnectionShema.close();
    QFile::remove(data_.FDConnectionShema.fileName());

    data_.FDQueryKoefConnection = &data_.FDConnectionPeople;
    win_.setTabCaption(state_.document().isDraft() ? kNewDraft : kNewDoc);
    WriteSQLparams(false);
    win_.setSaveEnabled(false);
    state_.document().setLoading(false);
}

TWorkingDoc TDocFiles::collectForWrite(bool autosave) {
    TWorkingDoc doc = win_.collectDocument(autosave);
    applyTitleRows(doc.params, readTitleSettings(*settingsOf(state_)));
    doc.afilesTemplate = afilesTemplate(state_.home().dir(), doc.params.layout(), doc.params.kind());
    doc.afilesWithName = win_.tabCaption() != kNewDoc;
    doc.afilesName = saveDialogFileName;
    {
        SqlDb* cash = data_.FDConnectionCash.connected() ? &data_.FDConnectionCash.db() : nullptr;
        SqlDb* people = nullptr;
        try {
            people = &data_.FDConnectionPeople.db();
        } catch (const AppError&) {
        }
        doc.snapshots = lookupSnapshots(people, cash, parties_, doc.params[PZakaz], doc.params[PObject],
                                        doc.params[PPodryad]);
    }
    // A document never opened from a file takes the new-document coefficient set.
    if (!autosave && data_.FDQueryKoefConnection == &data_.FDConnectionPeople) {
        QVector<QStringList> koef;
        for (const QStringList& r : data_.FDConnectionPeople.db().rows(QStringLiteral(
                 "SELECT rows, checked, title, value, type, actionn, radio, CheckBox, SpinBox, ComboBox, "
                 "EditComment, CornerButton, comment, NumOrProc FROM Koef ORDER BY rowid")))
            koef << r;
        doc.koef = koef;
    }
    return doc;
}

void TDocFiles::WriteSQLparams(bool autosave) {
    // The journal lists files that are there: a save registers its file once it is written.
    writeDocument(autosave, !autosave && QFileInfo::exists(state_.document().fileName()));
}

void TDocFiles::writeDocument(bool autosave, bool journal) {
    waitAutosave();
    const TWorkingDoc doc = collectForWrite(autosave);
    SqlDb& working = data_.FDConnectionSmeta.db();
    writeWorkingBase(working, doc);

    if (journal && !state_.document().fileName().isEmpty() && doc.params.kind() == DocKind::Estimate) {
        TJournalInput j;
        j.docFileName = state_.document().fileName();
        j.isDraft = state_.document().isDraft();
        j.params = doc.params;
        if (writeJournalEntry(working, data_.FDConnectionMyDoc.db(), j))
            state_.document().markBasesChanged();
    }
}

QString TDocFiles::recoveryFolder() {
    return QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + QStringLiteral("/vort-8/recovery");
}

QString TDocFiles::writeRecoveryCopy(const QDateTime& now) {
    const TWorkingDoc doc = win_.collectDocument(true);
    const TDocParams& p = doc.params;
    const QString name = autosaveFileName(now, p.kindText(), p[PNumericSmetaWord], p[PNumericSmeta], p[PZakaz],
                                          p[PObject]);
    for (const QString& folder : {autosaveDir(autosaveRoot()), recoveryFolder()}) {
        const QString target = folder + QLatin1Char('/') + name;
        const QString tmp = vort::fileutil::tempPathFor(target);
        try {
            if (!QDir().mkpath(folder))
                continue;
            if (folder == recoveryFolder())
                QFile::setPermissions(folder, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            {
                SqlDb db;
                db.open(tmp);
                createWorkingTables(db);
                writeWorkingBase(db, doc);
            }
            vort::fileutil::commitAtomic(tmp, target);
            return target;
        } catch (const std::exception&) {
            QFile::remove(tmp);
            QFile::remove(tmp + QStringLiteral("-journal"));
        }
    }
    return {};
}

void TDocFiles::waitAutosave() {
    // A write of the working base never overlaps another, and a pending autosave never lands
    // after a newer write.
    if (running_)
        running_->wait();
}

bool TDocFiles::saveTo(const QString& path, bool replaceConfirmed) {
    // Another program's change to the file since it was read or written is not overwritten
    // unasked; a No keeps that file and the edits of the window.
    const auto changedOnDisk = [&] {
        if (replaceConfirmed || seen_.path.isEmpty() || seen_.path != path)
            return false;
        // A file removed since holds nothing to lose.
        const TSeenFile now = seenFile(path);
        return now.exists && now != seen_;
    };
    if (changedOnDisk() &&
        msg_.ask(QStringLiteral("Сохранение документа"), changedOnDiskQuestion(path), Buttons::YesNo) != Answer::Yes)
        return false;
    if (heldByAnotherProgram(path)) {
        msg_.error(heldMessage(path), QStringLiteral("Ошибка"));
        return false;
    }
    waitAutosave();
    win_.stopAutosaveTimer();
    win_.showPage0();
    state_.document().endAutosave();
    TSqlConnection* const koefBefore = data_.FDQueryKoefConnection;
    const bool pendingBefore = win_.saveEnabled();
    // The file's link to its journal entry as it was, for a save that does not happen.
    QVector<QStringList> linksBefore;
    bool linksRead = false;
    try {
        if (const QString why = docFileNameProblem(path); !why.isEmpty())
            throw AppError(why);
        // Renaming a file over the open working base would leave its connection on a deleted file.
        const QFileInfo target(path), working(workingBasePath());
        if (target.exists() && working.exists() && target.canonicalFilePath() == working.canonicalFilePath())
            throw AppError(QStringLiteral("Рабочая база программы не может быть файлом документа."));
        SqlDb& base = data_.FDConnectionSmeta.db();
        linksBefore = base.rows(QStringLiteral("SELECT iddoc, note FROM mydoc ORDER BY rowid"));
        linksRead = true;
        // The journal entry and the file's link to it count only once the file is in place.
        std::optional<SqlTransaction> journal;
        if (win_.currentParams().kind() == DocKind::Estimate)
            journal.emplace(data_.FDConnectionMyDoc.db());
        writeDocument(false, true);
        data_.FDQueryKoefConnection = &data_.FDConnectionSmeta;
        seen_ = saveBaseToFile(base, path);
        if (journal)
            journal->commit();
    } catch (const AppError& e) {
        // A document still without its file goes on editing the set for new documents.
        data_.FDQueryKoefConnection = koefBefore;
        if (linksRead) {
            try {
                SqlDb& base = data_.FDConnectionSmeta.db();
                SqlTransaction tr(base);
                base.exec(QStringLiteral("DELETE FROM mydoc"));
                for (const QStringList& r : std::as_const(linksBefore))
                    base.exec(QStringLiteral("INSERT INTO mydoc (iddoc, note) values(?, ?)"), {r.value(0), r.value(1)});
                tr.commit();
            } catch (const AppError&) {
                // The next save finds the file's entry by its name.
            }
        }
        // Changes stay pending (the save command remains available); a document without any is
        // still the one its file holds.
        msg_.error(QStringLiteral("Не удалось сохранить документ в файл \"%1\".\n%2").arg(path, e.message()),
                   QStringLiteral("Ошибка"));
        win_.setSaveEnabled(pendingBefore);
        return false;
    }
    try {
        // The number counts as issued once its document is on disk.
        const TDocParams p = win_.currentParams();
        recordDocNumber(data_.FDConnectionPeople.db(), p[PZakaz], p[PObject], p.kind(), p[PNumericSmeta]);
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
    }
    win_.setSaveEnabled(false);
    // The caption changed before the set was written: the views built then read the old set.
    if (koefBefore != data_.FDQueryKoefConnection)
        win_.koefSetMoved();
    win_.afterSave(path, win_.currentParams()[PZakaz]);
    return true;
}

bool TDocFiles::save() {
    if (state_.document().fileName().isEmpty())
        return saveAs();
    return saveTo(state_.document().fileName());
}

void TDocFiles::prepareFolders(TFolderInput& in) {
    const TDocParams p = win_.currentParams();
    in.kind = p.kind().value_or(DocKind::Estimate);
    in.numberWord = p[PNumericSmetaWord];
    in.number = p[PNumericSmeta];
    in.date = p.date();
    in.nameWork = p[PNameWork];
    in.customer = p[PZakaz];
    in.object = p[PObject];
    in.isDraft = state_.document().isDraft();
    in.documentsDir = state_.DocumentsDir;
}

QString TDocFiles::firstDialogFolder() const {
    // Before the dialogs have been used they start where the last session left the open
    // dialog, or in the documents folder, never in the program's working directory.
    return !state_.LastDir.isEmpty() ? state_.LastDir : state_.DocumentsDir;
}

TFolderResult TDocFiles::customerFolders() {
    TFolderInput in = win_.folderOptions();
    prepareFolders(in);
    SqlDb* people = nullptr;
    try {
        people = &data_.FDConnectionPeople.db();
    } catch (const AppError&) {
    }
    const TFolderResult r = SetDirectoryCustomerAndObject(in, people, parties_);
    if (r.captions)
        win_.setAddressCaptions(*r.captions);
    openDialogFolder = r.openFolder;
    state_.document().setBaseName(r.outputBase);
    return r;
}

bool TDocFiles::saveAs() {
    QString folder, name, title = state_.document().isDraft() ? QStringLiteral("Сохранить черновик")
                                                 : QStringLiteral("Сохранить документ");
    const QString oldBaseName = state_.document().baseName();
    if (state_.viewOptions().suggestsDocFolder()) {
        const TFolderResult r = customerFolders();
        folder = r.saveFolder;
        name = r.baseName;
        title = r.title;
    } else {
        folder = openDialogFolder;
    }
    if (folder.isEmpty())
        folder = firstDialogFolder();
    saveDialogFolder = folder;
    saveDialogFileName = name;
    QString path = win_.askSaveFileName(folder, name, title);
    if (path.isEmpty())
        return false;
    // The name as it will be written, before anything asks about it.
    path = withDocSuffix(path);
    if (const QString why = docFileNameProblem(path); !why.isEmpty()) {
        msg_.error(why, QStringLiteral("Ошибка"));
        return false;
    }
    const bool replacing = QFileInfo::exists(path);
    if (replacing && msg_.ask(title, replaceQuestion(path), Buttons::YesNo) != Answer::Yes)
        return false;

    const QString oldFile = state_.document().fileName(), oldCaption = win_.tabCaption();
    const QString oldSaveFolder = saveDialogFolder, oldOpenFolder = openDialogFolder;
    state_.document().setFile(path, docBaseNameFor(path));
    saveDialogFolder = openDialogFolder = QFileInfo(path).absolutePath();
    saveDialogFileName = path;
    win_.setTabCaption(QFileInfo(path).fileName());
    if (!saveTo(path, replacing)) {
        // The document stays what it was: under its old name, with its changes pending.
        state_.document().setFile(oldFile, oldBaseName);
        saveDialogFolder = oldSaveFolder;
        openDialogFolder = oldOpenFolder;
        saveDialogFileName = oldFile;
        win_.setTabCaption(oldCaption);
        return false;
    }
    LastDoc();
    return true;
}

QStringList TDocFiles::LastDoc() {
    try {
        const QStringList list = docfiles::LastDoc(data_.FDConnectionPeople.db(), state_.document().fileName());
        win_.recentListChanged(list);
        return list;
    } catch (const AppError&) {
        // The recent list is a convenience; a failure must not stop an open or a save.
        return {};
    }
}

bool TDocFiles::openDocument() {
    const QString filter = QStringLiteral("Файлы Ворт-Смета 6-8 (*.sme;*.sim)|*.sme;*.sim");
    if (!saveQuestion(QStringLiteral("Сохранить файл?")))
        return false;
    QString folder;
    const TDocParams p = win_.currentParams();
    if (openDialogFolder.contains(QStringLiteral("/Drafts")) || saveDialogFolder.contains(QStringLiteral("/Drafts"))) {
        folder = state_.DocumentsDir;
    } else if (p[PZakaz].isEmpty() || !state_.viewOptions().suggestsDocFolder()) {
        folder = saveDialogFolder;
    } else {
        const TFolderResult r = customerFolders();
        saveDialogFolder = r.saveFolder;
        folder = r.openFolder;
    }
    if (folder.isEmpty())
        folder = firstDialogFolder();
    const QString path = win_.askOpenFileName(folder, filter, QStringLiteral("Открыть документ"));
    if (path.isEmpty())
        return false;
    // Stored at exit as Path/LastDir: the next session's open dialog starts here.
    state_.LastDir = QFileInfo(path).absolutePath();
    // The older grid format (exact lower-case extension) cannot be read here; the open document
    // stays as it is.
    if (path.endsWith(QStringLiteral(".sme"))) {
        msg_.show(QStringLiteral("Ошибка"),
                  QStringLiteral("Файл повреждён или имеет неверный формат:\n") + QFileInfo(path).fileName(),
                  Icon::Error, Buttons::Ok);
        return false;
    }
    return OpenMyFile(path, false);
}

bool TDocFiles::openDraft() {
    const QString filter = QStringLiteral("Файлы Ворт-Смета 7-8 (*.sim)|*.sim");
    if (!saveQuestion(QStringLiteral("Сохранить файл?")))
        return false;
    const QString path =
        win_.askOpenFileName(state_.DocumentsDir + QStringLiteral("/Drafts"), filter, QStringLiteral("Открыть черновик"));
    if (path.isEmpty())
        return false;
    return OpenMyFile(path, true);
}

bool TDocFiles::openRecent(const QString& caption) {
    if (!saveQuestion(QStringLiteral("Сохранить файл?")))
        return false;
    // The menu may carry mnemonic marks; a path that really holds "&" is taken as it is.
    QString path = caption;
    if (!QFileInfo::exists(path))
        path.remove(QLatin1Char('&'));
    if (!QFileInfo::exists(path)) {
        msg_.warning(QStringLiteral("Файл не найден"), QStringLiteral("Сообщение"));
        return false;
    }
    return OpenMyFile(path, state_.document().isDraft());
}

bool TDocFiles::OpenMyFile(const QString& chosen, bool asDraft) { return OpenMyFile(chosen, asDraft, -1); }

bool TDocFiles::loadMoreRows(int count) {
    if (pendingAfter_ <= 0 || !win_.rowsPending()) {
        pendingAfter_ = 0;
        return false;
    }
    readPendingRows(count);
    return pendingAfter_ > 0;
}

void TDocFiles::readPendingRows(int limit) {
    if (pendingAfter_ <= 0)
        return;
    qint64 last = pendingAfter_;
    const QVector<QStringList> rows = readSmetaRowsAfter(data_.FDConnectionSmeta.db(), pendingAfter_, limit, last);
    if (!rows.isEmpty())
        win_.appendDocumentRows(rows);
    if (limit >= 0 && rows.size() == limit) {
        pendingAfter_ = last;
        return;
    }
    pendingAfter_ = 0;
    win_.setPendingRows(nullptr);
    win_.documentRowsComplete();
}

bool TDocFiles::OpenMyFile(const QString& chosen, bool asDraft, int firstRows) {
    // A typed name of a file that does not exist becomes a document file, with its extension.
    const QString path = QFileInfo::exists(chosen) ? chosen : withDocSuffix(chosen);
    const QFileInfo fi(path);
    if (!fi.exists()) {
        // A typed name of a file that does not exist: an empty document under that name.
        state_.document().setDraft(asDraft);
        win_.setDraftIcons(asDraft);
        try {
            CreateNewDoc();
        } catch (const AppError& e) {
            msg_.error(e.message(), e.caption());
            return false;
        }
        state_.document().setFile(path, docBaseNameFor(path));
        saveDialogFileName = path;
        saveDialogFolder = openDialogFolder = fi.absolutePath();
        seen_ = seenFile(path);
        win_.setTabCaption(fi.fileName());
        LastDoc();
        return true;
    }

    waitAutosave();
    fileutil::removeStaleTemps(path);
    // The file is checked as a copy before anything of the open document changes.
    QString checked;
    const TSeenFile seen = seenFile(path);
    try {
        checked = prepareDocumentCopy(path, workingBasePath());
    } catch (const AppError& e) {
        msg_.error(e.message(), QStringLiteral("Ошибка"));
        return false;
    }
    data_.FDConnectionSmeta.close();
    // A journal left beside the old working base must not be played back into the new one.
    for (const char* side : {"-journal", "-wal", "-shm"})
        QFile::remove(workingBasePath() + QLatin1String(side));
    try {
        fileutil::commitAtomic(checked, workingBasePath());
    } catch (const AppError& e) {
        QFile::remove(checked);
        msg_.error(e.message(), e.caption());
        return false;
    }

    state_.document().setDraft(asDraft);
    win_.setDraftIcons(asDraft);
    state_.document().setLoading(true);
    bool ok = true;
    try {
        win_.resetForNewDocument();
        // The rows a document still had to come went with it; a refused file above kept them.
        pendingAfter_ = 0;
        try {
            data_.createActionTables();
        } catch (const AppError&) {
        }
        data_.FDConnectionShema.close();
        QFile::remove(data_.FDConnectionShema.fileName());

        state_.document().setFile(path, docBaseNameFor(path));
        saveDialogFileName = path;
        saveDialogFolder = openDialogFolder = fi.absolutePath();
        seen_ = seen;
        data_.FDQueryKoefConnection = &data_.FDConnectionSmeta;

        const TReadDoc doc = readWorkingBase(data_.FDConnectionSmeta.db(), firstRows);
        if (doc.mydocNote == QLatin1String("doc"))
            state_.document().setDraft(false);
        else if (doc.mydocNote == QLatin1String("draft"))
            state_.document().setDraft(true);
        win_.setDraftIcons(state_.document().isDraft());
        if (!doc.shema.isEmpty())
            writeSchemaBase(data_.FDConnectionShema.fileName(), doc.shema);
        // The caption tells the views that a file is open: the coefficient panel and the
        // totals built while the document is applied must read its own set, not the set
        // for new documents.
        win_.setTabCaption(fi.fileName());
        win_.applyDocument(doc);
        if (doc.smetaMoreAfter > 0) {
            pendingAfter_ = doc.smetaMoreAfter;
            win_.setPendingRows([this] { readPendingRows(-1); });
        }
        // A document made before the KS act data existed gets its default rows now.
        SqlDb& working = data_.FDConnectionSmeta.db();
        if (working.scalar(QStringLiteral("SELECT count(*) FROM ks2")).toInt() == 0)
            win_.fillNewWorkingBase(working);
    } catch (const AppError& e) {
        msg_.error(e.message(), e.caption());
        ok = false;
    }
    // Final block: runs after a failure too.
    win_.showPage0();
    win_.setTabCaption(fi.fileName());
    win_.setSaveEnabled(false);
    state_.document().setLoading(false);
    LastDoc();
    return ok;
}

ThreadAutosave* TDocFiles::TimerAutosaveTimer(const QDateTime& now) {
    // Nothing is written while no change is pending, nor while another copy is still running.
    if (!win_.saveEnabled() || win_.currentPage() != 0 || !state_.document().beginAutosave())
        return nullptr;
    TWorkingDoc doc;
    try {
        doc = collectForWrite(true);
    } catch (const AppError& e) {
        state_.document().endAutosave();
        autosaveDone(false, e.message());
        return nullptr;
    }
    const TDocParams& p = doc.params;
    const QString target = autosaveDir(autosaveRoot()) + QLatin1Char('/') +
                           autosaveFileName(now, p.kindText(), p[PNumericSmetaWord], p[PNumericSmeta], p[PZakaz],
                                            p[PObject]);
    // The write and the copy run on the thread's own connection, so the window is not held up.
    auto* t = new ThreadAutosave(workingBasePath(), target);
    t->DirAutoSaveT = autosaveRoot();
    t->setDocument(std::move(doc));
    t->setStaleBefore(started_);
    running_ = t;
    QObject::connect(t, &QThread::finished, t, [this, t] {
        state_.document().endAutosave();
        autosaveDone(t->ok(), t->error());
        t->deleteLater();
    });
    t->start();
    return t;
}

void TDocFiles::autosaveDone(bool ok, const QString& error) {
    // A failing autosave is said once, not at every tick, until one succeeds again.
    if (ok) {
        autosaveFailed_ = false;
        return;
    }
    if (autosaveFailed_)
        return;
    autosaveFailed_ = true;
    msg_.error(QStringLiteral("Автосохранение документа не выполнено.\n%1").arg(error), QStringLiteral("Ошибка"));
}

ThreadDelAutosave* TDocFiles::TimerDelAutosaveTimer(int days, const QDate& today) {
    auto* t = new ThreadDelAutosave(autosaveRoot(), days, today);
    t->setStaleTemps(state_.DocumentsDir, started_);
    QObject::connect(t, &QThread::finished, t, &QObject::deleteLater);
    t->start();
    return t;
}

ThreadDelAutosave* TDocFiles::TimerDelAutosaveTimer() {
    int days = 3;
    try {
        days = int(settingsOf(state_)->get(setting::autosaveKeepDays));
    } catch (const AppError&) {
    }
    return TimerDelAutosaveTimer(days, QDate::currentDate());
}

} // namespace vort::docfiles
