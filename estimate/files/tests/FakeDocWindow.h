/*
 * Gives tests of the document commands a window without widgets and a ready environment around it.
 * TDocEnv builds the data module, state, messages and window over a home folder and hands them to
 * TDocFiles. A test fills win.doc, queues dialog answers, runs a command on files and then checks
 * what the window recorded. What a command applies becomes the document the next one collects, so
 * saves and openings can be chained.
 */
#pragma once
// A window stand-in for the document commands: holds the document as plain data and answers
// the file dialogs from queues.
#include "estimate/files/DocFiles.h"
#include "parties/PartyStore.h"
#include "estimate/DocGrid.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"

#include <QDir>

namespace docfiles_test {

using namespace vort::docfiles;

class TFakeDocWindow : public IDocWindow {
public:
    TWorkingDoc doc;
    TReadDoc applied;
    int applyCount = 0;
    int resets = 0;
    QString caption = QStringLiteral("Новый документ");
    QString captionAtApply;  // what the views saw while the document was applied
    bool saveOn = false;
    int page = 0;
    QStringList saveAnswers, openAnswers;  // empty: the dialog is cancelled
    bool answerProposed = false;           // with no answer queued: confirm the proposed name
    QString lastSaveFolder, lastSaveName, lastSaveTitle, lastOpenFolder, lastOpenTitle;
    QStringList recent, imported;
    TFolderInput options;

    TWorkingDoc collectDocument(bool) override { return doc; }
    // Keeps the whole reading in applied for the checks and copies the header and the estimate
    // rows into doc, so that a following collectDocument returns what was opened. doc.shema is not
    // taken over and stays as it was.
    void applyDocument(const TReadDoc& d) override {
        applied = d;
        captionAtApply = caption;
        ++applyCount;
        doc.params = d.params;
        doc.smeta = d.smeta;
    }
    // Starts an empty document that inherits five header fields and takes today's date; rows and
    // schemes go. The kept values are gathered in p first, since assigning a fresh TWorkingDoc
    // wipes doc.params.
    void resetForNewDocument() override {
        ++resets;
        TDocParams p;
        for (int keep : {PKind, PZakaz, PObject, PPodryad, PLayout})
            p[keep] = doc.params[keep];
        p[PDateEdit] = vort::numtext::shortDate(QDate::currentDate());
        doc = TWorkingDoc{};
        doc.params = p;
    }
    // The five ks2 rows have to exist, if only with empty values, because later writes update them
    // in place: an UPDATE that matches no row stores nothing and reports no error.
    void fillNewWorkingBase(vort::SqlDb& db) override {
        for (const char* n : {"ComboBoxZakaz", "ComboBoxObject", "ComboBoxPodryad", "EditSumSmet", "SummaWord"})
            db.exec(QStringLiteral("INSERT INTO ks2 (name, value) values (?, '')"), {QString::fromUtf8(n)});
    }
    void setDocNumber(const QString& n) override { doc.params[PNumericSmeta] = n; }
    QString tabCaption() const override { return caption; }
    void setTabCaption(const QString& c) override { caption = c; }
    bool saveEnabled() const override { return saveOn; }
    void setSaveEnabled(bool on) override { saveOn = on; }
    int currentPage() const override { return page; }
    void showPage0() override { page = 0; }
    QString askSaveFileName(const QString& folder, const QString& name, const QString& title) override {
        lastSaveFolder = folder;
        lastSaveName = name;
        lastSaveTitle = title;
        // A queued answer wins over answerProposed. takeFirst needs a non-empty list, so the empty
        // queue is settled here, with the proposed path or with the empty string of a cancelled
        // dialog.
        if (saveAnswers.isEmpty())
            return answerProposed ? folder + QLatin1Char('/') + name : QString();
        return saveAnswers.takeFirst();
    }
    QString askOpenFileName(const QString& folder, const QString&, const QString& title) override {
        lastOpenFolder = folder;
        lastOpenTitle = title;
        return openAnswers.isEmpty() ? QString() : openAnswers.takeFirst();
    }
    TFolderInput folderOptions() override { return options; }
    void recentListChanged(const QStringList& l) override { recent = l; }
    void importOldGridFile(const QString& p) override { imported << p; }
};

// A document with sections, quoting troubles and Cyrillic text; `marker` makes contents distinct.
inline TWorkingDoc sampleDocument(int rows = 6, const QString& marker = QStringLiteral("1")) {
    TWorkingDoc d;
    TDocParams& p = d.params;
    p[PDateEdit] = QStringLiteral("05.03.2024");
    p[PKind] = QStringLiteral("0");
    p[PNumericSmetaWord] = QStringLiteral("12");
    p[PNumericSmeta] = marker;
    p[PDocumentTotal] = QStringLiteral("12 345,67");
    p[PWorksTotal] = QStringLiteral("10 000,00");
    p[PMaterialsTotal] = QStringLiteral("2 345,67");
    p[PZakaz] = QStringLiteral("ООО \"Ромашка\"");
    p[PObject] = QStringLiteral("Дом д'Артаньяна");
    p[PPodryad] = QStringLiteral("ИП Петров");
    p[PNameWork] = QStringLiteral("Кухня/ванная: ремонт");
    // PEditValuta falls inside this range, so its own value has to be set after the loop.
    for (int i = PEditProveril; i <= PComboBoxZakazFooter; ++i)
        p[i] = QStringLiteral("доп %1 '\"").arg(i);
    p[PEditValuta] = QStringLiteral("0");
    p[PTotalLabel] = QStringLiteral("Сметная стоимость");
    p[PTabIndex] = QStringLiteral("0");
    p[PSummaWord] = QStringLiteral("Двенадцать тысяч триста сорок пять рублей 67 копеек");
    for (int r = 0; r < rows; ++r) {
        QStringList v;
        // The assignments below index into v, so each column must exist before them.
        for (int c = 0; c < SmetaColCount; ++c)
            v << QString();
        // Rows 0, 50, 100 and so on are section headings with an empty SIdwork; the default six
        // rows make one heading and five work rows. Row 3, for example, gets the code 1-3, the
        // quantity "3,5", the sum "1050,00" from 3 * 350, SIdRas 1003 and SIdwork 4.
        if (r % 50 == 0) {
            v[SSection] = QStringLiteral("br");
            v[SNameras] = QStringLiteral("Раздел %1 «Стены»").arg(r);
        } else {
            v[SNumpos] = QString::number(r);
            v[SEdras] = QStringLiteral("1-%1").arg(r);
            v[SNameras] = QStringLiteral("Штукатурка 'стен' \"под маяк\" %1 #%2").arg(marker).arg(r);
            v[SEdizm] = QStringLiteral("м2");
            v[SKolvo] = QStringLiteral("%1,5").arg(r);
            v[SPrice] = QStringLiteral("350,00");
            v[SSumma] = QStringLiteral("%1,00").arg(r * 350);
            v[SIdRas] = QString::number(1000 + r);
            v[SNamePrice] = QStringLiteral("resurs1");
            v[SKoefBrig] = QStringLiteral("1,2");
            v[SMachine] = QStringLiteral("10");
            v[SMat] = QStringLiteral("40");
            v[STotal] = QStringLiteral("400");
            v[SIdwork] = QString::number(r + 1);
        }
        d.smeta << v;
    }
    d.shema = QVector<QStringList>{
        {QStringLiteral("1"), QStringLiteral("Кухня"), QStringLiteral("1"), QStringLiteral("окно"), QStringLiteral("1,2"),
         QStringLiteral("1,5"), QStringLiteral("0,3"), QStringLiteral("1"), QStringLiteral("0")},
    };
    return d;
}

// Home folder with the data module, the shared state and the commands.
struct TDocEnv {
    QString home;
    TModuleSQL data;
    TMainState state;
    vort::ScriptedMessages msg;
    TFakeDocWindow win;
    // Constructed from data, state, msg and win, so it has to be declared after them; it is also
    // destroyed before them.
    TDocFiles files;

    explicit TDocEnv(const QString& homeDir)
        : home(homeDir), data(homeDir), files(data, state, msg, win, vort::parties::partyRows()) {
        QDir().mkpath(home + QStringLiteral("/Sp"));
        QDir().mkpath(home + QStringLiteral("/Documents"));
        state.setHome(home);
        state.DocumentsDir = home + QStringLiteral("/Documents");
        state.viewOptions().setSuggestDocFolder(false);
    }
    // An exception leaving a destructor would end the whole test program, so a failed close is
    // dropped.
    ~TDocEnv() {
        try {
            data.closeAll();
        } catch (...) {
        }
    }
};

} // namespace docfiles_test
