/*
 * Turns Windows-1251 bytes into Qt strings and back through iconv, with UTF-8 as the form in
 * between. The public functions end in convert(), except that bytes with a UTF-8 BOM are decoded
 * by Qt directly. Bad input becomes question marks; a missing encoding or an unreadable file
 * throws AppError.
 */
#include "platform/TextCodec.h"
#include "platform/Errors.h"

#include <QFile>
#include <cerrno>
#include <iconv.h>

namespace vort::textcodec {

namespace {

QByteArray convert(const QByteArray& in, const char* to, const char* from)
{
    iconv_t cd = iconv_open(to, from);
    if (cd == reinterpret_cast<iconv_t>(-1))
        throw AppError(QStringLiteral("Кодировка %1 недоступна").arg(QString::fromLatin1(from)));
    QByteArray out;
    // Room for the worst case: a CP1251 byte takes at most three bytes in UTF-8, and the other way
    // the text does not grow. Ten input bytes get 56.
    out.resize(in.size() * 4 + 16);
    char* src = const_cast<char*>(in.constData());
    size_t srcLeft = size_t(in.size());
    char* dst = out.data();
    size_t dstLeft = size_t(out.size());
    while (srcLeft > 0) {
        if (iconv(cd, &src, &srcLeft, &dst, &dstLeft) == size_t(-1)) {
            if (errno == EILSEQ || errno == EINVAL) {
                // Unmappable or broken byte: write a question mark and go on.
                ++src;
                --srcLeft;
                if (dstLeft > 0) {
                    *dst++ = '?';
                    --dstLeft;
                }
                continue;
            }
            break;
        }
    }
    iconv_close(cd);
    out.resize(out.size() - int(dstLeft));
    return out;
}

} // namespace

QString fromCp1251(const QByteArray& bytes)
{
    return QString::fromUtf8(convert(bytes, "UTF-8", "CP1251"));
}

QByteArray toCp1251(const QString& text)
{
    return convert(text.toUtf8(), "CP1251", "UTF-8");
}

QString decodeLegacy(const QByteArray& bytes)
{
    if (bytes.startsWith("\xEF\xBB\xBF"))
        return QString::fromUtf8(bytes.mid(3));
    return fromCp1251(bytes);
}

QString readLegacyFile(const QString& path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        throw AppError(QStringLiteral("Не удалось прочитать файл \"%1\"").arg(path));
    return decodeLegacy(f.readAll());
}

} // namespace vort::textcodec
