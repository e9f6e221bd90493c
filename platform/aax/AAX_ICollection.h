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
    virtual AAX_IEffectDescriptor* newDescriptor() = 0;
    virtual AaxResult AddEffect(const char* effectId, AAX_IEffectDescriptor* descriptor) = 0;
    virtual AaxResult SetManufacturerName(const char* name) = 0;
    virtual AaxResult AddPackageName(const char* name) = 0;
    virtual AaxResult SetPackageVersion(uint32_t version) = 0;

    // [any thread] Read by the host.
    virtual int32_t effectCount() const = 0;
    virtual const std::string& effectId(int32_t index) const = 0;
    virtual const AAX_IEffectDescriptor* effect(int32_t index) const = 0;
    virtual const std::string& manufacturerName() const = 0;
    virtual const std::vector<std::string>& packageNames() const = 0;
    virtual uint32_t packageVersion() const = 0;
};
