#pragma once
#include <QByteArray>
#include <QString>

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

struct zip;
struct zip_source;

namespace vort {

// The parts of an Office package (.xlsx, .docx) read from memory, each part's size bounded so
// that a zip bomb is refused before it is inflated.
class ZipPartsReader {
public:
    enum class Fault { Open, TooLarge, Damaged };
    // Called on a fault with the part's name or the zip library's reason; it throws the caller's
    // own error, worded for its file type.
    using Fail = std::function<void(Fault, const QString& detail)>;

    ZipPartsReader(const QByteArray& data, quint64 maxPart, Fail fail);
    ~ZipPartsReader();
    ZipPartsReader(const ZipPartsReader&) = delete;
    ZipPartsReader& operator=(const ZipPartsReader&) = delete;

    // Names match exactly, else without regard to case; a leading "/" is ignored.
    bool has(const std::string& name) const;
    // The part's bytes; false when the part is missing.
    bool read(const std::string& name, std::string& out) const;
    std::optional<QByteArray> part(const std::string& name) const;

private:
    long long locate(const std::string& name) const;
    [[noreturn]] void fail(Fault f, const QString& detail) const;
    template <class Out>
    bool readInto(const std::string& name, Out& out) const;
    template <class Out>
    void inflateRaw(long long idx, quint64 packed, quint64 size, uint32_t crc, const QString& qname, Out& out) const;

    zip_source* src_ = nullptr;
    zip* za_ = nullptr;
    quint64 maxPart_;
    Fail fail_;
};

// UTF-8 text escaped for XML element text and attribute values; the control characters that
// XML 1.0 does not allow are dropped.
template <class Out>
void appendXmlText(Out& out, std::string_view utf8) {
    for (char ch : utf8) {
        switch (ch) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (static_cast<unsigned char>(ch) < 0x20 && ch != '\t' && ch != '\n' && ch != '\r')
                break;
            out += ch;
        }
    }
}

template <class Out>
void appendXmlText(Out& out, const QString& s) {
    const QByteArray u = s.toUtf8();
    appendXmlText(out, std::string_view(u.constData(), size_t(u.size())));
}

} // namespace vort
