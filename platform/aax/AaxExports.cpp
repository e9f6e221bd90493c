/*
 * Implements the C entry points over one collection shared by the whole library. The collection is
 * built on the first registration call that needs it, and the shutdown export frees it. One mutex
 * covers building, reading and freeing it, and a wrapper turns exceptions into a result code.
 */
#include "platform/aax/AaxExports.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/aax/AaxCollection.h"
#include "platform/aax/AAX_CEffectParameters.h"

#define ZAAX_EXPORT __attribute__((visibility("default")))

namespace {

std::mutex registryLock;
std::unique_ptr<AaxCollection> registry;

// Builds the collection once; a failed description leaves no collection behind.
AaxResult ensureCollection() {
    // The caller already holds registryLock, which is not recursive, so it must not be taken again
    // here.
    if (registry) return kAaxOk;
    auto collection = std::make_unique<AaxCollection>();
    // This runs under the lock: a plug-in that called a registering export from here would
    // deadlock.
    AaxResult r = GetEffectDescriptions(collection.get());
    if (r != kAaxOk) return r;
    registry = std::move(collection);
    return kAaxOk;
}

template <typename F>
AaxResult guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        return kAaxErrUnexpected;
    }
}

}  // namespace

extern "C" {

ZAAX_EXPORT AaxResult ZAAX_RegisterPlugin(const AAX_ICollection** collection) {
    return guarded([&] {
        // The cast gives every return of the lambda the same type, which its return type deduction
        // requires.
        if (!collection) return AaxResult(kAaxErrBadArgument);
        std::lock_guard<std::mutex> lock(registryLock);
        AaxResult r = ensureCollection();
        *collection = r == kAaxOk ? registry.get() : nullptr;
        return r;
    });
}

ZAAX_EXPORT AaxResult ZAAX_RegisterComponent(int32_t index, AaxComponentInfo* info) {
    return guarded([&] {
        if (!info) return AaxResult(kAaxErrBadArgument);
        std::lock_guard<std::mutex> lock(registryLock);
        AaxResult r = ensureCollection();
        if (r != kAaxOk) return r;
        if (index < 0 || index >= registry->effectCount()) return AaxResult(kAaxErrBadArgument);
        // The zero fill supplies the terminator: at most 127 characters are copied, so byte 127
        // stays 0 and a longer ID is cut.
        std::memset(info, 0, sizeof *info);
        std::strncpy(info->effectId, registry->effectId(index).c_str(), sizeof info->effectId - 1);
        info->numVariants = int32_t(registry->effect(index)->variants().size());
        return AaxResult(kAaxOk);
    });
}

ZAAX_EXPORT AaxResult ZAAX_GetClassFactory(const char*, void** factory) {
    return guarded([&] {
        if (factory) *factory = nullptr;
        return AaxResult(kAaxErrNotImplemented);
    });
}

ZAAX_EXPORT AaxResult ZAAX_CanUnloadNow() {
    return guarded([] { return AaxResult(AAX_CEffectParameters::liveInstances() == 0 ? kAaxOk : 1); });
}

ZAAX_EXPORT AaxResult ZAAX_Startup() { return kAaxOk; }

ZAAX_EXPORT AaxResult ZAAX_Shutdown() {
    return guarded([] {
        std::lock_guard<std::mutex> lock(registryLock);
        // Pointers handed out by ZAAX_RegisterPlugin dangle from here on; a later registration
        // call would build a new collection.
        registry.reset();
        return AaxResult(kAaxOk);
    });
}

ZAAX_EXPORT AaxResult ZAAX_GetSDKVersion(uint64_t* version) {
    return guarded([&] {
        if (!version) return AaxResult(kAaxErrBadArgument);
        *version = kAaxLayerVersion;
        return AaxResult(kAaxOk);
    });
}

}  // extern "C"
