#pragma once
// Reference counting of toolkit objects: a new object holds one reference; forget() drops one
// and deletes the object with the last.
#include <atomic>
#include <cstdint>

class CBaseObject {
public:
    CBaseObject() = default;
    CBaseObject(const CBaseObject&) : refs(1) {}
    CBaseObject& operator=(const CBaseObject&) { return *this; }
    virtual ~CBaseObject() = default;
    void remember() { refs.fetch_add(1, std::memory_order_relaxed); }
    void forget() { if (refs.fetch_sub(1, std::memory_order_acq_rel) == 1) delete this; }
    int32_t getNbReference() const { return refs.load(); }
private:
    std::atomic<int32_t> refs{1};
};
