/*
 * Holds the effects and package details of a library in memory. Descriptors are owned in one list
 * from creation, while a second list pairs each accepted ID with a plain pointer into the first. A
 * descriptor that was never added stays owned but is invisible to the host-side getters.
 */
#pragma once
#include "platform/aax/AaxEffectDescriptor.h"
#include "platform/aax/AAX_ICollection.h"

class AaxCollection final : public AAX_ICollection {
public:
    AAX_IEffectDescriptor* newDescriptor() override;
    AaxResult AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) override;
    AaxResult SetManufacturerName(const char* name) override;
    AaxResult AddPackageName(const char* name) override;
    AaxResult SetPackageVersion(uint32_t version) override;

    int32_t effectCount() const override { return int32_t(effects_.size()); }
    /* A bad index throws std::out_of_range; a negative one turns into a huge size_t and fails the
       same check. */
    const std::string& effectId(int32_t index) const override { return effects_.at(size_t(index)).id; }
    const AAX_IEffectDescriptor* effect(int32_t index) const override { return effects_.at(size_t(index)).descriptor; }
    const std::string& manufacturerName() const override { return manufacturer_; }
    const std::vector<std::string>& packageNames() const override { return packageNames_; }
    uint32_t packageVersion() const override { return packageVersion_; }

private:
    struct Effect_ {
        std::string id;
        const AAX_IEffectDescriptor* descriptor;
    };
    std::vector<std::unique_ptr<AaxEffectDescriptor>> descriptors_;
    std::vector<Effect_> effects_;
    std::string manufacturer_;
    std::vector<std::string> packageNames_;
    uint32_t packageVersion_ = 0;
};
