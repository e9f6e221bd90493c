/*
 * Creates descriptors for the plug-in to fill, then lists them as effects once they pass the
 * checks in AddEffect. Text setters copy their input and refuse null.
 */
#include "platform/aax/AaxCollection.h"

AAX_IEffectDescriptor* AaxCollection::newDescriptor() {
    descriptors_.push_back(std::make_unique<AaxEffectDescriptor>());
    return descriptors_.back().get();
}

AaxResult AaxCollection::AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) {
    if (!effectId || !*effectId || !descriptor) return kAaxErrBadArgument;
    bool ours = false;
    // Only descriptors made by newDescriptor are accepted, since the collection must own what
    // effects_ points to.
    for (const auto& d : descriptors_) ours = ours || d.get() == descriptor;
    if (!ours) return kAaxErrBadArgument;
    for (const auto& e : effects_)
        if (e.id == effectId) return kAaxErrBadArgument;
    // The descriptor must therefore be filled before it is added: at least one variant and the
    // procedure that creates the parameters.
    if (descriptor->variants().empty() || !descriptor->findProc(kAaxProcCreateParameters))
        return kAaxErrBadArgument;
    effects_.push_back({effectId, descriptor});
    return kAaxOk;
}

AaxResult AaxCollection::SetManufacturerName(const char* name) {
    if (!name) return kAaxErrBadArgument;
    manufacturer_ = name;
    return kAaxOk;
}

AaxResult AaxCollection::AddPackageName(const char* name) {
    if (!name) return kAaxErrBadArgument;
    packageNames_.emplace_back(name);
    return kAaxOk;
}

AaxResult AaxCollection::SetPackageVersion(uint32_t version) {
    packageVersion_ = version;
    return kAaxOk;
}
