#pragma once
// The description of one effect: names, category, resources, variants and creation procedures.
// The plug-in fills it while it registers; the host reads it.
#include <string>
#include <utility>
#include <vector>

#include "platform/aax/AaxTypes.h"
#include "platform/aax/AaxInstrumentSetup.h"

// A creation procedure; what it returns depends on its procedure ID.
using AaxCreateProc = void* (*)();

class AAX_IEffectDescriptor {
public:
    virtual ~AAX_IEffectDescriptor() = default;

    // [registration] Filled by the plug-in.
    virtual AaxResult AddName(const char* name) = 0;
    virtual AaxResult AddCategory(uint32_t category) = 0;
    virtual AaxResult AddResourceInfo(int32_t resourceType, const char* info) = 0;
    virtual AaxResult AddCategoryBypassParameter(uint32_t category, AaxParamId parameterId) = 0;
    virtual AaxResult AddProcPtr(AaxCreateProc proc, int32_t procId) = 0;
    virtual AaxResult addVariant(const AaxInstrumentSetup& setup) = 0;

    // [any thread] Read by the host.
    virtual const std::vector<std::string>& names() const = 0;
    virtual const std::vector<uint32_t>& categories() const = 0;
    virtual const std::vector<std::pair<int32_t, std::string>>& resources() const = 0;
    virtual const std::vector<std::pair<uint32_t, std::string>>& bypassParameters() const = 0;
    virtual const std::vector<std::pair<int32_t, AaxCreateProc>>& procs() const = 0;
    virtual const std::vector<AaxInstrumentSetup>& variants() const = 0;
    virtual AaxCreateProc findProc(int32_t procId) const = 0;
};
