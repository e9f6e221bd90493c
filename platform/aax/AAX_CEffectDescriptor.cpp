/*
 * Records what one effect offers, in the order of the calls. Text arguments are copied, so the
 * caller's buffers need not outlive a call, and a refused call leaves the lists unchanged.
 */
#include "platform/aax/AAX_CEffectDescriptor.h"

AAX_Result AAX_CEffectDescriptor::AddName(const char* name) {
    if (!name || !*name) return AAX_ERROR_INVALID_ARGUMENT;
    names_.emplace_back(name);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectDescriptor::AddCategory(uint32_t category) {
    categories_.push_back(category);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectDescriptor::AddResourceInfo(int32_t resourceType, const char* info) {
    // Null is refused but an empty text is accepted, unlike in AddName.
    if (!info) return AAX_ERROR_INVALID_ARGUMENT;
    resources_.emplace_back(resourceType, info);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectDescriptor::AddCategoryBypassParameter(uint32_t category, AAX_CParamID parameterId) {
    if (!parameterId) return AAX_ERROR_INVALID_ARGUMENT;
    bypass_.emplace_back(category, parameterId);
    return AAX_SUCCESS;
}

// One procedure per ID: registering an ID twice is refused rather than silently replacing the first.
AAX_Result AAX_CEffectDescriptor::AddProcPtr(AAX_CreateProc proc, int32_t procId) {
    // GetProc doubles as the test for a duplicate. Because null procedures are refused here, a
    // null answer from it can only mean that the ID is unregistered.
    if (!proc || GetProc(procId)) return AAX_ERROR_INVALID_ARGUMENT;
    procs_.emplace_back(procId, proc);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectDescriptor::AddVariant(const AAX_SInstrumentSetupInfo& setup) {
    variants_.push_back(setup);
    return AAX_SUCCESS;
}

// A linear search by ID, with null when none matches.
AAX_CreateProc AAX_CEffectDescriptor::GetProc(int32_t procId) const {
    for (const auto& [id, proc] : procs_)
        if (id == procId) return proc;
    return nullptr;
}
