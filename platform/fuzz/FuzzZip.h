#pragma once
// Builds an Office package in memory for the fuzz targets: fixed parts that make it valid, plus
// one part that carries the fuzzer's bytes, so that the fuzzer reaches the XML readers instead of
// stopping at the archive. An odd first input byte means "the rest is a whole file" instead.
#include <QByteArray>

#include <zip.h>

#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

namespace vort::fuzz {

using FixedPart = std::pair<const char*, const char*>;  // name, text

inline QByteArray packIntoZip(std::initializer_list<FixedPart> fixed, const char* name,
                              const uint8_t* data, size_t size) {
    zip_error_t ze;
    zip_error_init(&ze);
    zip_source_t* src = zip_source_buffer_create(nullptr, 0, 0, &ze);
    zip_t* za = zip_open_from_source(src, ZIP_TRUNCATE, &ze);
    zip_source_keep(src);
    auto add = [&](const char* part, const void* d, size_t n) {
        zip_file_add(za, part, zip_source_buffer(za, d, n, 0), ZIP_FL_OVERWRITE);
    };
    for (const FixedPart& p : fixed)
        add(p.first, p.second, strlen(p.second));
    add(name, data, size);
    zip_close(za);
    QByteArray out;
    zip_source_open(src);
    zip_source_seek(src, 0, SEEK_END);
    const zip_int64_t n = zip_source_tell(src);
    zip_source_seek(src, 0, SEEK_SET);
    out.resize(qsizetype(n));
    zip_source_read(src, out.data(), zip_uint64_t(n));
    zip_source_close(src);
    zip_source_free(src);
    zip_error_fini(&ze);
    return out;
}

// Odd first byte: the rest as it stands; even: the rest packed by `pack`.
template <class Pack>
QByteArray fileOrPacked(const uint8_t* data, size_t size, Pack pack) {
    if (size < 1)
        return {};
    return (data[0] & 1) ? QByteArray(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1))
                         : pack(data + 1, size - 1);
}

} // namespace vort::fuzz
