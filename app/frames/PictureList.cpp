/*
 * Keeps the picture files of one folder as a list with a current position, and holds two helpers
 * for pictures and the open dialog. Entering a file's folder rebuilds the list and sets the
 * position; stepping then moves it in a ring and hands back a full path. Files are neither opened
 * nor decoded here, so a listed name may still fail to load.
 */
#include "app/frames/PictureList.h"

#include <QDir>
#include <QFileInfo>
#include <QTransform>

namespace vort::frames {

bool PictureList::isPictureName(const QString& fileName) {
    const QString ext = QFileInfo(fileName).suffix().toLower();
    static const QStringList exts = {QStringLiteral("jpg"), QStringLiteral("jpeg"), QStringLiteral("bmp"),
                                     QStringLiteral("gif"), QStringLiteral("png")};
    // The base name test drops a file called just ".png", whose suffix would otherwise match.
    return !QFileInfo(fileName).completeBaseName().isEmpty() && exts.contains(ext);
}

void PictureList::enter(const QString& shownFile) {
    const QFileInfo fi(shownFile);
    folder_ = fi.absolutePath();
    names_.clear();
    index_ = -1;
    const QDir dir(folder_);
    for (const QString& n : dir.entryList(QDir::Files | QDir::Hidden | QDir::System, QDir::Unsorted)) {
        if (isPictureName(n))
            names_ << n;
    }
    if (names_.isEmpty())
        return;
    // A shown file of a format outside the list, such as a .tif, is not found, so the first
    // picture is selected.
    index_ = int(names_.indexOf(fi.fileName()));
    if (index_ < 0)
        index_ = 0;
}

QString PictureList::currentPath() const {
    if (index_ < 0 || index_ >= names_.size())
        return {};
    return folder_ + QLatin1Char('/') + names_.at(index_);
}

QString PictureList::next() {
    if (names_.isEmpty())
        return {};
    // Wraps at the end: with five pictures, index 4 gives 5 % 5 = 0.
    index_ = (index_ + 1) % int(names_.size());
    return currentPath();
}

QString PictureList::previous() {
    if (names_.isEmpty())
        return {};
    index_ = index_ <= 0 ? int(names_.size()) - 1 : index_ - 1;
    return currentPath();
}

QImage rotateQuarterTurns(const QImage& img, int turns) {
    // Brings any count into 0 to 3, since % keeps the sign in C++: -1 gives -1 + 4 = 3, and 5
    // gives 1.
    const int t = ((turns % 4) + 4) % 4;
    if (t == 0 || img.isNull())
        return img;
    QTransform tr;
    tr.rotate(-90.0 * t);  // screen coordinates: negative angles turn counter-clockwise
    return img.transformed(tr);
}

QString pictureDialogFilter() {
    const QStringList exts = {QStringLiteral("png"), QStringLiteral("gif"), QStringLiteral("jpg"),
                              QStringLiteral("jpeg"), QStringLiteral("bmp"), QStringLiteral("tif"),
                              QStringLiteral("tiff"), QStringLiteral("ico"), QStringLiteral("emf"),
                              QStringLiteral("wmf")};
    QStringList patterns;
    for (const QString& e : exts)
        patterns << QStringLiteral("*.") + e;
    QStringList entries;
    // Qt separates patterns within an entry by spaces and the entries themselves by ";;".
    entries << QStringLiteral("Все изображения (%1)").arg(patterns.join(QLatin1Char(' ')));
    for (const QString& e : exts)
        entries << QStringLiteral("%1 (*.%2)").arg(e.toUpper(), e);
    return entries.join(QStringLiteral(";;"));
}

} // namespace vort::frames
