/*
 * Packs a QTextDocument into one byte array and unpacks it again: an 8-byte mark, a version, the
 * HTML, then a count and that many name and PNG pairs. Writing walks the document's blocks for
 * image fragments and asks the document for each picture by name. Reading parses everything into
 * locals and only then refills the target. The stream has no field tags, so both functions must
 * keep the same order, types and stream version.
 */
#include "platform/richtext/Native.h"
#include "platform/Errors.h"

#include <QBuffer>
#include <QDataStream>
#include <QImage>
#include <QPixmap>
#include <QSet>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>
#include <QUrl>

namespace vort::richtext {

namespace {

constexpr char kMagic[] = "VORTRICH";
constexpr quint32 kVersion = 1;
// A body file is the user's own, but a damaged one must not make us allocate without end.
constexpr quint32 kMaxImages = 10000;

QImage imageOf(const QTextDocument& doc, const QString& name) {
    const QVariant res = doc.resource(QTextDocument::ImageResource, QUrl(name));
    QImage img;
    if (res.typeId() == QMetaType::QImage)
        img = qvariant_cast<QImage>(res);
    else if (res.typeId() == QMetaType::QPixmap)
        img = qvariant_cast<QPixmap>(res).toImage();
    else if (res.typeId() == QMetaType::QByteArray)
        img.loadFromData(res.toByteArray());
    return img;
}

} // namespace

QByteArray writeNative(const QTextDocument& doc) {
    QByteArray out;
    QDataStream s(&out, QIODevice::WriteOnly);
    s.setVersion(QDataStream::Qt_6_0);
    // The array holds nine bytes with its closing zero; only the 8 letters are written, and
    // readNative skips the same 8.
    s.writeRawData(kMagic, 8);
    s << kVersion << doc.toHtml();
    // The pictures travel with the text: they may live only in the editor's memory.
    QList<QPair<QString, QByteArray>> images;
    QSet<QString> seen;
    for (QTextBlock b = doc.begin(); b.isValid(); b = b.next())
        for (auto it = b.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat f = it.fragment().charFormat();
            if (!f.isImageFormat())
                continue;
            const QString name = f.toImageFormat().name();
            if (seen.contains(name))
                continue;
            // Marked before loading, so a picture used five times is stored once and a missing one
            // is looked up once.
            seen.insert(name);
            const QImage img = imageOf(doc, name);
            if (img.isNull())
                continue;
            QByteArray png;
            QBuffer buf(&png);
            buf.open(QIODevice::WriteOnly);
            img.save(&buf, "PNG");
            images.push_back({name, png});
        }
    s << quint32(images.size());
    for (const auto& [name, png] : images)
        s << name << png;
    return out;
}

void readNative(const QByteArray& data, QTextDocument& doc) {
    const auto bad = [] { return AppError(QStringLiteral("Файл текста письма повреждён")); };
    if (!data.startsWith(kMagic))
        throw bad();
    QDataStream s(data);
    s.setVersion(QDataStream::Qt_6_0);
    s.skipRawData(8);
    quint32 version = 0, count = 0;
    QString html;
    s >> version >> html >> count;
    if (s.status() != QDataStream::Ok || version != kVersion || count > kMaxImages)
        throw bad();
    // Pictures are decoded before the target is touched: a throw in this loop leaves the caller's
    // document as it was.
    QList<QPair<QString, QImage>> images;
    for (quint32 i = 0; i < count; ++i) {
        QString name;
        QByteArray png;
        s >> name >> png;
        if (s.status() != QDataStream::Ok)
            throw bad();
        QImage img;
        // A picture that does not decode is dropped, and the text still loads.
        if (img.loadFromData(png, "PNG"))
            images.push_back({name, img});
    }
    // clear() drops the resources; setHtml keeps those added before it.
    doc.clear();
    for (const auto& [name, img] : images)
        doc.addResource(QTextDocument::ImageResource, QUrl(name), img);
    doc.setHtml(html);
}

} // namespace vort::richtext
