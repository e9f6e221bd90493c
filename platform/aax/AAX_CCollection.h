/*
 * Holds a plug-in's effects and package details, written through the setters and read back through
 * the const getters. Ownership and publication are separate: a descriptor belongs to the
 * collection from its creation, but is listed only once added with an ID.
 */
#pragma once
#include "platform/aax/AAX_CEffectDescriptor.h"
#include "platform/aax/AAX_ICollection.h"

class AAX_CCollection final : public AAX_ICollection {
public:
    AAX_IEffectDescriptor* NewDescriptor() override;
    AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
    AAX_Result SetManufacturerName(const char* name) override;
    AAX_Result AddPackageName(const char* name) override;
    AAX_Result SetPackageVersion(uint32_t version) override;

    int32_t NumEffects() const override { return int32_t(effects_.size()); }
    /* at() throws std::out_of_range for a bad index, including a negative one, which becomes a
       huge size_t. A later AddEffect may move the entries, so don't keep the reference across it. */
    const std::string& EffectID(int32_t index) const override { return effects_.at(size_t(index)).id; }
    const AAX_IEffectDescriptor* Effect(int32_t index) const override { return effects_.at(size_t(index)).descriptor; }
    const std::string& ManufacturerName() const override { return manufacturer_; }
    const std::vector<std::string>& PackageNames() const override { return packageNames_; }
    uint32_t PackageVersion() const override { return packageVersion_; }

private:
    struct Effect_ {
        std::string id;
        /* Not owned: it points to an object held by descriptors_. */
        const AAX_IEffectDescriptor* descriptor;
    };
    std::vector<std::unique_ptr<AAX_CEffectDescriptor>> descriptors_;
    std::vector<Effect_> effects_;
    std::string manufacturer_;
    std::vector<std::string> packageNames_;
    uint32_t packageVersion_ = 0;
};
