/*
 * Records what a plug-in says about one effect by appending to lists, in call order. Bad arguments
 * are refused before anything is stored, so a failed call changes nothing.
 */
#include "platform/aax/AaxEffectDescriptor.h"

AaxResult AaxEffectDescriptor::AddName(const char* name) {
    if (!name || !*name) return kAaxErrBadArgument;
    names_.emplace_back(name);
    return kAaxOk;
}

AaxResult AaxEffectDescriptor::AddCategory(uint32_t category) {
    categories_.push_back(category);
    return kAaxOk;
}

AaxResult AaxEffectDescriptor::AddResourceInfo(int32_t resourceType, const char* info) {
    if (!info) return kAaxErrBadArgument;
    resources_.emplace_back(resourceType, info);
    return kAaxOk;
}

AaxResult AaxEffectDescriptor::AddCategoryBypassParameter(uint32_t category, AaxParamId parameterId) {
    // Only a null ID is refused here; an empty one is stored, unlike an empty name in AddName.
    if (!parameterId) return kAaxErrBadArgument;
    bypass_.emplace_back(category, parameterId);
    return kAaxOk;
}

// One procedure per ID: registering an ID twice is refused rather than silently replacing the first.
AaxResult AaxEffectDescriptor::AddProcPtr(AaxCreateProc proc, int32_t procId) {
    // The lookup doubles as the duplicate check, which works because a null procedure is never
    // stored.
    if (!proc || findProc(procId)) return kAaxErrBadArgument;
    procs_.emplace_back(procId, proc);
    return kAaxOk;
}

AaxResult AaxEffectDescriptor::addVariant(const AaxInstrumentSetup& setup) {
    variants_.push_back(setup);
    return kAaxOk;
}

AaxCreateProc AaxEffectDescriptor::findProc(int32_t procId) const {
    for (const auto& [id, proc] : procs_)
        if (id == procId) return proc;
    return nullptr;
}
