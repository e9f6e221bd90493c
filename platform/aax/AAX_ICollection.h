#pragma once
// Everything one plug-in library offers: its effects and package information.
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AAX_IEffectDescriptor.h"

class AAX_ICollection {
public:
    virtual ~AAX_ICollection() = default;

    // [registration] A new, empty descriptor owned by the collection until AddEffect adopts it.
    virtual AAX_IEffectDescriptor* NewDescriptor() = 0;
    virtual AAX_Result AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AAX_Result SetManufacturerName(const char* name) = 0;
    virtual AAX_Result AddPackageName(const char* name) = 0;
    virtual AAX_Result SetPackageVersion(uint32_t version) = 0;

    // [any thread] Read by the host.
    virtual int32_t NumEffects() const = 0;
    virtual const std::string& EffectID(int32_t index) const = 0;
    virtual const AAX_IEffectDescriptor* Effect(int32_t index) const = 0;
    virtual const std::string& ManufacturerName() const = 0;
    virtual const std::vector<std::string>& PackageNames() const = 0;
    virtual uint32_t PackageVersion() const = 0;
};
