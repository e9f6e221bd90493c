/*
 * Implements the exported C entry points around one lazily built, process-wide collection.
 * Whichever registration call comes first builds it under registryLock, and later calls reuse it
 * until shutdown frees it. Calls that run real work go through guarded, which turns exceptions
 * into an error code.
 */
#include "platform/aax/AAX_Exports.h"

#include <cstring>
#include <memory>
#include <mutex>

#include "platform/aax/AAX_CCollection.h"
#include "platform/aax/AAX_CEffectParameters.h"

#define ZAAX_EXPORT __attribute__((visibility("default")))

namespace {

// Guards registry. It is not recursive, and GetEffectDescriptions runs while it is held, so that
// function must not call the registration exports.
std::mutex registryLock;
std::unique_ptr<AAX_CCollection> registry;

// Builds the collection once; a failed description leaves no collection behind.
AAX_Result ensureCollection() {
    // The caller must hold registryLock. After a failure registry is still null, so the next call
    // tries again.
    if (registry) return AAX_SUCCESS;
    auto collection = std::make_unique<AAX_CCollection>();
    AAX_Result r = GetEffectDescriptions(collection.get());
    if (r != AAX_SUCCESS) return r;
    registry = std::move(collection);
    return AAX_SUCCESS;
}

// Exceptions must not cross the C boundary into the host. Locks taken inside f are released as the
// stack unwinds.
template <typename F>
AAX_Result guarded(F&& f) {
    try {
        return f();
    } catch (...) {
        return AAX_ERROR_UNEXPECTED;
    }
}

}  // namespace

extern "C" {

ZAAX_EXPORT AAX_Result ZAAX_RegisterPlugin(const AAX_ICollection** collection) {
    return guarded([&] {
        if (!collection) return AAX_Result(AAX_ERROR_INVALID_ARGUMENT);
        std::lock_guard<std::mutex> lock(registryLock);
        AAX_Result r = ensureCollection();
        *collection = r == AAX_SUCCESS ? registry.get() : nullptr;
        return r;
    });
}

ZAAX_EXPORT AAX_Result ZAAX_RegisterComponent(int32_t index, AAX_SComponentInfo* info) {
    return guarded([&] {
        if (!info) return AAX_Result(AAX_ERROR_INVALID_ARGUMENT);
        std::lock_guard<std::mutex> lock(registryLock);
        AAX_Result r = ensureCollection();
        if (r != AAX_SUCCESS) return r;
        if (index < 0 || index >= registry->NumEffects()) return AAX_Result(AAX_ERROR_INVALID_ARGUMENT);
        // Zeroing first guarantees a terminator: strncpy writes at most 127 of the 128 bytes, so a
        // longer ID is cut there.
        std::memset(info, 0, sizeof *info);
        std::strncpy(info->effectId, registry->EffectID(index).c_str(), sizeof info->effectId - 1);
        info->numVariants = int32_t(registry->Effect(index)->Variants().size());
        return AAX_Result(AAX_SUCCESS);
    });
}

ZAAX_EXPORT AAX_Result ZAAX_GetClassFactory(const char*, void** factory) {
    return guarded([&] {
        if (factory) *factory = nullptr;
        return AAX_Result(AAX_ERROR_UNIMPLEMENTED);
    });
}

ZAAX_EXPORT AAX_Result ZAAX_CanUnloadNow() {
    return guarded([] { return AAX_Result(AAX_CEffectParameters::LiveInstances() == 0 ? AAX_SUCCESS : 1); });
}

ZAAX_EXPORT AAX_Result ZAAX_Startup() { return AAX_SUCCESS; }

ZAAX_EXPORT AAX_Result ZAAX_Shutdown() {
    return guarded([] {
        std::lock_guard<std::mutex> lock(registryLock);
        // Pointers handed out by ZAAX_RegisterPlugin dangle from here on; a later registration
        // call would build a new collection.
        registry.reset();
        return AAX_Result(AAX_SUCCESS);
    });
}

ZAAX_EXPORT AAX_Result ZAAX_GetSDKVersion(uint64_t* version) {
    return guarded([&] {
        if (!version) return AAX_Result(AAX_ERROR_INVALID_ARGUMENT);
        *version = AAX_kLayerVersion;
        return AAX_Result(AAX_SUCCESS);
    });
}

}  // extern "C"
