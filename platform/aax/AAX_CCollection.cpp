/*
 * Creates effect descriptors, owns them, and publishes those that are complete under an ID. A
 * descriptor must be filled in between NewDescriptor and AddEffect, because AddEffect checks its
 * contents.
 */
#include "platform/aax/AAX_CCollection.h"

AAX_IEffectDescriptor* AAX_CCollection::NewDescriptor() {
    descriptors_.push_back(std::make_unique<AAX_CEffectDescriptor>());
    // The object is held by pointer, so this address stays valid when the vector grows.
    return descriptors_.back().get();
}

AAX_Result AAX_CCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) {
    if (!effectId || !*effectId || !descriptor) return AAX_ERROR_INVALID_ARGUMENT;
    // Only descriptors made by this collection are accepted, since the list of effects keeps a
    // plain pointer and relies on descriptors_ for its lifetime.
    bool ours = false;
    for (const auto& d : descriptors_) ours = ours || d.get() == descriptor;
    if (!ours) return AAX_ERROR_INVALID_ARGUMENT;
    for (const auto& e : effects_)
        if (e.id == effectId) return AAX_ERROR_INVALID_ARGUMENT;
    // At least one variant and the parameters' creation procedure are required; an editor
    // procedure is not.
    if (descriptor->Variants().empty() || !descriptor->GetProc(kAAX_ProcPtrID_Create_EffectParameters))
        return AAX_ERROR_INVALID_ARGUMENT;
    effects_.push_back({effectId, descriptor});
    return AAX_SUCCESS;
}

AAX_Result AAX_CCollection::SetManufacturerName(const char* name) {
    if (!name) return AAX_ERROR_INVALID_ARGUMENT;
    manufacturer_ = name;
    return AAX_SUCCESS;
}

AAX_Result AAX_CCollection::AddPackageName(const char* name) {
    if (!name) return AAX_ERROR_INVALID_ARGUMENT;
    packageNames_.emplace_back(name);
    return AAX_SUCCESS;
}

AAX_Result AAX_CCollection::SetPackageVersion(uint32_t version) {
    packageVersion_ = version;
    return AAX_SUCCESS;
}
