/*
 * Keeps the note in a text file under the home folder and gives callers its lines joined by line
 * feeds. While the file does not exist, readNote answers with the built-in lines; writeNote
 * creates the folder and stores the text in the form readNote expects.
 */
#include "rates/tools/RateNote.h"

#include "platform/Errors.h"
#include "platform/FileUtil.h"
#include "platform/TextCodec.h"

#include <QDir>
#include <QFileInfo>

namespace vort::rates::tools {

QStringList defaultNoteLines()
{
    return {QStringLiteral("Данные расценки действуют при высоте проведения работ до 3 м."),
            QStringLiteral("При высоте от 3м  до 5 м  применяется коэффициент 1,5-1,7."),
            QStringLiteral("Расходные материалы: кисти, валики, сверла, пилки, круги оплачивает заказчик."),
            QStringLiteral("Стоимость услуг по доставке материала (снабжение) составляет 5-7 % от стоимости материала.")};
}

QString notePath(const QString& homeDir)
{
    return QDir(homeDir).filePath(QStringLiteral("Sh/prim.txt"));
}

QString readNote(const QString& homeDir)
{
    const QString path = notePath(homeDir);
    // Only a missing file brings the default lines; a note saved empty stays empty.
    if (!QFileInfo::exists(path))
        return defaultNoteLines().join(u'\n');
    QString text = textcodec::readLegacyFile(path);
    text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    // One memo line per line: the file's closing line break adds no empty line.
    if (text.endsWith(u'\n'))
        text.chop(1);
    return text;
}

void writeNote(const QString& homeDir, const QString& text)
{
    const QString path = notePath(homeDir);
    if (!QDir().mkpath(QFileInfo(path).path()))
        throw AppError(QStringLiteral("Не удалось создать папку ") + QFileInfo(path).path());
    QByteArray data;
    if (!text.isEmpty()) {
        // Without the BOM readNote would take the bytes for Windows-1251.
        data = QByteArrayLiteral("\xEF\xBB\xBF");
        QString t = text;
        t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        data += t.toUtf8();
        // readNote chops exactly this line break: "a" is stored as "a\n" and comes back as "a".
        data += '\n';
    }
    fileutil::writeAtomic(path, data);
}

} // namespace vort::rates::tools
