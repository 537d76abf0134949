#include "platform/ZipParts.h"

#include "platform/Errors.h"

#include <zip.h>

namespace vort {

ZipPartsReader::ZipPartsReader(const QByteArray& data, quint64 maxPart, Fail fail)
    : maxPart_(maxPart), fail_(std::move(fail)) {
    zip_error_t ze;
    zip_error_init(&ze);
    src_ = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &ze);
    if (src_)
        za_ = zip_open_from_source(src_, ZIP_RDONLY, &ze);
    if (!za_) {
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        if (src_)
            zip_source_free(src_);
        src_ = nullptr;
        this->fail(Fault::Open, why);
    }
    zip_error_fini(&ze);
}

ZipPartsReader::~ZipPartsReader() {
    if (za_)
        zip_discard(za_);
}

void ZipPartsReader::fail(Fault f, const QString& detail) const {
    if (fail_)
        fail_(f, detail);
    throw AppError(detail);
}

long long ZipPartsReader::locate(const std::string& name) const {
    std::string n = name;
    if (!n.empty() && n[0] == '/')
        n.erase(0, 1);
    zip_int64_t i = zip_name_locate(za_, n.c_str(), 0);
    if (i < 0)
        i = zip_name_locate(za_, n.c_str(), ZIP_FL_NOCASE);
    return i;
}

bool ZipPartsReader::has(const std::string& name) const { return locate(name) >= 0; }

template <class Out>
bool ZipPartsReader::readInto(const std::string& name, Out& out) const {
    const zip_int64_t idx = locate(name);
    if (idx < 0)
        return false;
    const QString qname = QString::fromStdString(name);
    zip_stat_t st;
    zip_stat_init(&st);
    if (zip_stat_index(za_, zip_uint64_t(idx), 0, &st) != 0 || !(st.valid & ZIP_STAT_SIZE))
        fail(Fault::Damaged, qname);
    if (st.size > maxPart_)
        fail(Fault::TooLarge, qname);
    zip_file_t* f = zip_fopen_index(za_, zip_uint64_t(idx), 0);
    if (!f)
        fail(Fault::Damaged, qname + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za_)));
    out.resize(decltype(out.size())(st.size));
    zip_uint64_t got = 0;
    while (got < st.size) {
        const zip_int64_t n = zip_fread(f, out.data() + got, st.size - got);
        if (n <= 0)
            break;
        got += zip_uint64_t(n);
    }
    char extra;
    const bool more = zip_fread(f, &extra, 1) > 0;
    const zip_int64_t err = zip_fclose(f);
    if (got != st.size || more || err != 0)
        fail(Fault::Damaged, qname);
    return true;
}

bool ZipPartsReader::read(const std::string& name, std::string& out) const { return readInto(name, out); }

std::optional<QByteArray> ZipPartsReader::part(const std::string& name) const {
    QByteArray out;
    if (!readInto(name, out))
        return std::nullopt;
    return out;
}

} // namespace vort
