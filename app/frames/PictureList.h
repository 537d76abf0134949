#pragma once
#include <QImage>
#include <QString>
#include <QStringList>

namespace vort::frames {

// The pictures of one folder, browsed one at a time (the viewer's hidden list).
class PictureList {
public:
    static bool isPictureName(const QString& fileName);  // .jpg .jpeg .bmp .gif .png, any case

    // Fills the list from the shown file's folder, in the order the file system lists the entries,
    // and selects that file (or else the first).
    void enter(const QString& shownFile);

    bool isEmpty() const { return names_.isEmpty(); }
    int count() const { return int(names_.size()); }
    int index() const { return index_; }
    const QStringList& names() const { return names_; }
    QString currentPath() const;
    // Step to the next / previous picture, wrapping; empty when the list is empty.
    QString next();
    QString previous();

private:
    QString folder_;
    QStringList names_;
    int index_ = -1;
};

// Quarter turns counter-clockwise (negative: clockwise).
QImage rotateQuarterTurns(const QImage& img, int turnsCounterClockwise);

// Filter of the open-picture dialog: "All (...)" first, then one entry per format.
QString pictureDialogFilter();

} // namespace vort::frames
