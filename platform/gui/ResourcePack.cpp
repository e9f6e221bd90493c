#include "platform/gui/ResourcePack.h"

#include <algorithm>
#include <cstring>
#include <fstream>

namespace {
constexpr uint32_t kVersion = 1;
constexpr size_t kHeader = 12;
constexpr size_t kEntrySize = 12;
// A theme file holds a few thousand images; anything far beyond is not ours.
constexpr uint32_t kMaxEntries = 1u << 20;

uint32_t rd32(const uint8_t* p) { return uint32_t(p[0]) | uint32_t(p[1]) << 8 | uint32_t(p[2]) << 16 | uint32_t(p[3]) << 24; }
void wr32(std::vector<uint8_t>& v, uint32_t x) { for (int i = 0; i < 4; ++i) v.push_back(uint8_t(x >> (8 * i))); }
}

bool ResourcePack::openMemory(const uint8_t* data, size_t size) {
    base = nullptr;
    total = 0;
    entries.clear();
    if (!data || size < kHeader || std::memcmp(data, "ZTHM", 4) != 0 || rd32(data + 4) != kVersion) return false;
    uint32_t count = rd32(data + 8);
    if (count > kMaxEntries || (size - kHeader) / kEntrySize < count) return false;
    std::vector<Entry> list;
    list.reserve(count);
    uint32_t prev = 0;
    for (uint32_t i = 0; i < count; ++i) {
        const uint8_t* e = data + kHeader + size_t(i) * kEntrySize;
        Entry en{rd32(e), rd32(e + 4), rd32(e + 8)};
        if (i > 0 && en.id <= prev) return false;  // the index must be sorted for lookup
        if (en.offset > size || en.length > size - en.offset) return false;
        prev = en.id;
        list.push_back(en);
    }
    entries = std::move(list);
    base = data;
    total = size;
    return true;
}

bool ResourcePack::openFile(const std::string& path) {
    base = nullptr;
    entries.clear();
    std::ifstream in(path, std::ios::binary | std::ios::ate);
    if (!in) return false;
    // One sized read: the theme file is several megabytes.
    const std::streamoff size = in.tellg();
    if (size < 0) return false;
    std::vector<uint8_t> buf(static_cast<size_t>(size));
    in.seekg(0);
    if (size > 0 && !in.read(reinterpret_cast<char*>(buf.data()), size)) return false;
    owned = std::move(buf);
    if (!openMemory(owned.data(), owned.size())) {
        owned.clear();
        return false;
    }
    return true;
}

bool ResourcePack::find(uint32_t id, const uint8_t*& data, size_t& length) const {
    if (!base) return false;
    auto it = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry& e, uint32_t v) { return e.id < v; });
    if (it == entries.end() || it->id != id) return false;
    data = base + it->offset;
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
