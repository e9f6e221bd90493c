// The tables as the build computed them (zelvo-wavegen), linked in as constant data, and the
// process-wide object that hands them out and keeps them resident.
#include <sys/mman.h>

#include <mutex>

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
    if (gPinCount++ == 0) gPinned = mlock(t.data_, byteCount()) == 0;
    return gPinned;
}

void Wavetables::unpin() {
    std::lock_guard<std::mutex> lock(gPinMutex);
    if (gDestroyed || gPinCount == 0) return;  // a count above 0 means the tables exist
    if (--gPinCount == 0 && gPinned) {
        munlock(get().data_, byteCount());
        gPinned = false;
    }
}
