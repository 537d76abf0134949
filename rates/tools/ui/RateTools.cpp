/*
 * Adds import, recalculation, preview, print, PDF, Excel, note and search buttons to the rates
 * panel and carries out their commands. Each command takes the current tab and mode from the
 * panel's state, which decide the tables and the price column used. The output commands share one
 * path: exportData collects the rows, writeList fills a copy of the template, and the caller
 * opens, previews or prints the saved workbook. Import runs the other way, from a chosen file into
 * the local tables or the server list, and then reloads the panel. The tools object is a child of
 * the panel, and attachRateTools supplies the services it borrows.
 */
#include "rates/tools/ui/RateTools.h"
#include "platform/Failure.h"
#include "platform/AfterFirstPaint.h"
#include "platform/ui/FlowLayout.h"

#include "rates/tools/ui/Konverter_frame.h"
#include "rates/tools/RateNote.h"
#include "rates/tools/ui/RedPrimRas_frame.h"

#include "platform/ui/Dynamic_Form_f.h"
#include "workbook/ui/FCustomPreview_f.h"
#include "platform/ui/FindForm_f.h"
#include "platform/ui/Launchers.h"
#include "dbstore/MainState.h"
#include "dbstore/ModuleSQL_m.h"
#include "rates/ui/RatesPanel_frame.h"
#include "rates/ServerRates.h"

#include "platform/Errors.h"
#include "platform/NumText.h"
#include "platform/Services.h"
#include "platform/Sql.h"
#include "platform/RuntimeDir.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QHBoxLayout>
#include <QTableView>
#include <QToolButton>

namespace vort::rates::tools {

namespace {

// The button is created without a parent; the constructor places it in one of the panel's layouts
// afterwards.
QToolButton* tool(const QString& text, const QString& name, const QString& hint)
{
    auto* b = new QToolButton;
    b->setText(text);
    b->setObjectName(name);
    b->setToolTip(hint);
    b->setAutoRaise(true);
    return b;
}

// Removes the temporary workbook of a preview, print or PDF run on every way out.
struct TmpRemover {
    QString path;
    ~TmpRemover()
    {
        // An empty path means no temporary name was chosen yet. The existence test covers a run
        // that ended before the workbook was saved.
        if (!path.isEmpty() && QFile::exists(path))
            QFile::remove(path);
    }
};

// Qt keeps override cursors on a stack, so each set needs one restore, and the destructor gives it
// on return and on exceptions. Where the object is declared inside a try block, the cursor is back
// to normal before the catch block shows its message.
struct WaitCursor {
    WaitCursor() { QApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QApplication::restoreOverrideCursor(); }
};

QString messageOf(const std::exception& e)
{
    return vort::failureText(e);
}

// The search dialog's view of the rates grid (kept for the dialog's lifetime, which is the run's).
std::unique_ptr<vort::frames::TableViewFindGrid>& findGrid()
{
    // Null until the first search; ToolFindClick puts a new adapter here on each call.
    static std::unique_ptr<vort::frames::TableViewFindGrid> g;
    return g;
}

} // namespace

// preview_ is initialised from env_, so env_ has to stay declared before it in the class. The
// QPointer turns null if the preview is destroyed first, which is why its uses are guarded.
TRateTools::TRateTools(TRatesPanel& panel, TRateToolsEnv env)
    : QObject(&panel), panel_(panel), env_(std::move(env)), preview_(env_.preview)
{
    setObjectName(QStringLiteral("RateTools"));
    if (env_.state) {
        // The callback holds its own copy of the folder path and doesn't touch this object, so it
        // doesn't matter whether the tools still exist when it runs.
        vort::firstpaint::whenShown([home = env_.state->home().dir()] {
            try {
                installRatesTemplate(home);
            } catch (const std::exception&) {
                // The output commands name the missing template themselves.
            }
        });
    }
    ToolOpenRas = tool(QStringLiteral("Импорт"), QStringLiteral("ToolOpenRas"), QStringLiteral("Импорт расценок из файлов Excel"));
    ToolCalcRas = tool(QStringLiteral("Пересчёт"), QStringLiteral("ToolCalcRas"), QStringLiteral("Пересчёт расценок"));
    ToolPreView = tool(QStringLiteral("Просмотр"), QStringLiteral("ToolPreView"), QStringLiteral("Предварительный просмотр"));
    ToolPrintRas = tool(QStringLiteral("Печать"), QStringLiteral("ToolPrintRas"), QStringLiteral("Печать"));
    ToolPDF = tool(QStringLiteral("PDF"), QStringLiteral("ToolPDF"), QStringLiteral("Экспорт расценок в PDF"));
    ToolXlsRas = tool(QStringLiteral("Excel"), QStringLiteral("ToolXlsRas"), QStringLiteral("Экспорт расценок в Excel"));
    ToolEditPrimRas = tool(QStringLiteral("Примечание"), QStringLiteral("ToolEditPrimRas"),
                           QStringLiteral("Редактировать примечание к расценкам"));
    ToolFind = tool(QStringLiteral("Поиск"), QStringLiteral("ToolFind"), QStringLiteral("Поиск"));
    if (auto* lay = dynamic_cast<vort::ui::FlowLayout*>(panel_.listToolBar()->layout())) {
        // After the drop-down and the currency box, before the server tools.
        int at = 2;
        // The index grows with each insertion, so the six buttons take positions 2 to 7 in the
        // order listed.
        for (QToolButton* b : {ToolOpenRas, ToolCalcRas, ToolPreView, ToolPrintRas, ToolPDF, ToolXlsRas})
            lay->insertWidget(at++, b);
    }
    if (QHBoxLayout* tabs = panel_.tabBarLayout()) {
        tabs->addWidget(ToolEditPrimRas);
        tabs->addWidget(ToolFind);
    }
    connect(ToolOpenRas, &QToolButton::clicked, this, &TRateTools::ToolOpenRasClick);
    connect(ToolCalcRas, &QToolButton::clicked, this, &TRateTools::ToolCalcRasClick);
    connect(ToolPreView, &QToolButton::clicked, this, &TRateTools::ToolPreViewClick);
    connect(ToolPrintRas, &QToolButton::clicked, this, &TRateTools::ToolPrintRasClick);
    connect(ToolPDF, &QToolButton::clicked, this, &TRateTools::ToolPDFClick);
    connect(ToolXlsRas, &QToolButton::clicked, this, &TRateTools::ToolXlsRasClick);
    connect(ToolEditPrimRas, &QToolButton::clicked, this, &TRateTools::ToolEditPrimRasClick);
    connect(ToolFind, &QToolButton::clicked, this, &TRateTools::ToolFindClick);
    connect(&panel_, &TRatesPanel::toolsUpdated, this, &TRateTools::refreshTools);
    // Code 2 is the key for this action; PrintAndPdfRas passes the same number to setExcelCode
    // before it opens the preview, so the two must change together.
    if (preview_)
        preview_->setExcelAction(2, [this] { ToolXlsRasClick(); });
    // The signal connected above reports later changes; this call sets the state the button starts
    // with.
    refreshTools();
}

TRateTools::~TRateTools()
{
    // The registered action captures this object, so it is taken back before the object goes.
    if (preview_)
        preview_->setExcelAction(2, nullptr);
}

void TRateTools::refreshTools()
{
    const TRatesPanelState& st = panel_.state();
    // Recalculation is offered outside edit mode, for MyPrice in either brigade setting and for
    // Price2 without brigade mode. The Server and Material tabs leave it disabled.
    ToolCalcRas->setEnabled(!st.editMode &&
                            (st.tab == RatesTab::MyPrice || (st.tab == RatesTab::Price2 && !st.brigadeMode)));
}

QDate TRateTools::today() const
{
    // A supplied function replaces the system date both in the output file name and in the date
    // written to the sheet.
    return env_.today ? env_.today() : QDate::currentDate();
}

QString TRateTools::templatePath() const
{
    return QDir(env_.state->home().dir()).filePath(QStringLiteral("Sh/") + ratesTemplateFileName());
}

QString TRateTools::outputPath(const QString& ext) const
{
    // The name depends on the date alone, so two exports with the same date share one path.
    return QDir(env_.state->home().dir())
        .filePath(QStringLiteral("Sp/Расценки ") + numtext::shortDate(today()) + u'.' + ext);
}

QString TRateTools::listName() const
{
    // The wording goes into the import's replace question. The default branch serves the Server
    // tab there, since import leaves earlier on the Material tab.
    const TRatesPanelState& st = panel_.state();
    switch (st.tab) {
    case RatesTab::MyPrice:
        return QStringLiteral("Мои расценки");
    case RatesTab::Price2:
        return st.brigadeMode ? QStringLiteral("Расценки для бригады") : QStringLiteral("Расценки 2");
    default:
        return QStringLiteral("Расценки на сервере Ворт");
    }
}

bool TRateTools::exportData(RasExportData& data, bool& brigade)
{
    // data gets the rows and brigade tells writeList which layout option to set. False means
    // nothing to export: the Material tab, a server that isn't connected, or a list without rates.
    const TRatesPanelState& st = panel_.state();
    brigade = false;
    if (st.tab == RatesTab::Material)
        return false;
    if (st.tab == RatesTab::Server) {
        // The server tab writes the server list with its resources kept here.
        server::IServerRateList* srv = panel_.serverList();
        if (!srv || !srv->connected())
            return false;
        // The list is read with the all-rows filter, not the one set in the panel. A row with
        // neither number nor name is dropped, even if it has a price.
        for (const RateRow& r : srv->read(RasFilter::allRows(), false).rows)
            if (!r.number.isEmpty() || !r.name.isEmpty())
                data.rates.push_back({r.number, r.name, r.unit, r.price, r.rec});
        readResources(env_.price(), QStringLiteral("resurs_s"), data);
        return !data.rates.isEmpty();
    }
    // brigadeMode counts on the Price2 tab alone; elsewhere the flag may be set without changing
    // the export.
    brigade = st.brigadeMode && st.tab == RatesTab::Price2;
    const QString table = priceTableFor(st.tab, st.brigadeMode);
    // The panel may have no currency box, and then the currency kept in its state is used. A
    // brigade list takes its prices from the column link, whatever the currency.
    const int cur = panel_.currencyBox() ? panel_.currencyBox()->currentIndex() : st.currency;
    data = readLocalList(env_.price(), table, resTableOfPrice(table),
                         brigade ? QStringLiteral("link") : valutaColumnFor(cur));
    return !data.rates.isEmpty();
}

bool TRateTools::writeList(const QString& path)
{
    RasExportData data;
    bool brigade = false;
    // Checked before the template is opened, so an empty list creates no folder and no file.
    if (!exportData(data, brigade))
        return false;
    RasExportOptions o;
    o.brigade = brigade;
    o.date = today();
    try {
        o.note = readNote(env_.state->home().dir());
    } catch (const AppError&) {
        // An unreadable note leaves the note row empty.
    }
    // The template is loaded, filled in memory and saved under another path, so its own file stays
    // as it was. Failures here are thrown on to the calling command, which reports them.
    sheet::Workbook wb = sheet::Workbook::fromFile(templatePath());
    exportRasExcel(wb, data, o, *env_.msg);
    QDir().mkpath(QFileInfo(path).path());
    wb.save(path);
    return true;
}

void TRateTools::ToolXlsRasClick()
{
    const QString tpl = templatePath();
    // Tested first so that the user gets the name of the missing template instead of a general
    // export error. The preview's Excel button arrives here too.
    if (!QFileInfo::exists(tpl)) {
        env_.msg->message(QStringLiteral("Отсутствует шаблон ") + tpl);
        return;
    }
    const QString out = outputPath(QStringLiteral("xlsx"));
    try {
        WaitCursor wait;
        // False means the list had nothing to write; the command ends without opening a file or
        // changing the document's base name.
        if (!writeList(out))
            return;
    } catch (const std::exception& e) {
        env_.msg->error(messageOf(e), QStringLiteral("Экспорт расценок"));
        return;
    }
    env_.state->document().setBaseName(out);
    if (env_.shell)
        env_.shell->open(out);
}

// Preview, print and PDF share the steps up to the loaded preview, and act matters only after
// that. A missing template or preview ends the command before any file is written.
void TRateTools::PrintAndPdfRas(int act)
{
    const QString tpl = templatePath();
    if (!QFileInfo::exists(tpl)) {
        env_.msg->warning(QStringLiteral("Отсутствует шаблон ") + tpl, QStringLiteral("Предупреждение"));
        return;
    }
    if (!preview_)
        return;
    // Declared outside the try block so that the file is removed when the whole method ends, not
    // as soon as loading is finished.
    TmpRemover tmp;
    // The list's own file name titles the preview and names the PDF; the workbook shown is a copy
    // in the program's private folder, never beside the user's files.
    const QString path = outputPath(QStringLiteral("xlsx"));
    try {
        WaitCursor wait;
        // The path is stored before writeList runs, so a file left by a failed write is removed as
        // well. The random name keeps two runs from sharing a workbook.
        tmp.path = QDir(vort::runtimedir::subFolder(QStringLiteral("preview")))
                       .filePath(QString::number(QRandomGenerator::system()->generate64(), 36) + QStringLiteral(".xlsx"));
        if (!writeList(tmp.path))
            return;
        env_.state->document().setBaseName(path);
        // The preview holds the workbook once loaded; the file can go when this ends.
        preview_->LoadFile(tmp.path, path);
    } catch (const std::exception& e) {
        env_.msg->error(messageOf(e), QStringLiteral("Экспорт расценок"));
        return;
    }
    if (act == 0) {
        // Selects the Excel action registered in the constructor, so that button exports the rates
        // while this preview is open.
        preview_->setExcelCode(2);
        preview_->exec();
    } else if (act == 1) {
        preview_->ActionPrintExecute();
    } else {
        const QFileInfo fi(path);
        preview_->PdfSaveDialog.InitialDir = fi.path();
        // completeBaseName() cuts off just the last suffix, so dots inside the name survive:
        // "a.b.xlsx" gives "a.b.pdf", where baseName() would give "a". Any act other than 0 and 1
        // reaches this branch.
        preview_->PdfSaveDialog.FileName = fi.completeBaseName() + QStringLiteral(".pdf");
        preview_->ActionPdfExecute();
    }
}

// The order protects the current list: settle the target, ask if it holds rows, choose and read
// the file, and only then write. Cancelling, an unreadable file or a file without rates all leave
// before the tables are touched.
void TRateTools::ToolOpenRasClick()
{
    TRatesPanelState& st = panel_.state();
    if (st.tab == RatesTab::Material)
        return;
    enum class Mode { Local, Brigade, Server } mode = Mode::Local;
    QString table, resTable, valuta;
    const int cur = panel_.currencyBox() ? panel_.currencyBox()->currentIndex() : st.currency;
    server::IServerRateList* srv = panel_.serverList();
    // In server mode table and valuta stay empty, since the rates go to the server and just the
    // resource table is local. Every later use of srv depends on the connection test made here.
    if (st.tab == RatesTab::Server) {
        mode = Mode::Server;
        resTable = QStringLiteral("resurs_s");
        if (!srv || !srv->connected()) {
            env_.msg->warning(QStringLiteral("Нет подключения к серверу"));
            return;
        }
    } else {
        mode = st.tab == RatesTab::Price2 && st.brigadeMode ? Mode::Brigade : Mode::Local;
        table = priceTableFor(st.tab, st.brigadeMode);
        resTable = resTableOfPrice(table);
        // The target column is chosen as in exportData, so an exported list goes back into the
        // column it was read from while the tab, mode and currency stay the same.
        valuta = mode == Mode::Brigade ? QStringLiteral("link") : valutaColumnFor(cur);
    }
    const QString caption = QStringLiteral("Импорт расценок");
    QString name = listName();
    bool hasRows = false;
    try {
        if (resourceTableHasRows(env_.price(), resTable))
            name += QStringLiteral(" и ресурсы, привязанные к расценкам");
    } catch (const AppError&) {
        // Only the question's wording depends on it.
    }
    try {
        if (mode == Mode::Server)
            hasRows = !srv->read(RasFilter::allRows(), false).rows.isEmpty();
        else
            hasRows = env_.price().tableExists(table) &&
                      env_.price().scalar(QStringLiteral("SELECT 1 FROM ") + checkedPriceTable(table) +
                                          QStringLiteral(" LIMIT 1")).isValid();
    } catch (const AppError& e) {
        env_.msg->error(e.message(), caption);
        return;
    }
    // An empty target is filled without a question, as there is nothing to replace.
    if (hasRows && env_.msg->ask(caption, QStringLiteral("Заменить ") + name + u'?') != Answer::Yes)
        return;
    // Runs before the file is chosen, so it stays in effect even if the user then cancels the file
    // dialog.
    if (panel_.resurse())
        panel_.ToolResurseClick(false);
    const QString folder = QDir(env_.state->home().dir()).filePath(QStringLiteral("Sp"));
    const QString path = env_.chooseFile ? env_.chooseFile(folder)
                                         : QFileDialog::getOpenFileName(panel_.window(), QString(), folder,
                                                                        QStringLiteral("Файлы Excel (*.xls *.xlsx)"));
    if (path.isEmpty())
        return;
    env_.state->document().setBaseName(path);
    ImportedList list;
    BrigadeImport brigadeResult;
    {
        // The block limits the wait cursor to reading, writing and reloading; the warnings and the
        // closing message below it appear with the normal cursor.
        WaitCursor wait;
        try {
            list = readRasFile(path);
        } catch (const std::exception& e) {
            env_.msg->error(QStringLiteral("Не загружен файл ") + path + u'\n' + messageOf(e), QStringLiteral("Ошибка"));
            return;
        }
        if (list.rates.isEmpty()) {
            env_.msg->warning(QStringLiteral("В файле ") + path + QStringLiteral(" нет расценок"), caption);
            return;
        }
        try {
            switch (mode) {
            case Mode::Local:
                replaceLocalList(env_.price(), table, resTable, valuta, list);
                break;
            case Mode::Brigade:
                // Unlike the other two modes this one updates rates already in the list. File rows
                // that find no partner come back in unmatched and are reported below.
                brigadeResult = updateBrigadePrices(env_.price(), list);
                break;
            case Mode::Server: {
                QVector<RateRow> rows;
                rows.reserve(list.rates.size());
                for (const ImportedRate& r : list.rates) {
                    RateRow row;
                    row.number = r.code;
                    row.name = r.name;
                    row.unit = r.unit;
                    row.price = r.price;
                    row.rec = r.rec;
                    rows.push_back(std::move(row));
                }
                // The server list is swapped whole; its resources here go only after that worked.
                srv->write(rows, {});
                // If the write throws, control jumps to the catch block and the local resources
                // are kept along with the old server list.
                clearResources(env_.price(), resTable);
                break;
            }
            }
        } catch (const std::exception& e) {
            env_.msg->error(QStringLiteral("Ошибка в модуле \"ImportRasExcel\".\n") + messageOf(e), caption);
            return;
        }
        // Reached only after a successful import, since each failure above returns. The rebuild
        // flag and the filter are set before ReadSqlRAS() so that the reload already sees them.
        env_.state->document().markBasesChanged();
        st.RebuildRasTree = true;
        st.filter = RasFilter::allRows();
        panel_.ReadSqlRAS();
    }
    if (!list.unreadable.isEmpty()) {
        // A formula the file keeps no result of and that cannot be computed here: the price
        // stays empty rather than wrong, and the user is told which rows to fill.
        const int shown = 20;
        QString text = QStringLiteral("Цены этих строк файла не прочитаны (ошибка или формула, которую не удалось "
                                      "вычислить), они оставлены пустыми:\n") +
                       QStringList(list.unreadable.mid(0, shown)).join(u'\n');
        // With 25 unreadable rows the message lists 20 and adds that 5 more exist; with exactly 20
        // no such line is added.
        if (list.unreadable.size() > shown)
            text += QStringLiteral("\n… и ещё %1").arg(list.unreadable.size() - shown);
        env_.msg->warning(text, caption);
    }
    // Filled in brigade mode alone; in the other modes the result keeps its initial empty state
    // and this part is skipped.
    if (!brigadeResult.unmatched.isEmpty()) {
        // Rows of another list or of rates deleted since: their prices would land on the wrong rates.
        const int shown = 20;
        QString text = QStringLiteral("Цены этих строк файла не записаны: в списке нет их расценок\n") +
                       QStringList(brigadeResult.unmatched.mid(0, shown)).join(u'\n');
        if (brigadeResult.unmatched.size() > shown)
            text += QStringLiteral("\n… и ещё %1").arg(brigadeResult.unmatched.size() - shown);
        env_.msg->warning(text, caption);
    }
    env_.msg->message(QStringLiteral("Импорт завершён"));
}

void TRateTools::ToolCalcRasClick()
{
    const TRatesPanelState& st = panel_.state();
    // The method is public and can be called without the button, so it relies on the state
    // refreshTools last gave the button. That also means just two tabs are possible below, and the
    // two-way choice of name is enough.
    if (!ToolCalcRas->isEnabled())
        return;
    const QString tab = st.tab == RatesTab::MyPrice ? QStringLiteral("Мои расценки") : QStringLiteral("Расценки 2");
    const QString caption = QStringLiteral("Пересчитать \"") + tab + u'"';
    runLauncher(
        panel_.window(), QStringLiteral("ToolCalcRas"),
        [this, caption](TDynamic_Form* host) -> QWidget* {
            auto* f = new TKonverter(panel_, env_.price, *env_.msg, caption, host);
            // The form calls this after at least one row was written, so a cancelled or empty
            // conversion doesn't mark the bases as changed.
            f->basesChanged = [this] {
                if (env_.state)
                    env_.state->document().markBasesChanged();
            };
            // OK and Cancel both arrive as closeRequested, so the dialog result is Accepted either
            // way and can't tell whether a conversion took place.
            connect(f, &TKonverter::closeRequested, host, [host] { host->done(QDialog::Accepted); });
            return f;
        },
        *env_.msg, caption);
}

void TRateTools::ToolEditPrimRasClick()
{
    runLauncher(
        panel_.window(), QStringLiteral("ToolEditPrimRas"),
        [this](TDynamic_Form* host) -> QWidget* {
            auto* f = new TRedPrimRas(env_.state->home().dir(), *env_.msg, host);
            connect(f, &TRedPrimRas::closeRequested, host, [host] { host->done(QDialog::Accepted); });
            return f;
        },
        *env_.msg);
}

void TRateTools::ToolFindClick()
{
    TFindForm* ff = TFindForm::instance();
    if (!ff)
        return;
    auto& grid = findGrid();
    // The target below carries a bare pointer to the adapter, so the adapter has to outlive this
    // method; findGrid() owns it for that reason.
    grid = std::make_unique<vort::frames::TableViewFindGrid>(panel_.grid(), 0);
    vort::frames::TFindTarget t;
    t.grid = grid.get();
    // The column is worked out when the dialog asks for it, so it follows a later tab change: 0 on
    // the Material tab, 1 on the others.
    t.column = [this] { return panel_.state().tab == RatesTab::Material ? 0 : 1; };
    t.firstRowTool = [this] { panel_.ToolRasFirstRowClick(); };
    // Just above the splitter over the rates panel, centred by the grid's right edge.
    QWidget* win = panel_.window();
    const QPoint panelTop = panel_.mapTo(win, QPoint(0, 0));
    const QPoint gridLeft = panel_.grid()->mapTo(win, QPoint(0, 0));
    // With the grid starting at 200, 800 wide, and a dialog 400 wide, x is (200 + 800 - 400 + 12)
    // / 2 = 306. For y, a panel top at 500 and a dialog height of 150 give 390. Both are window
    // coordinates and are turned into screen coordinates before use.
    const int x = (gridLeft.x() + panel_.grid()->width() - ff->width() + 12) / 2;
    const int y = panelTop.y() - ff->height() + 40;
    const QPoint at = win->mapToGlobal(QPoint(x, y));
    ff->showFor(t, &at);
}

// The environment keeps pointers and a reference to the arguments, so module, state, msg and shell
// must outlive the tools. chooseFile and today stay unset, which selects the ordinary file dialog
// and the system date.
TRateTools* attachRateTools(TRatesPanel& panel, TModuleSQL& module, TMainState& state, IMessageService& msg,
                            IShellService& shell, vort::sheet::TFCustomPreview* preview)
{
    TRateToolsEnv env;
    // The connection is looked up through module at each call, so no database reference is held
    // between commands.
    env.price = [&module]() -> SqlDb& { return module.FDConnectionPrice.db(); };
    env.state = &state;
    env.msg = &msg;
    env.shell = &shell;
    env.preview = preview;
    // The panel owns the new object as its QObject parent; callers must not delete the returned
    // pointer while also keeping it in an owning pointer of their own.
    return new TRateTools(panel, std::move(env));
}

} // namespace vort::rates::tools
