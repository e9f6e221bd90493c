// The tables as the build computed them (zelvo-wavegen), linked in as constant data, and the
// process-wide object that hands them out and keeps them resident.
#include <sys/mman.h>

#include <atomic>
#include <mutex>

#include "engine/osc/WavetableUse.h"
#include "engine/osc/Wavetables.h"
// Changes with the data, so that a compiler cache never hands back an object that holds older
// tables (it does not look into the included file).
#include "zelvo_wavetables_sum.h"

__asm__(".pushsection .rodata\n"
        ".balign 4096\n"
        ".hidden zelvo_wavetable_data\n"
        ".global zelvo_wavetable_data\n"
        "zelvo_wavetable_data:\n"
        ".incbin \"" ZELVO_WAVETABLE_FILE "\"\n"
        ".hidden zelvo_wavetable_data_end\n"
        ".global zelvo_wavetable_data_end\n"
        "zelvo_wavetable_data_end:\n"
        ".popsection\n");

extern "C" const float zelvo_wavetable_data[];
extern "C" const unsigned char zelvo_wavetable_data_end[];

namespace {
std::mutex gPinMutex;
int gPinCount = 0;
bool gPinned = false;
bool gDestroyed = false;   // the tables are gone (process exit): pinning is a no-op

// What warm has read so far (the bits of WavetableUse).
std::atomic<uint64_t> gWarmSets{0};
std::atomic<uint64_t> gWarmLevel0{0};
std::atomic<bool> gWarmSaws{false};

// Reads a float of every page of [p, p + floats): their page faults are taken here.
void touch(const float* p, std::size_t floats) {
    constexpr std::size_t kPageFloats = 4096 / sizeof(float);
    const volatile float* v = p;
    float sum = v[floats - 1];
    for (std::size_t i = 0; i < floats; i += kPageFloats) sum += v[i];
    [[maybe_unused]] volatile float sink = sum;
}

// Locks the pages of [p, p + bytes) as they are first read, without reading any.
int lockOnFault(const void* p, std::size_t bytes) {
#ifdef MLOCK_ONFAULT
    return mlock2(p, bytes, MLOCK_ONFAULT);
#else
    (void)p, (void)bytes;
    return -1;
#endif
}
}  // namespace

Wavetables::Wavetables() {
    static_assert(ZELVO_WAVETABLE_BYTES == byteCount(), "the linked tables do not fit this layout");
    data_ = zelvo_wavetable_data;
}

Wavetables::~Wavetables() {
    // An engine that outlives the tables (a static one, destroyed later) must not unlock them:
    // the count is closed here.
    std::lock_guard<std::mutex> lock(gPinMutex);
    if (gPinned) munlock(data_, byteCount());
    gPinned = false;
    gPinCount = 0;
    gDestroyed = true;
}

const Wavetables& Wavetables::get() {
    static const Wavetables tables;
    return tables;
}

bool Wavetables::pin() {
    const Wavetables& t = get();
    std::lock_guard<std::mutex> lock(gPinMutex);
    if (gDestroyed) return false;
    if (gPinCount++ == 0) gPinned = lockOnFault(t.data_, byteCount()) == 0;
    return gPinned;
}

void Wavetables::warm(const WavetableUse& use) {
    const Wavetables& t = get();
    const uint64_t warmSets = gWarmSets.load(std::memory_order_acquire);
    const uint64_t newSets = use.waveSets & ~warmSets;
    const uint64_t newLevel0 = use.waveLevel0 & ~(gWarmLevel0.load(std::memory_order_acquire) | warmSets | newSets);
    for (int w = 0; w < kWaves; ++w) {
        if (newSets >> w & 1) touch(t.waveSet(w), std::size_t(kLevels) * kTableStride);
        else if (newLevel0 >> w & 1) touch(t.waveLevel(w, 0), kTableStride);
    }
    gWarmSets.fetch_or(newSets, std::memory_order_acq_rel);
    gWarmLevel0.fetch_or(newLevel0, std::memory_order_acq_rel);
    if (use.saws && !gWarmSaws.load(std::memory_order_acquire)) {
        touch(t.sawTable(0), std::size_t(kSawTables) * kTableStride);
        gWarmSaws.store(true, std::memory_order_release);
    }
}

void Wavetables::unpin() {
    std::lock_guard<std::mutex> lock(gPinMutex);
    if (gDestroyed || gPinCount == 0) return;  // a count above 0 means the tables exist
    if (--gPinCount == 0 && gPinned) {
        munlock(get().data_, byteCount());
        gPinned = false;
    }
}
