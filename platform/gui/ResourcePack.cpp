/*
 * Reads and writes an indexed pack of byte resources keyed by 32-bit id. Opening from memory or
 * from a file ends in the same index check, and the pack takes on its new state only once that has
 * passed. Lookup then searches the sorted entries: a memory pack answers with a pointer into the
 * caller's data, while a file pack reads the bytes on first request and keeps them. The builder
 * writes the layout that the index check accepts.
 */
#include "platform/gui/ResourcePack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {
constexpr uint32_t kVersion = 1;
constexpr size_t kHeader = 12;
constexpr size_t kEntrySize = 12;
// A theme file holds a few thousand images; anything far beyond is not ours.
constexpr uint32_t kMaxEntries = 1u << 20;

// Assembles the value byte by byte, so neither the alignment of p nor the machine's byte order
// matters: 01 02 00 00 gives 513.
uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void wr32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }
}

ResourcePack::~ResourcePack() { close(); }

// Frees the bytes read from a file, so pointers that find gave out for a file pack end here.
void ResourcePack::close() {
    if (fd >= 0) ::close(fd);
    fd = -1;
    base = nullptr;
    total = 0;
    entries.clear();
    std::lock_guard<std::mutex> guard(readLock);
    readBytes.clear();
}

// The header and index at the start of a pack of size bytes (headerSize of them at hand).
bool ResourcePack::readIndex(const uint8_t* data, size_t headerSize, size_t size, std::vector<Entry>& list) {
    list.clear();
    if (!data || headerSize < kHeader || size < kHeader || std::memcmp(data, "ZTHM", 4) != 0 || rd32(data + 4) != kVersion) return false;
    uint32_t count = rd32(data + 8);
    // Dividing the room by the entry size avoids a product that could overflow. A 40-byte pack has
    // room for (40 - 12) / 12 = 2 entries, so a count of 3 is refused.
    if (count > kMaxEntries || (size - kHeader) / kEntrySize < count || (headerSize - kHeader) / kEntrySize < count) return false;
    list.reserve(count);
    uint32_t prev = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kHeader + size_t(i) * kEntrySize;
        Entry en{rd32(e), rd32(e + 4), rd32(e + 8)};
        // Equal ids are refused too; the test on i lets the first entry have id 0.
        if (i > 0 && en.id <= prev) return false;  // the index must be sorted for lookup
        // The first test keeps the subtraction from wrapping. With size 100 and offset 90, length
        // 10 passes and 11 fails.
        if (en.offset > size || en.length > size - en.offset) return false;
        prev = en.id;
        list.push_back(en);
    }
    return true;
}

bool ResourcePack::openMemory(const uint8_t* data, size_t size) {
    // Closing first means a failed open leaves the pack empty, not holding its earlier content.
    close();
    std::vector<Entry> list;
    if (!readIndex(data, size, size, list)) return false;
    entries = std::move(list);
    base = data;
    total = size;
    return true;
}

namespace {
// Reads exactly n bytes at offset; false on a short read (the file shrank) or an error.
bool readAt(int fd, uint8_t* out, size_t n, size_t offset) {
    while (n > 0) {
        // pread takes its own offset and leaves the descriptor's position alone, so reads don't
        // disturb each other.
        const ssize_t got = ::pread(fd, out, n, off_t(offset));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        out += got;
        n -= size_t(got);
        offset += size_t(got);
    }
    return true;
}
}  // namespace

bool ResourcePack::openFile(const std::string& path) {
    close();
    const int file = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (file < 0) return false;
    struct stat st {};
    std::vector<Entry> list;
    bool ok = ::fstat(file, &st) == 0 && S_ISREG(st.st_mode) && st.st_size >= off_t(kHeader);
    if (ok) {
        const size_t size = size_t(st.st_size);
        uint8_t header[kHeader];
        ok = readAt(file, header, kHeader, 0);
        const uint32_t count = ok ? rd32(header + 8) : 0;
        // The index is read only when the header promises one the file can hold.
        ok = ok && count <= kMaxEntries && (size - kHeader) / kEntrySize >= count;
        if (ok) {
            std::vector<uint8_t> index(kHeader + size_t(count) * kEntrySize);
            // Reads the header again with the entries, as readIndex wants them in one block;
            // offsets are checked against the whole file's size.
            ok = readAt(file, index.data(), index.size(), 0) && readIndex(index.data(), index.size(), size, list);
        }
        if (ok) total = size;
    }
    if (!ok) {
        ::close(file);
        total = 0;
        return false;
    }
    fd = file;
    entries = std::move(list);
    std::lock_guard<std::mutex> guard(readLock);
    readBytes.resize(entries.size());
    return true;
}

bool ResourcePack::find(uint32_t id, const uint8_t*& data, size_t& length) const {
    if (!isOpen()) return false;
    // Gives the first id not below the wanted one: with ids 5 and 9, asking for 7 lands on 9,
    // hence the comparison that follows.
    auto it = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry& e, uint32_t v) { return e.id < v; });
    if (it == entries.end() || it->id != id) return false;
    if (base) {
        data = base + it->offset;
        length = it->length;
        return true;
    }
    std::lock_guard<std::mutex> guard(readLock);
    std::unique_ptr<uint8_t[]>& slot = readBytes[size_t(it - entries.begin())];
    if (!slot) {
        // One byte more than asked for, so that an empty resource still has an address.
        auto bytes = std::make_unique_for_overwrite<uint8_t[]>(size_t(it->length) + 1);
        // A failed read leaves the slot null, so the next request tries again.
        if (!readAt(fd, bytes.get(), it->length, it->offset)) return false;
        slot = std::move(bytes);
    }
    data = slot.get();
    length = it->length;
    return true;
}

std::vector<uint8_t> ResourcePack::build(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items) {
    std::sort(items.begin(), items.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    size_t total = kHeader + items.size() * kEntrySize;
    for (const auto& it : items) total += it.second.size();
    std::vector<uint8_t> out;
    out.reserve(total);
    for (char c : {'Z', 'T', 'H', 'M'}) out.push_back(uint8_t(c));
    wr32(out, kVersion);
    wr32(out, uint32_t(items.size()));
    // Data starts right after the index: two items of 5 and 7 bytes get offsets 36 and 41, and the
    // pack ends at 48.
    size_t offset = kHeader + items.size() * kEntrySize;
    for (const auto& [id, bytes] : items) {
        wr32(out, id);
        wr32(out, uint32_t(offset));
        wr32(out, uint32_t(bytes.size()));
        offset += bytes.size();
    }
    for (const auto& it : items)
        for (uint8_t b : it.second) out.push_back(b);
    return out;
}
