/*
 * Compresses and decompresses headerless deflate data with zlib. Compression runs in one call into
 * a buffer sized beforehand; decompression goes chunk by chunk, since the output size is unknown,
 * and checks the limit as it grows. Both sides must use the same window setting.
 */
#include "platform/kit/Deflate.h"

#include <zlib.h>

#include <climits>
#include <cstring>

namespace kit {

namespace {
// The magnitude 15 means a window of 2^15 bytes, 32 KiB.
constexpr int kRawWindowBits = -15;  // negative: no header or trailer
}

std::string deflateRaw(std::string_view bytes) {
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (deflateInit2(&zs, Z_DEFAULT_COMPRESSION, Z_DEFLATED, kRawWindowBits, 8, Z_DEFAULT_STRATEGY) != Z_OK) return {};
    std::string out;
    out.resize(deflateBound(&zs, static_cast<uLong>(bytes.size())) + 16);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(bytes.data()));
    zs.avail_in = static_cast<uInt>(bytes.size());
    zs.next_out = reinterpret_cast<Bytef*>(out.data());
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // Even empty input yields a non-empty stream, so an empty result means that compression
    // failed.
    out.resize(rc == Z_STREAM_END ? zs.total_out : 0);
    deflateEnd(&zs);
    return out;
}

std::optional<std::string> inflateRaw(std::string_view compressed, size_t maxOutputBytes) {
    // zlib counts the available input in a uInt, which a larger size would not fit.
    if (compressed.size() > UINT_MAX) return std::nullopt;
    z_stream zs;
    std::memset(&zs, 0, sizeof zs);
    if (inflateInit2(&zs, kRawWindowBits) != Z_OK) return std::nullopt;
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(compressed.data()));
    zs.avail_in = static_cast<uInt>(compressed.size());
    std::string out;
    char chunk[16384];
    int rc = Z_OK;
    while (rc != Z_STREAM_END) {
        zs.next_out = reinterpret_cast<Bytef*>(chunk);
        zs.avail_out = sizeof chunk;
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;  // corrupt data, or Z_BUF_ERROR: input ended early
        const size_t produced = sizeof chunk - zs.avail_out;
        // Tested before appending, so out itself stays within the limit.
        if (out.size() + produced > maxOutputBytes) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.append(chunk, produced);
        if (rc == Z_OK && produced == 0 && zs.avail_in == 0) {
            rc = Z_BUF_ERROR;
            break;
        }
    }
    inflateEnd(&zs);
    // Only a stream that reached its end marker counts; partial output is discarded.
    if (rc != Z_STREAM_END) return std::nullopt;
    return out;
}

}  // namespace kit
