#pragma once
// An indexed file of PNG resources of our own format ("ZTHM"). It is outside input when read
// from disk: every offset and length is checked against the data before use, and a pack that
// fails any check is treated as empty. No code is ever loaded from it. A pack opened from a file
// reads only its index then, and each resource's bytes when that resource is first asked for: an
// editor shows a few of the file's thousands of images.
//
// Layout (little-endian):
//   char magic[4] = "ZTHM"; uint32 version = 1; uint32 count;
//   count x { uint32 resource id; uint32 offset from file start; uint32 length }  sorted by id
//   PNG data
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

class ResourcePack {
public:
    struct Entry { uint32_t id; uint32_t offset; uint32_t length; };

    // [any thread] Takes a view of memory that must outlive the pack. False when malformed.
    bool openMemory(const uint8_t* data, size_t size);
    // [any thread] Opens a file and reads its index; the file stays open (and readable when it is
    // replaced or removed) while the pack is. False when missing or malformed.
    bool openFile(const std::string& path);
    bool isOpen() const { return base != nullptr || fd >= 0; }
    // [any thread] The bytes of one resource, or false when the pack has no such id (or its file no
    // longer holds them). The bytes stay valid while the pack lives and is not reopened.
    bool find(uint32_t id, const uint8_t*& data, size_t& length) const;
    size_t size() const { return entries.size(); }
    const std::vector<Entry>& index() const { return entries; }

    // Builds a pack from (id, bytes) pairs; used by the image generator.
    static std::vector<uint8_t> build(std::vector<std::pair<uint32_t, std::vector<uint8_t>>> items);

    ResourcePack() = default;
    ~ResourcePack();
    ResourcePack(const ResourcePack&) = delete;
    ResourcePack& operator=(const ResourcePack&) = delete;

private:
    void close();
    static bool readIndex(const uint8_t* header, size_t headerSize, size_t size, std::vector<Entry>& list);
    const uint8_t* base = nullptr;
    size_t total = 0;
    std::vector<Entry> entries;
    // A pack on a file: its descriptor and the bytes read so far, one slot per entry.
    int fd = -1;
    mutable std::mutex readLock;
    mutable std::vector<std::unique_ptr<uint8_t[]>> readBytes;
};
