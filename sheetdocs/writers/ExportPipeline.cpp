/*
 * Turns the open document into a filled workbook and passes it to the shell, the preview, the
 * printer or the PDF action. BeforeSmetaXLS checks the grid, has the working base rewritten and
 * leaves the template path and base name in the context; ExportExcel relies on that having run
 * first, while PreviewAndExportPDF runs it itself. Both then fill the template through
 * writeDocument, stop if the frame reports a failure, set the output's widths and save. Checks
 * throw AppError, which BeforeSmetaXLS turns into a message and a false result.
 */
#include "sheetdocs/writers/ExportPipeline.h"

#include "estimate/DocGrid.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/RuntimeDir.h"
#include "dbstore/OpenDocument.h"
#include "platform/NumText.h"
#include "estimate/Sections.h"
#include "workbook/SheetPages.h"
#include "platform/Services.h"
#include "sheetdocs/writers/Templates.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace vort::writers {

using namespace vort::sheet;

namespace {

// The pause lasts as long as the returned object, so callers must keep it in a named variable.
// Pauses overlap: PreviewAndExportPDF holds one while BeforeSmetaXLS takes another.
TOpenDocument::AutosavePause autosavePause(const TExportContext& ctx)
{
    return TOpenDocument::AutosavePause(ctx.document);
}

// Which section or sub-section lacks its end, or which end has no start, and the command that
// mends it; empty when the rows do not tell.
QString unpairedSection(const TDocGrid& g)
{
    // A name over 60 characters is cut to 59 plus the ellipsis, so the quoted text is 60 at most.
    const auto quoted = [](const QString& name) {
        const QString t = name.simplified();
        return u'«' + (t.size() > 60 ? t.left(59) + u'…' : t) + u'»';
    };
    const auto unclosed = [&](const QString& name) {
        return QStringLiteral(": %1 не закрыт. Поставьте курсор в последнюю строку раздела и нажмите "
                              "«Вставить окончание раздела».")
            .arg(quoted(name));
    };
    const auto extra = [&](const QString& name) {
        return QStringLiteral(": строка %1 закрывает раздел, который не начат. Удалите её.").arg(quoted(name));
    };
    // At most one section and one sub-section are open at a time; an empty string means none. The
    // walk stops at the first row that breaks this.
    QString open, openSub;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r) {
        const QString& name = g.cell(TDocGrid::ColName, r);
        if (name.contains(QStringLiteral("РАЗДЕЛ "))) {
            // The sub-section is named first because it is the inner one and has to be closed
            // before its section.
            if (!openSub.isEmpty() || !open.isEmpty())
                return unclosed(openSub.isEmpty() ? open : openSub);
            open = name;
        } else if (name.contains(QStringLiteral("Итого по разделу"))) {
            if (!openSub.isEmpty())
                return unclosed(openSub);
            if (open.isEmpty())
                return extra(name);
            // Reached only with a section open and no sub-section left in it.
            open.clear();
        } else if (name.contains(QStringLiteral("Итого по §"))) {
            // This branch must stay above the plain "§" test, which a sub-section total would
            // match as well and so be taken for a new start.
            if (openSub.isEmpty())
                return extra(name);
            openSub.clear();
        } else if (name.contains(QStringLiteral("§"))) {
            if (!openSub.isEmpty())
                return unclosed(openSub);
            openSub = name;
        }
    }
    if (!openSub.isEmpty() || !open.isEmpty())
        return unclosed(openSub.isEmpty() ? open : openSub);
    // Reached when the walk finds every pair in order although the counts differ. A row "РАЗДЕЛ 1
    // §2" does this: checkSectionPairs counts it as both a section and a sub-section, the walk
    // only as a section.
    return QStringLiteral(". Незакрытый раздел закрывает команда «Вставить окончание раздела».");
}

} // namespace

// Compares the number of starts and totals for sections and sub-sections separately; two "РАЗДЕЛ "
// rows with one "Итого по разделу" are refused. The slower search for the row to name in the
// message runs only once the counts differ.
void checkSectionPairs(const TDocGrid& g)
{
    int starts = 0, totals = 0, parStarts = 0, parTotals = 0;
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r) {
        const QString& name = g.cell(TDocGrid::ColName, r);
        if (name.contains(QStringLiteral("РАЗДЕЛ ")))
            ++starts;
        if (name.contains(QStringLiteral("Итого по разделу")))
            ++totals;
        const bool parTotal = name.contains(QStringLiteral("Итого по §"));
        // A sub-section total contains "§" too, so it is excluded here or it would count as a
        // start and a total at once.
        if (name.contains(QStringLiteral("§")) && !parTotal)
            ++parStarts;
        if (parTotal)
            ++parTotals;
    }
    if (starts != totals || parStarts != parTotals)
        throw AppError(QStringLiteral("Количество разделов/подразделов не соответствует количеству окончаний")
                           + unpairedSection(g),
                       QStringLiteral("Предупреждение"));
}

void checkNumberCells(const TDocGrid& g)
{
    static const int cols[] = {TDocGrid::ColQty,     TDocGrid::ColPrice, TDocGrid::ColSum,   TDocGrid::ColMachine,
                               TDocGrid::ColMat,     TDocGrid::ColWork,  TDocGrid::ColTotal, TDocGrid::ColItogo};
    for (int r = TDocGrid::FirstDataRow; r < g.rowCount(); ++r)
        for (int c : cols) {
            const QString& text = g.cell(c, r);
            // Blank cells pass. The test asks whether parsing gave a value, not what the value is,
            // so a cell with 0 passes too.
            if (text.trimmed().isEmpty() || numtext::parse(text))
                continue;
            // Built once, on the first bad cell, and kept for later calls: the captions come from
            // a fresh grid, not from the one being checked.
            static const TDocGrid heads = [] {
                TDocGrid h;
                vort::estimate::setHeaderTexts(h);
                return h;
            }();
            // The cost parts share one heading above their own.
            const QString caption = heads.cell(c, 1).isEmpty() ? heads.cell(c, 0) : heads.cell(c, 1);
            // Data starts at grid row 2, so grid row 2 is reported as row 1. The first bad cell
            // ends the check.
            throw AppError(QStringLiteral("Строка %1, столбец \"%2\": \"%3\" не является числом")
                               .arg(QString::number(r - 1), caption, text),
                           QStringLiteral("Ошибка"));
        }
}

QString templatePath(const QString& homeDir, DocLayout layout, const QString& kindText)
{
    QString name;
    // The kind's text is compared exactly and wins over the layout; any other text falls through
    // to the layout's template.
    if (kindText == QStringLiteral("АКТ КС-2"))
        name = QStringLiteral("Шаблон КС-2.xlsx");
    else if (kindText == QStringLiteral("АКТ КС-3"))
        name = QStringLiteral("Шаблон КС-3.xlsx");
    else
        name = templateFileName(layout);
    return QDir(homeDir).filePath(QStringLiteral("Sh/") + name);
}

QString capitalizeFirst(const QString& s)
{
    // The rest is lowered as well: "ЛОКАЛЬНЫЙ РАСЧЕТ" becomes "Локальный расчет". An empty string
    // stays empty.
    return s.left(1).toUpper() + s.mid(1).toLower();
}

QStringList layoutItems(const QString& editLocal)
{
    return {QStringLiteral("Ворт"), QStringLiteral("Коммерческое предложение"), capitalizeFirst(editLocal),
            QStringLiteral("Zadavaridazeduv")};
}

QString outputPath(const QString& docBaseName, const QString& ext)
{
    const QFileInfo fi(docBaseName);
    QString base = fi.completeBaseName();
    // Matters for a name ending in a dot: it has no suffix, yet completeBaseName would drop the
    // dot.
    if (fi.suffix().isEmpty())
        base = fi.fileName();
    const QString name = fileutil::cleanFileName(base) + QStringLiteral(".") + ext;
    const QString dir = fi.path();
    // QFileInfo gives "." as the path of a bare name; such a name is returned bare, without "./"
    // in front.
    return dir.isEmpty() || dir == QStringLiteral(".") ? name : QDir(dir).filePath(name);
}

QString kindBaseName(const QString& docBaseName, DocKind kind)
{
    if (!isKsAct(kind))
        return docBaseName;
    const QString own = kind == DocKind::Ks2 ? QStringLiteral("Акт КС-2") : QStringLiteral("Акт КС-3");
    const QFileInfo fi(docBaseName);
    QString name = fi.completeBaseName().isEmpty() ? fi.fileName() : fi.completeBaseName();
    const QString suffix = fi.suffix().isEmpty() ? QString() : QStringLiteral(".") + fi.suffix();
    // The names the document files take ("Смета №1 от ...", "Акт КС-2 №1 от ..."): the kind's word
    // is replaced, the number, date and name of works kept.
    static const QStringList kinds{QStringLiteral("Акт КС-2"), QStringLiteral("Акт КС-3"), QStringLiteral("Акт"),
                                   QStringLiteral("Смета")};
    bool replaced = false;
    for (const QString& k : kinds) {
        // The " №" must follow directly, so "Акт" does not match "Акт КС-2 №1" and the order of
        // the list does not matter. For KS-2, "Смета №1 от 5 мая" becomes "Акт КС-2 №1 от 5 мая",
        // while "Дом" gets the word put before it: "Акт КС-2 Дом".
        if (name.startsWith(k + QStringLiteral(" №"))) {
            name = own + name.mid(k.size());
            replaced = true;
            break;
        }
    }
    if (!replaced)
        name = own + QStringLiteral(" ") + name;
    const QString dir = fi.path();
    const QString file = name + suffix;
    return docBaseName.contains(QLatin1Char('/')) ? QDir(dir).filePath(file) : file;
}

// An empty list means that no fixed width is set. The same table feeds the writer and
// applyOutputWidths, so a width changed here reaches both.
QVector<QPair<int, int>> outputColumnWidths(DocKind kind, DocLayout layout, OutputKind out)
{
    if (out == OutputKind::Workbook) {
        if (layout == DocLayout::Standard && isEstimateOrAct(kind))
            return {{3, 107}, {9, 78}};
        if (kind == DocKind::Ks2)
            return {{32, 55}};
        return {};
    }
    if (isEstimateOrAct(kind)) {
        if (layout == DocLayout::Standard)
            return {{3, 127}, {9, 80}};
        if (layout == DocLayout::CommercialOffer)
            return {{1, 127}};
        if (layout == DocLayout::MaterialsInRows)
            return {{1, 270}};
        return {};
    }
    if (kind == DocKind::Ks2)
        return {{10, layout == DocLayout::MaterialsInRows ? 150 : 98}};
    if (kind == DocKind::Ks3 && out == OutputKind::Pdf)
        return {{18, 50}};
    return {};
}

void applyOutputWidths(Sheet& s, DocKind kind, DocLayout layout, OutputKind out)
{
    for (const auto& [col, px] : outputColumnWidths(kind, layout, out))
        s.setColumnWidthPx(col, px);
    // Totals of a large object are printed whole: the money columns hold up to 999 999 999,99.
    fitMoneyColumns(s, CellRange{0, 0, s.lastUsedCol(), s.lastUsedRow()});
    if (out == OutputKind::Workbook) {
        // The range reads first column, first row, last column, last row: columns 0 to 15 of rows
        // 0 to 5.
        if (layout == DocLayout::Standard && isEstimateOrAct(kind))
            s.setFontStyle(CellRange{0, 0, 15, 5}, FontStyle::None);
        return;
    }
    if (isEstimateOrAct(kind) && layout == DocLayout::Standard)
        s.setFontStyle(CellRange{0, 0, 9, 8}, FontStyle::None);
    else if (kind == DocKind::Ks3)
        s.setRightMarginCm(0.001);
}

// A failure inside the writer is left in the frame's failure text, so callers must look at it
// before they use the sheet.
std::unique_ptr<TFrameExcel> writeDocument(const QString& templateFile, const TExportSources& src,
                                           IMessageService& msgs, OutputKind out)
{
    auto frame = std::make_unique<TFrameExcel>(Workbook::fromFile(templateFile));
    // Set before the writer runs, since it fits rows to these widths. Pass applyOutputWidths the
    // same output kind afterwards, or the rows will have been fitted to other widths.
    for (const auto& [col, px] : outputColumnWidths(src.header.kind, src.header.layout, out))
        frame->finalWidthsPx.insert(col, px);
    if (!src.rows.isEmpty())
        frame->ExportExcel(src, msgs);
    return frame;
}

bool BeforeSmetaXLS(TExportContext& ctx, const TDocGrid& grid, DocLayout layout, const QString& kindText)
{
    // Both checks and the template test come before any change, so a refused document leaves the
    // page, the working base and the context as they were.
    try {
        checkSectionPairs(grid);
        checkNumberCells(grid);
    } catch (const AppError& e) {
        ctx.msgs->show(e.caption(), e.message(), Icon::Warning, Buttons::Ok);
        return false;
    }
    const QString path = templatePath(ctx.homeDir, layout, kindText);
    if (!QFileInfo::exists(path)) {
        ctx.msgs->show(QStringLiteral("Ошибка"), QStringLiteral("Отсутствует файл ") + path, Icon::Error,
                       Buttons::Ok);
        return false;
    }
    if (ctx.pageIndex > 1 && ctx.showFirstPage) {
        ctx.showFirstPage();
        ctx.pageIndex = 0;
    }
    {
        // No autosave copy reads the working base while the export writes it.
        const auto paused = autosavePause(ctx);
        if (ctx.writeWorkingBase)
            ctx.writeWorkingBase();
    }
    ctx.templatePath = path;
    // Silent mode keeps the document's present base name; the path above is already set because
    // the writer needs it in this mode too.
    if (ctx.silentPdf)
        return true;
    if (ctx.document) {
        // During loading the name follows the file being opened; otherwise it is built anew. The
        // output names are derived from it later, so this has to happen before them.
        if (ctx.document->isLoading()) {
            if (ctx.lastOpenedFile)
                ctx.document->setBaseName(ctx.lastOpenedFile());
        } else if (ctx.buildDocBaseName) {
            ctx.document->setBaseName(ctx.buildDocBaseName());
        }
    }
    return true;
}

TPreviewFile::TPreviewFile()
{
    // Only the name is chosen here; the file appears when the workbook is saved under it.
    const QString dir = vort::runtimedir::subFolder(QStringLiteral("preview"));
    // A name nobody else can have chosen: the folder is private, the name random.
    path_ = QDir(dir).filePath(QString::number(QRandomGenerator::system()->generate64(), 36) +
                               QStringLiteral(".xlsx"));
}

TPreviewFile::~TPreviewFile()
{
    // Harmless when saving never took place: removing a file that does not exist just returns
    // false.
    QFile::remove(path_);
}

QString replaceWorkbookQuestion(const QString& path)
{
    return QStringLiteral("Файл «%1» уже существует. Заменить его?").arg(QFileInfo(path).fileName());
}

bool mayWriteWorkbook(IMessageService* msgs, const QString& path, bool silent)
{
    // Without a message service there is nobody to ask, and the answer is yes.
    if (silent || !msgs || !QFileInfo::exists(path))
        return true;
    return msgs->ask(QStringLiteral("Экспорт в формат Excel"), replaceWorkbookQuestion(path)) == Answer::Yes;
}

QString ExportExcel(TExportContext& ctx, std::unique_ptr<TFrameExcel>* keep)
{
    const auto paused = autosavePause(ctx);
    const TExportSources src = ctx.sources ? ctx.sources() : TExportSources{};
    // Needs a document in the context; the kind comes from the sources read just above.
    const QString out = outputPath(kindBaseName(ctx.document->baseName(), src.header.kind), QStringLiteral("xlsx"));
    // Another document of the same number, date and name, or the user's own edits of this one:
    // not replaced without asking.
    if (!mayWriteWorkbook(ctx.msgs, out, ctx.silentPdf))
        return {};

    constexpr int steps = 3;
    const auto stage = [&ctx](int step, const QString& text) {
        if (ctx.progress)
            ctx.progress(step, steps, text);
    };
    // Reports the last stage from its destructor, so every exit below sends it, exceptions
    // included. It is declared after the question, so a refused replacement reports no stages. The
    // progress callback must not throw here: an exception leaving a destructor ends the program.
    struct Done {
        std::function<void(int, const QString&)> stage;
        ~Done() { stage(steps, QString()); }
    } done{stage};

    stage(0, QStringLiteral("Заполнение документа…"));
    auto frame = writeDocument(ctx.templatePath, src, *ctx.msgs);
    // The writer reported its failure: a half-filled sheet is not handed out as the document.
    if (!frame->failure.isEmpty())
        return {};
    applyOutputWidths(frame->XSS.sheet(0), src.header.kind, src.header.layout, OutputKind::Workbook);
    stage(1, QStringLiteral("Запись файла…"));
    frame->XSS.save(out);
    if (!ctx.silentPdf && ctx.shell) {
        stage(2, QStringLiteral("Открытие файла…"));
        ctx.shell->open(out);
    }
    // On the early returns the caller's earlier frame is left untouched.
    if (keep)
        *keep = std::move(frame);
    return out;
}

void PreviewAndExportPDF(TExportContext& ctx, const TDocGrid& grid, int action, IPreviewTarget& preview)
{
    // The preview is modal: the autosave timer ticks under it.
    const auto paused = autosavePause(ctx);
    // Read only for the layout and kind text that pick the template; the rows to print are read
    // after the working base has been rewritten.
    const TExportSources probe = ctx.sources ? ctx.sources() : TExportSources{};
    if (!BeforeSmetaXLS(ctx, grid, probe.header.layout, probe.header.kindText))
        return;
    // The document was just written into the working base: read it again as the writer sees it.
    const TExportSources src = ctx.sources ? ctx.sources() : probe;
    const OutputKind out = action == 0 ? OutputKind::Preview : action == 1 ? OutputKind::Print : OutputKind::Pdf;
    auto frame = writeDocument(ctx.templatePath, src, *ctx.msgs, out);
    if (!frame->failure.isEmpty())
        return;
    applyOutputWidths(frame->XSS.sheet(0), src.header.kind, src.header.layout, out);
    // An act's files are named for their own kind, so that they never replace the estimate's.
    const QString base = kindBaseName(ctx.document->baseName(), src.header.kind);
    // Lives to the end of the function, so the file outlasts the preview calls below and is
    // removed even if one of them throws.
    const TPreviewFile tmp;
    frame->XSS.save(tmp.path());
    preview.LoadFile(tmp.path(), outputPath(base, QStringLiteral("xlsx")));
    if (action == 2) {
        const QString folder = QFileInfo(base).path();
        const QString name = ctx.silentPdf ? QString() : QFileInfo(outputPath(base, QStringLiteral("pdf"))).fileName();
        preview.exportPdf(folder, name);
    } else if (action == 0) {
        preview.setExcelCode(1);
        preview.showModal();
    } else {
        preview.print();
    }
}

} // namespace vort::writers
