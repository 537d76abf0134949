// What the attachments package accepts as a finished file.
#include "online/mail/AttachmentPackage.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

using namespace vort::mail;

namespace {

// Has Python build a real archive, so the check meets a genuine zip layout. The four-byte comment
// follows the 22-byte end record, which therefore starts 26 bytes before the end of the file and
// not at the usual 22. An empty result means that Python failed.
QByteArray zipBytes(const QString& dir) {
    const QString path = QDir(dir).filePath(QStringLiteral("made.zip"));
    QProcess py;
    py.start(QStringLiteral("/usr/bin/python3"),
             {QStringLiteral("-c"),
              QStringLiteral("import zipfile,sys\nwith zipfile.ZipFile(sys.argv[1],'w',zipfile.ZIP_DEFLATED) as z:\n"
                             "    z.writestr('word/document.xml', 'x' * 5000)\n    z.comment = b'made'"),
              path});
    if (!py.waitForFinished(30000) || py.exitCode() != 0)
        return {};
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

TEST(AttachmentPackage, OnlyWholeFilesCount) {
    QTemporaryDir dir;
    const QByteArray pdf = "%PDF-1.4\n1 0 obj <<>> endobj\n" + QByteArray(4000, ' ') + "\ntrailer <<>>\n%%EOF\n";
    const QByteArray zip = zipBytes(dir.path());
    ASSERT_FALSE(zip.isEmpty());
    // The cuts are sized to take the whole ending away. The PDF ending from the line break before
    // "trailer" is 20 bytes, so cutting 200 leaves only padding at the end; cutting 30 from the
    // archive removes all 26 bytes of end record and comment.
    const struct {
        const char* name;
        QByteArray data;
        bool whole;
    } cases[] = {
        {"a.pdf", pdf, true},
        {"torn.pdf", pdf.left(pdf.size() - 200), false},  // the job has not written its trailer yet
        {"a.docx", zip, true},
        {"torn.docx", zip.left(zip.size() - 30), false},   // no end of the central directory
        {"empty.pdf", QByteArray(), false},
        {"a.rtf", QByteArray("{\\rtf1 x}"), true},
    };
    for (const auto& c : cases) {
        const QString path = QDir(dir.path()).filePath(QString::fromLatin1(c.name));
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(c.data);
        // Closing writes out buffered data, so completeFile() sees the full content on disk.
        f.close();
        EXPECT_EQ(completeFile(path), c.whole) << c.name;
    }
    EXPECT_FALSE(completeFile(QDir(dir.path()).filePath(QStringLiteral("missing.pdf"))));
    EXPECT_FALSE(completeFile(dir.path()));  // a folder of that name
}

TEST(AttachmentPackage, FileNames) {
    // Single-digit day and month show that both are padded in the name: 05.03.2026. Without a
    // number the "№" goes as well, leaving no gap before the date.
    const QDate d(2026, 3, 5);
    EXPECT_EQ(mailInvoicePdfFile(QStringLiteral("/d"), QStringLiteral("7-1"), d),
              QStringLiteral("/d/Счет на оплату №7-1 от 05.03.2026.pdf"));
    EXPECT_EQ(mailInvoicePdfFile(QStringLiteral("/d"), QString(), d), QStringLiteral("/d/Счет на оплату 05.03.2026.pdf"));
    // A number cannot lead out of the folder.
    EXPECT_EQ(QFileInfo(mailInvoicePdfFile(QStringLiteral("/d"), QStringLiteral("../x"), d)).path(), QStringLiteral("/d"));
    EXPECT_EQ(mailContractFile(QStringLiteral("/d"), false), QStringLiteral("/d/Договор.docx"));
    EXPECT_EQ(mailContractFile(QStringLiteral("/d"), true), QStringLiteral("/d/Договор.pdf"));
}
