/*
 * Opens a zip archive held in memory and hands out its parts by name. A lookup goes from locate()
 * to readInto(), which checks the declared size against the limit before it allocates, then has
 * plain deflated parts inflated by libdeflate and leaves the rest to libzip. Faults go through
 * fail(), which does not return, so the code after a check can rely on it. A missing part is no
 * fault: read() gives false and part() gives nullopt.
 */
#include "platform/ZipParts.h"

#include "platform/Errors.h"

#include <libdeflate.h>
#include <zip.h>

#include <memory>

namespace vort {

ZipPartsReader::ZipPartsReader(const QByteArray& data, quint64 maxPart, Fail fail)
    : maxPart_(maxPart), fail_(std::move(fail)) {
    zip_error_t ze;
    zip_error_init(&ze);
    // The 0 means that libzip neither copies nor frees the bytes, so data must outlive the reader.
    src_ = zip_source_buffer_create(data.constData(), zip_uint64_t(data.size()), 0, &ze);
    if (src_)
        za_ = zip_open_from_source(src_, ZIP_RDONLY, &ze);
    if (!za_) {
        const QString why = QString::fromUtf8(zip_error_strerror(&ze));
        zip_error_fini(&ze);
        // A failed open leaves the source with the caller, and a constructor that throws runs no
        // destructor, so it is freed here. After a successful open the archive owns it.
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
    // Reached when no handler was given or when it returned; without it the noreturn promise would
    // be broken.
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
    if ((st.valid & ZIP_STAT_COMP_METHOD) && st.comp_method == ZIP_CM_DEFLATE && (st.valid & ZIP_STAT_COMP_SIZE) &&
        (st.valid & ZIP_STAT_CRC) && (!(st.valid & ZIP_STAT_ENCRYPTION_METHOD) || st.encryption_method == ZIP_EM_NONE)) {
        inflateRaw(idx, st.comp_size, st.size, uint32_t(st.crc), qname, out);
        return true;
    }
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
    // One byte past the declared size is asked for: getting it proves the directory wrong, and
    // reaching the end lets libzip check the CRC, whose failure zip_fclose() reports.
    char extra;
    const bool more = zip_fread(f, &extra, 1) > 0;
    const zip_int64_t err = zip_fclose(f);
    if (got != st.size || more || err != 0)
        fail(Fault::Damaged, qname);
    return true;
}

// A deflated part is read as it is stored and inflated by libdeflate, several times faster than
// the zip library's own inflate; the part must fill exactly the size the directory gives and
// match its CRC.
template <class Out>
void ZipPartsReader::inflateRaw(long long idx, quint64 packed, quint64 size, uint32_t crc, const QString& qname,
                                Out& out) const {
    // Deflate never grows data by more than a few bytes per 16 KiB block.
    if (packed > size + size / 1000 + 1024)
        fail(Fault::Damaged, qname);
    zip_file_t* f = zip_fopen_index(za_, zip_uint64_t(idx), ZIP_FL_COMPRESSED);
    if (!f)
        fail(Fault::Damaged, qname + QStringLiteral(": ") + QString::fromUtf8(zip_strerror(za_)));
    // One byte at least, so that an empty part still has a buffer to point to.
    std::unique_ptr<char[]> raw(new char[packed ? packed : 1]);
    zip_uint64_t got = 0;
    while (got < packed) {
        const zip_int64_t n = zip_fread(f, raw.get() + got, packed - got);
        if (n <= 0)
            break;
        got += zip_uint64_t(n);
    }
    zip_fclose(f);
    if (got != packed)
        fail(Fault::Damaged, qname);
    out.resize(decltype(out.size())(size));
    struct Free {
        void operator()(libdeflate_decompressor* d) const { libdeflate_free_decompressor(d); }
    };
    // Kept for the thread's later parts instead of being allocated again for each one.
    static thread_local std::unique_ptr<libdeflate_decompressor, Free> d(libdeflate_alloc_decompressor());
    if (!d)
        fail(Fault::Damaged, qname);
    size_t made = 0;
    const libdeflate_result r = libdeflate_deflate_decompress(d.get(), raw.get(), size_t(packed), out.data(), size_t(size), &made);
    // With made passed in, libdeflate accepts output shorter than the buffer, so the length needs
    // its own test.
    if (r != LIBDEFLATE_SUCCESS || made != size || libdeflate_crc32(0, out.data(), size_t(size)) != crc)
        fail(Fault::Damaged, qname);
}

bool ZipPartsReader::read(const std::string& name, std::string& out) const { return readInto(name, out); }

std::optional<QByteArray> ZipPartsReader::part(const std::string& name) const {
    QByteArray out;
    if (!readInto(name, out))
        return std::nullopt;
    return out;
}

} // namespace vort
