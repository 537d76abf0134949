/*
 * Checks the rich text readers, writers, token replacement and link rule on small documents built
 * in memory. The round-trip tests write a document, read the bytes into a fresh one and compare
 * the two, either through the extracted model or through Qt's own document calls. One shared
 * sample supplies paragraphs with different alignments, indents, run formats and a link. Another
 * test passes written files to external programs, which must be installed for it to succeed.
 */
#include "platform/richtext/RichText.h"
#include "platform/richtext/RichModel.h"
#include "platform/tests/TestSupport.h"
#include "platform/Errors.h"
#include "platform/FileUtil.h"

#include <QBuffer>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextTable>
#include <QImage>
#include <QTextImageFormat>
#include <QUrl>

#include <gtest/gtest.h>

using namespace vort::richtext;
namespace m = vort::richtext::model;

namespace {

// Paragraphs: text, alignment, indent; runs with bold/italic/underline/size.
QTextDocument* sample(QObject* parent) {
    // The parent owns the document, so a test keeps a QObject on its stack and never deletes the
    // sample itself.
    auto* d = new QTextDocument(parent);
    QTextCursor c(d);
    QTextBlockFormat centre;
    centre.setAlignment(Qt::AlignHCenter);
    // A new QTextDocument already holds one empty block. Formatting that block, instead of
    // inserting one, keeps an empty paragraph from appearing above the heading.
    c.setBlockFormat(centre);
    QTextCharFormat bold;
    bold.setFontWeight(QFont::Bold);
    bold.setFontPointSize(14);
    c.insertText(QStringLiteral("ДОГОВОР ПОДРЯДА № 7"), bold);
    // insertBlock() without a format copies the current one, so this paragraph starts centred
    // until setBlockFormat replaces its alignment below.
    c.insertBlock();
    QTextBlockFormat ind;
    ind.setLeftMargin(40);
    ind.setAlignment(Qt::AlignJustify);
    c.setBlockFormat(ind);
    // The explicit empty format stops the heading's bold 14 pt from carrying over into this run.
    c.insertText(QStringLiteral("Заказчик «Иванов» и "), QTextCharFormat());
    QTextCharFormat it;
    it.setFontItalic(true);
    c.insertText(QStringLiteral("курсив"), it);
    QTextCharFormat ul;
    ul.setFontUnderline(true);
    ul.setForeground(QColor(200, 0, 0));
    c.insertText(QStringLiteral(" подчёркнутый ✓ €"), ul);  // ✓ is outside cp1251
    // An explicit default format drops the 40 margin and the justification, so the three
    // paragraphs differ in layout.
    c.insertBlock(QTextBlockFormat());
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/a?b=1"));
    c.insertText(QStringLiteral("ссылка"), link);
    return d;
}

// One paragraph in a form that can be compared. Colour and links are not part of it, so the
// round-trip test checks them separately.
struct Flat {
    QString text;
    Qt::Alignment align;
    int left;
    // Each tuple holds text, bold, italic, underline and size, in that order; the failure message
    // below picks them out by index.
    QList<std::tuple<QString, bool, bool, bool, double>> runs;
    bool operator==(const Flat&) const = default;
};

// Goes through the extracted model, so both sides of a comparison are normalised in the same way.
// Only the paragraph of a block is read; the contents of table rows do not appear in the result.
QList<Flat> flatten(const QTextDocument& d) {
    QList<Flat> out;
    const m::Doc md = m::extract(d);
    for (const m::Block& b : md.blocks) {
        Flat f{QString(), b.para.fmt.align, b.para.fmt.left, {}};
        for (const m::Run& r : b.para.runs) {
            f.text += r.text;
            // A run without a size of its own takes the document default. With a default of 11, a
            // run of size 0 counts as 11 and equals one that states 11, so a format may write the
            // size out without failing the comparison.
            f.runs.push_back({r.text, r.fmt.bold, r.fmt.italic, r.fmt.underline,
                              r.fmt.size > 0 ? r.fmt.size : md.defaultSize});
        }
        out << f;
    }
    return out;
}

// Returns the target of the first linked fragment in document order, or an empty string when there
// is none.
QString linkOf(const QTextDocument& d) {
    for (QTextBlock b = d.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it)
            if (it.fragment().charFormat().isAnchor())
                return it.fragment().charFormat().anchorHref();
    return {};
}

} // namespace

// Both formats give back text, paragraph and character formats, the link and a character that
// the RTF code page cannot hold.
TEST(RichText, RoundTripsKeepTextAndFormats) {
    QObject owner;
    QTextDocument* src = sample(&owner);
    for (const char* name : {"rtf", "docx"}) {
        SCOPED_TRACE(name);
        const QByteArray bytes = QByteArray(name) == "rtf" ? writeRtf(*src) : writeDocx(*src);
        QTextDocument back;
        if (QByteArray(name) == "rtf")
            readRtf(bytes, back);
        else
            readDocx(bytes, back);
        const auto fb = flatten(back), fs = flatten(*src);
        // The loop indexes both lists with the same number, so unequal lengths must end the test
        // here.
        ASSERT_EQ(fb.size(), fs.size());
        for (int i = 0; i < fb.size(); ++i) {
            // Compared as std::string so that a failure prints readable text.
            EXPECT_EQ(fb[i].text.toStdString(), fs[i].text.toStdString());
            EXPECT_EQ(fb[i].align, fs[i].align) << i;
            EXPECT_EQ(fb[i].left, fs[i].left) << i;
            // Beyond guarding the index, this catches a writer or reader that splits one run in
            // two or merges neighbours.
            ASSERT_EQ(fb[i].runs.size(), fs[i].runs.size()) << i;
            for (int k = 0; k < fb[i].runs.size(); ++k)
                EXPECT_TRUE(fb[i].runs[k] == fs[i].runs[k]) << i << " " << k << " " << std::get<0>(fb[i].runs[k]).toStdString()
                    << std::get<1>(fb[i].runs[k]) << std::get<2>(fb[i].runs[k]) << std::get<3>(fb[i].runs[k]) << " " << std::get<4>(fb[i].runs[k])
                    << " vs " << std::get<4>(fs[i].runs[k]);
        }
        EXPECT_EQ(linkOf(back), QStringLiteral("https://example.org/a?b=1"));
        QTextCursor c(&back);
        // charFormat() describes the character before the cursor. The word starts at index 27 of
        // the second paragraph, so the cursor goes to 29 and the format reported is that of the
        // word's second letter, inside the red run.
        c.setPosition(back.findBlockByNumber(1).position() + back.findBlockByNumber(1).text().indexOf(QStringLiteral("подчёркнутый")) + 2);
        EXPECT_EQ(c.charFormat().foreground().color(), QColor(200, 0, 0)) << "colour kept only on its run";
    }
    EXPECT_TRUE(writeRtf(*src).contains("\\u10003?")) << "✓ is written as \\uN";
}

TEST(RichText, RtfReadsCodePageUnicodeAndTables) {
    // The four raw bytes after \bin4 are braces, so they must be skipped by count or the group
    // nesting breaks. The nested groups in the font table must not leak into the name Arial. Font
    // 0 is Cyrillic and font 1 Western, so the byte escapes have to be decoded by the font in
    // force.
    const QByteArray rtf =
        "{\\rtf1\\ansi\\ansicpg1251\\deff0{\\fonttbl{\\f0\\fcharset204{\\*\\panose 020b0604020202020204}Arial"
        "{\\*\\falt Helvetica};}{\\f1\\fcharset0 Courier;}}{\\*\\blob \\bin4 }}{{}"
        "{\\colortbl;\\red255\\green0\\blue0;}"
        "{\\*\\generator Foo;}{\\info{\\title skip me}}"
        "\\pard\\qc\\li720 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2 {\\b\\cf1 \\u1046\\'3f} {\\f1 \\'e9}\\par"
        "\\trowd\\cellx1000\\cellx2000\\pard\\intbl A\\cell B\\par C\\cell\\row\\pard After\\par}";
    QTextDocument d;
    readRtf(rtf, d);
    EXPECT_EQ(d.begin().text(), QStringLiteral("Привет Ж é")) << "cp1251, \\uN with its fallback skipped, cp1252 font";
    EXPECT_EQ(d.begin().blockFormat().alignment() & Qt::AlignHorizontal_Mask, Qt::AlignHCenter);
    // 720 twips are 36 points, which make 48 pixels at 96 dpi.
    EXPECT_DOUBLE_EQ(d.begin().blockFormat().leftMargin(), 48.0);
    EXPECT_EQ(d.defaultFont().family(), QStringLiteral("Arial"));
    const m::Doc md = m::extract(d);
    // Counted because the checks inside the loop would all pass unseen if the reader had lost the
    // table.
    int tables = 0;
    for (const m::Block& b : md.blocks)
        if (b.isTable) {
            ++tables;
            ASSERT_EQ(b.rows.size(), 1);
            ASSERT_EQ(b.rows[0].cells.size(), 2);
            // A \par inside a cell ends a paragraph and not the cell, so the second cell holds
            // two.
            EXPECT_EQ(b.rows[0].cells[1].paras.size(), 2) << "B and C";
        }
    EXPECT_EQ(tables, 1);
    EXPECT_TRUE(d.toPlainText().contains(QStringLiteral("After")));
    // The text of the \info group is metadata and must stay out of the body.
    EXPECT_FALSE(d.toPlainText().contains(QStringLiteral("skip me")));
}

TEST(RichText, ReadersRefuseWhatIsNotTheirs) {
    QTextDocument d;
    // Without the RTF header the input is refused, not taken as plain text.
    EXPECT_THROW(readRtf("hello", d), vort::AppError);
    // A ZIP signature alone is not enough; what follows it has to be a readable archive.
    EXPECT_THROW(readDocx("PK\x03\x04garbage", d), vort::AppError);
    EXPECT_THROW(readDocx(QByteArray(), d), vort::AppError);
    vort::test::TempDir dir;
    const QString doc = dir.file(QStringLiteral("old.doc"));
    // These eight bytes are the signature of the container used by the old binary .doc. The length
    // is passed explicitly, and the zeros make the file longer than its signature.
    vort::fileutil::writeAtomic(doc, QByteArray("\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1", 8) + QByteArray(512, '\0'));
    EXPECT_THROW(loadFile(doc, d), vort::AppError);
}

// The program's own form keeps what Qt's document holds, pictures that live only in memory too;
// a truncated or foreign file is refused and leaves the document as it was.
TEST(RichText, NativeFormKeepsFormatsTablesAndPicturesInMemory) {
    QTextDocument d;
    QTextCursor c(&d);
    QTextCharFormat quote;
    quote.setForeground(QColor(0, 0, 0x80));
    quote.setFontItalic(true);
    c.insertText(QStringLiteral("Цитата € "), quote);
    QTextCharFormat link;
    link.setAnchor(true);
    link.setAnchorHref(QStringLiteral("https://example.org/"));
    c.insertText(QStringLiteral("ссылка"), link);
    QImage img(7, 3, QImage::Format_RGB32);
    img.fill(Qt::red);
    // The picture exists only as a resource of this document, with no file behind the name.
    // Finding it after the read therefore proves that the saved bytes carried its pixels.
    d.addResource(QTextDocument::ImageResource, QUrl(QStringLiteral("vortimg:1")), img);
    QTextImageFormat pic;
    // The image format holds just this name; Qt looks the pixels up among the resources, so it
    // must equal the URL above.
    pic.setName(QStringLiteral("vortimg:1"));
    c.insertBlock();
    c.insertImage(pic);
    QTextTable* t = c.insertTable(1, 2);
    t->cellAt(0, 1).firstCursorPosition().insertText(QStringLiteral("ячейка"));

    const QByteArray saved = writeNative(d);
    QTextDocument back;
    readNative(saved, back);
    EXPECT_EQ(back.toPlainText(), d.toPlainText());
    // A missing resource gives a null image here, which the next check stops before a pixel is
    // read.
    const QImage again = qvariant_cast<QImage>(back.resource(QTextDocument::ImageResource, QUrl(QStringLiteral("vortimg:1"))));
    ASSERT_FALSE(again.isNull());
    EXPECT_EQ(again.size(), img.size());
    EXPECT_EQ(again.pixel(0, 0), img.pixel(0, 0));
    // The first fragment of the first block is the quotation, inserted before the link.
    const QTextCharFormat first = back.begin().begin().fragment().charFormat();
    EXPECT_TRUE(first.fontItalic());
    EXPECT_EQ(first.foreground().color(), QColor(0, 0, 0x80));
    EXPECT_TRUE(back.toHtml().contains(QStringLiteral("https://example.org/")));
    EXPECT_TRUE(back.toHtml().contains(QStringLiteral("<table")));

    // Three refusals: a native file cut in half, an RTF file and no bytes at all.
    for (const QByteArray& broken : {saved.left(saved.size() / 2), QByteArray("{\\rtf1 text}"), QByteArray()}) {
        QTextDocument keep;
        // The text is set before the call, so finding it afterwards shows that a failed read did
        // not clear or partly fill the document.
        keep.setPlainText(QStringLiteral("как было"));
        EXPECT_THROW(readNative(broken, keep), vort::AppError);
        EXPECT_EQ(keep.toPlainText(), QStringLiteral("как было"));
    }
}

// Plain text: Windows-1251 unless a BOM says UTF-8; written with a BOM so that it reads back.
TEST(RichText, PlainTextFollowsTheBomRule) {
    QTextDocument d;
    // cf f0 e8 are При in Windows-1251, and the CR LF pair must become one line break, not two.
    readText(QByteArray("\xcf\xf0\xe8\r\n\xe2\xe5\xf2"), d);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("При\nвет"));
    // The check mark has no Windows-1251 code, so it survives only if the BOM switches the
    // decoding. The document is used again, so an exact match also shows that reading replaces the
    // old content.
    readText(QByteArray("\xEF\xBB\xBF") + QStringLiteral("Ж✓").toUtf8(), d);
    EXPECT_EQ(d.toPlainText(), QStringLiteral("Ж✓"));
    QTextDocument back;
    readText(writeText(d), back);
    EXPECT_EQ(back.toPlainText(), QStringLiteral("Ж✓"));
}

// The file's format follows its extension, so that a template saved as ".rtf" or ".txt" loads again.
TEST(RichText, SaveFileWritesTheFormatOfTheExtension) {
    QObject owner;
    QTextDocument* src = sample(&owner);
    vort::test::TempDir dir;
    struct Case {
        const char* name;
        // What sniff should report from the bytes. Plain text carries no signature, hence Unknown.
        Format content;
    } cases[] = {{"a.rtf", Format::Rtf}, {"a.docx", Format::Docx}, {"a.txt", Format::Unknown}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString p = dir.file(QString::fromLatin1(c.name));
        saveFile(*src, p);
        // sniff gets the content without the name, so a DOCX written under an .rtf name would fail
        // here.
        EXPECT_EQ(sniff(vort::fileutil::readAll(p)), c.content);
        QTextDocument back;
        loadFile(p, back);
        // Only the text is compared, as it is the one thing that all three formats keep.
        EXPECT_EQ(back.toPlainText().toStdString(), src->toPlainText().toStdString());
    }
}

TEST(RichText, TokensAreReplacedInOnePassAcrossRuns) {
    QTextDocument d;
    QTextCursor c(&d);
    // The second token is in capitals, so matching has to ignore case.
    c.insertText(QStringLiteral("Заказчик: [заказчик], ещё [ЗАКАЗЧИК]; "));
    QTextCharFormat b;
    b.setFontWeight(QFont::Bold);
    // This token is split between a bold and a plain run, so a search within single runs would
    // miss it.
    c.insertText(QStringLiteral("[зака"), b);
    c.insertText(QStringLiteral("зчик] [дата окончания] [сумма прописью]"), QTextCharFormat());
    // The first value contains the second token. It must stay as inserted, because replaced text
    // is not searched again.
    const int n = replaceTokens(d, {{QStringLiteral("[заказчик]"), QStringLiteral("ООО [сумма прописью]")},
                                    {QStringLiteral("[сумма прописью]"), QStringLiteral("сто\nрублей")}});
    // Three hits for the customer token, counting the one in capitals and the split one, plus one
    // for the sum. The date token has no entry and stays in place.
    EXPECT_EQ(n, 4);
    EXPECT_EQ(d.toPlainText().toStdString(),
              QStringLiteral("Заказчик: ООО [сумма прописью], ещё ООО [сумма прописью]; ООО [сумма прописью] "
                             "[дата окончания] сто\nрублей").toStdString());
    // toPlainText() gives a newline for a line break and for a paragraph end alike, so only the
    // block count tells them apart.
    EXPECT_EQ(d.blockCount(), 1) << "a value's line break stays inside its paragraph";
    // The split token takes the format of its first character (bold).
    QTextCursor at(&d);
    // Adding 3 passes the semicolon, the space and the first letter of the value, so charFormat()
    // reports that letter.
    at.setPosition(d.toPlainText().indexOf(QStringLiteral("; ООО")) + 3);
    EXPECT_EQ(at.charFormat().fontWeight(), QFont::Bold);

    // replaceFirst ignores case too, and its result tells whether anything was found.
    EXPECT_TRUE(replaceFirst(d, QStringLiteral("[ДАТА окончания]"), QStringLiteral("01.02.2025")));
    EXPECT_FALSE(d.toPlainText().contains(QStringLiteral("[дата")));
    EXPECT_FALSE(replaceFirst(d, QStringLiteral("№"), QStringLiteral("№ 1")));
}

// Web and mail schemes pass; local files, scripts and network shares do not. A drive path has a
// colon after its first letter and so resembles a scheme, yet it must be refused as well.
TEST(RichText, OnlyWebAndMailLinksAreSafe) {
    struct Case {
        const char* href;
        bool safe;
    } cases[] = {{"https://example.org", true}, {"http://x.ru/a", true},   {"mailto:a@b.ru", true},
                 {"file:///etc/passwd", false}, {"javascript:alert(1)", false}, {"smb://host/x", false},
                 {"C:\\Windows\\calc.exe", false}, {"", false}};
    for (const Case& c : cases)
        EXPECT_EQ(isSafeLink(QString::fromLatin1(c.href)), c.safe) << c.href;
}

// The written files are checked by their own readers: LibreOffice converts the DOCX, python-docx
// reads its paragraphs, poppler reads the PDF's text and its embedded fonts.
TEST(RichText, WrittenFilesOpenInOtherReaders) {
    QObject owner;
    QTextDocument* src = sample(&owner);
    vort::test::TempDir dir;
    // The Cyrillic name also tests that paths outside ASCII reach the writers and the external
    // programs intact.
    const QString docx = dir.file(QStringLiteral("Договор.docx"));
    const QString pdf = dir.file(QStringLiteral("Договор.pdf"));
    saveFile(*src, docx);
    writePdf(*src, pdf, {{1, 0.5, 0.5, 0.5}, QStringLiteral("Договор")});

    // Returns the exit code, or -1 when the program does not start, crashes or runs past two
    // minutes, so comparing with 0 covers every failure. Only standard output is captured;
    // warnings on standard error do not mix with the text.
    auto run = [](const QString& prog, const QStringList& args, QString* out = nullptr) {
        QProcess p;
        p.start(prog, args);
        if (!p.waitForFinished(120000))
            return -1;
        if (out)
            *out = QString::fromUtf8(p.readAllStandardOutput());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    // The outside readers are part of the build's dependencies (scripts/deps.sh): a missing one fails.
    ASSERT_TRUE(QFile::exists(QStringLiteral("/usr/bin/pdftotext"))) << "poppler-utils is needed";
    {
        QString text, fonts;
        // The dash sends the extracted text to standard output instead of a file.
        ASSERT_EQ(run(QStringLiteral("/usr/bin/pdftotext"), {pdf, QStringLiteral("-")}, &text), 0);
        EXPECT_TRUE(text.contains(QStringLiteral("ДОГОВОР ПОДРЯДА № 7"))) << text.toStdString();
        EXPECT_TRUE(text.contains(QStringLiteral("«Иванов»")));
        ASSERT_EQ(run(QStringLiteral("/usr/bin/pdffonts"), {pdf}, &fonts), 0);
        // pdffonts prints two heading lines before its rows. Dropping them leaves one line per
        // font, and the list must not be empty or the loop would check nothing.
        const QStringList lines = fonts.split(QLatin1Char('\n'), Qt::SkipEmptyParts).mid(2);
        ASSERT_FALSE(lines.isEmpty());
        for (const QString& l : lines)
            EXPECT_TRUE(l.contains(QStringLiteral(" yes "))) << "font not embedded: " << l.toStdString();
    }
    // Importing the module first tells a missing package apart from a document that it cannot
    // read.
    ASSERT_EQ(QProcess::execute(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QStringLiteral("import docx")}), 0)
        << "python3-docx is needed";
    {
        QString out;
        // With -c, the first argument after the script is sys.argv[1], here the DOCX path. The
        // script writes encoded bytes, so the result is UTF-8 whatever the locale.
        ASSERT_EQ(run(QStringLiteral("/usr/bin/python3"),
                      {QStringLiteral("-c"),
                       QStringLiteral("import sys,docx\nd=docx.Document(sys.argv[1])\n"
                                      "sys.stdout.buffer.write('\\n'.join(p.text for p in d.paragraphs).encode())"),
                       docx},
                      &out),
                  0);
        // The expected text crosses a paragraph end and a change from plain to italic, so it
        // checks paragraph order and run order together.
        EXPECT_TRUE(out.startsWith(QStringLiteral("ДОГОВОР ПОДРЯДА № 7\nЗаказчик «Иванов» и курсив"))) << out.toStdString();
    }
    const QString soffice = QStandardPaths::findExecutable(QStringLiteral("soffice"));
    ASSERT_FALSE(soffice.isEmpty()) << "LibreOffice (soffice) is needed";
    {
        const QString outDir = dir.file(QStringLiteral("lo"));
        // A profile inside the test folder keeps the conversion apart from the user's settings and
        // from a LibreOffice that is already running.
        const QString profile = QStringLiteral("-env:UserInstallation=file://") + dir.file(QStringLiteral("profile"));
        ASSERT_EQ(run(soffice, {profile, QStringLiteral("--headless"), QStringLiteral("--convert-to"),
                                QStringLiteral("txt:Text (encoded):UTF8"), QStringLiteral("--outdir"), outDir, docx}),
                  0);
        // The converter names its output after the input, with the new extension.
        const QString txt = QString::fromUtf8(vort::fileutil::readAll(outDir + QStringLiteral("/Договор.txt")));
        EXPECT_TRUE(txt.contains(QStringLiteral("подчёркнутый ✓ €"))) << txt.toStdString();
    }
}

// Page header and footer, a heading and a picture go through our own DOCX and RTF writers and
// readers; tokens in the header and footer are replaced with the body's.
TEST(RichText, HeaderFooterHeadingAndPictureRoundTrip) {
    using namespace vort::richtext::model;
    QImage img(30, 10, QImage::Format_RGB32);
    img.fill(Qt::blue);
    QByteArray png;
    {
        // The buffer lives in its own scope, so it is closed before the bytes are used.
        QBuffer buf(&png);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "PNG");
    }
    Doc d;
    Para heading;
    heading.fmt.heading = 1;
    heading.add(QStringLiteral("Договор"), CharFmt{});
    Para pic;
    // 45 by 15 keeps the 3:1 shape of the 30 by 10 image but differs from its pixel size, so a
    // reader that fell back to the pixels would be noticed.
    pic.addImage(png, 45, 15, CharFmt{});
    Para body;
    body.add(QStringLiteral("Текст [заказчик]"), CharFmt{});
    // The leading false marks each block as a paragraph, and the last member, the table rows,
    // stays empty.
    d.blocks = {{false, heading, {}}, {false, pic, {}}, {false, body, {}}};
    Para h, f;
    h.add(QStringLiteral("Шапка [заказчик]"), CharFmt{});
    f.add(QStringLiteral("Подвал"), CharFmt{});
    d.header = {h};
    d.footer = {f};
    QTextDocument src;
    build(d, src);
    // One hit in the header and one in the body; the footer has no token.
    EXPECT_EQ(replaceTokens(src, {{QStringLiteral("[заказчик]"), QStringLiteral("Иванов")}}), 2);
    for (const bool rtf : {false, true}) {
        SCOPED_TRACE(rtf ? "rtf" : "docx");
        QTextDocument back;
        if (rtf)
            readRtf(writeRtf(src), back);
        else
            readDocx(writeDocx(src), back);
        const Doc r = extract(back);
        ASSERT_EQ(r.header.size(), 1);
        // value(0) yields a default run when the list is empty, so a lost run fails the comparison
        // instead of indexing past the end.
        EXPECT_EQ(r.header[0].runs.value(0).text, QStringLiteral("Шапка Иванов"));
        ASSERT_EQ(r.footer.size(), 1);
        EXPECT_EQ(r.footer[0].runs.value(0).text, QStringLiteral("Подвал"));
        // At least three, since a reader may leave an extra paragraph at the end.
        ASSERT_GE(r.blocks.size(), 3);
        EXPECT_EQ(r.blocks[0].para.fmt.heading, 1);
        ASSERT_EQ(r.blocks[1].para.runs.size(), 1);
        // Equal bytes mean that the PNG was carried through as it is and not encoded again.
        EXPECT_EQ(r.blocks[1].para.runs[0].image, png);
        // The half unit of tolerance leaves room for rounding when a format stores the width in
        // its own units.
        EXPECT_NEAR(r.blocks[1].para.runs[0].width, 45, 0.5);
        EXPECT_EQ(r.blocks[2].para.runs.value(0).text, QStringLiteral("Текст Иванов"));
        EXPECT_FALSE(r.lossy);
    }
}
