// What the printed sheets show: wrapped names on paper, the materials coefficient block, values
// that are not numbers, the order of the materials and the dates.
#include "ExportPipeline.h"
#include "MainState.h"
#include "SheetPages.h"
#include "Templates.h"
#include "TestSupport.h"
#include "WriterFixture.h"

#include "Errors.h"
#include "NumText.h"
#include "Services.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QRectF>
#include <QRegularExpression>

#include <gtest/gtest.h>

using namespace vort;
using namespace vort::writers;

namespace {

struct Home {
    test::TempDir dir;
    TMainState state;
    ScriptedMessages msgs;
    RecordingShell shell;
    TExportContext ctx;

    Home()
    {
        installTemplates(dir.path());
        state.HomeDir = dir.path();
        state.DocBaseName = dir.file(QStringLiteral("Смета.xls"));
        ctx.homeDir = dir.path();
        ctx.state = &state;
        ctx.msgs = &msgs;
        ctx.shell = &shell;
        ctx.buildDocBaseName = [this] { return state.DocBaseName; };
    }
};

// Writes the PDF with the layer's exporter, as the preview's PDF job does.
struct PdfPreview : IPreviewTarget {
    QString pdf;
    vort::sheet::Workbook wb;
    void LoadFile(const QString& path) override { wb = vort::sheet::Workbook::fromFile(path); }
    void setExcelCode(int) override {}
    void showModal() override {}
    void print() override {}
    void exportPdf(const QString& folder, const QString& name) override
    {
        pdf = QDir(folder).filePath(name);
        vort::sheet::exportPdf(wb, true, pdf, [](int, int) { return true; });
    }
};

struct PdfWord {
    QString text;
    int page = 0;
    QRectF box;
};

// The words pdftotext finds, with their boxes.
QVector<PdfWord> pdfWords(const QString& pdf)
{
    QProcess p;
    p.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), pdf, QStringLiteral("-")});
    EXPECT_TRUE(p.waitForFinished(60000));
    const QString html = QString::fromUtf8(p.readAllStandardOutput());
    QVector<PdfWord> out;
    static const QRegularExpression re(QStringLiteral(
        "<page |<word xMin=\"([\\d.]+)\" yMin=\"([\\d.]+)\" xMax=\"([\\d.]+)\" yMax=\"([\\d.]+)\">([^<]*)</word>"));
    int page = 0;
    for (auto it = re.globalMatch(html); it.hasNext();) {
        const auto m = it.next();
        if (m.captured(0).startsWith(QStringLiteral("<page"))) {
            ++page;
            continue;
        }
        PdfWord w;
        w.page = page;
        w.box = QRectF(QPointF(m.captured(1).toDouble(), m.captured(2).toDouble()),
                       QPointF(m.captured(3).toDouble(), m.captured(4).toDouble()));
        w.text = m.captured(5);
        out << w;
    }
    return out;
}

bool overlap(const PdfWord& a, const PdfWord& b)
{
    if (a.page != b.page)
        return false;
    const QRectF i = a.box.intersected(b.box);
    return i.height() > 0.3 * std::min(a.box.height(), b.box.height()) && i.width() > 0.5;
}

const QStringList kLongNames{
    QStringLiteral("Кладка кирпича в полкирпича с расшивкой швов и армированием каждого четвёртого ряда"),
    QStringLiteral("Устройство цементно-песчаной стяжки пола толщиной пятьдесят миллиметров по маякам с армированием сеткой"),
    QStringLiteral("Оштукатуривание откосов оконных и дверных проёмов шириной до четырёхсот миллиметров гипсовой смесью"),
    QStringLiteral("Монтаж подвесного потолка из гипсокартона в один уровень на металлическом каркасе с утеплением"),
};

} // namespace

// A wrapped name is drawn inside the row the writer fitted to it: every word reaches the paper and
// no line runs into the row below, for every layout, also where the output narrows a column.
TEST(PrintedSheet, WrappedNamesKeepEveryLineInTheirRow)
{
    for (int layout = 0; layout < 4; ++layout) {
        SCOPED_TRACE(testing::Message() << "layout " << layout);
        Home home;
        TestDoc d(home.dir.path());
        d.setLayout(layout);
        d.section(QStringLiteral("1. Стены"));
        for (const QString& name : kLongNames)
            d.work(name, QStringLiteral("2"), QStringLiteral("100"));
        d.sectionTotal(QStringLiteral("1. Стены"));
        d.recompute();
        home.ctx.sources = [&d] { return d.sources(); };
        PdfPreview preview;
        PreviewAndExportPDF(home.ctx, d.grid, 2, preview);
        ASSERT_TRUE(QFile::exists(preview.pdf)) << home.msgs.lastText().toStdString();

        const QVector<PdfWord> words = pdfWords(preview.pdf);
        for (const QString& name : kLongNames) {
            for (const QString& word : name.split(u' ', Qt::SkipEmptyParts)) {
                bool found = false;
                for (const PdfWord& w : words)
                    if (w.text == word) {
                        found = true;
                        for (const PdfWord& other : words)
                            if (&other != &w)
                                EXPECT_FALSE(overlap(w, other))
                                    << "\"" << word.toStdString() << "\" runs into \"" << other.text.toStdString()
                                    << "\"";
                    }
                EXPECT_TRUE(found) << "missing \"" << word.toStdString() << "\" of " << name.toStdString();
            }
        }
    }
}
