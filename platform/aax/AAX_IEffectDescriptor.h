#pragma once
// The description of one effect: names, category, resources, variants and creation procedures.
// The plug-in fills it while it registers; the host reads it.
#include <string>
#include <utility>
#include <vector>

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_SInstrumentSetupInfo.h"

// A creation procedure; what it returns depends on its procedure ID.
using AAX_CreateProc = void* (*)();

class AAX_IEffectDescriptor {
public:
    virtual ~AAX_IEffectDescriptor() = default;

    // [registration] Filled by the plug-in.
    virtual AAX_Result AddName(const char* name) = 0;
    virtual AAX_Result AddCategory(uint32_t category) = 0;
    virtual AAX_Result AddResourceInfo(int32_t resourceType, const char* info) = 0;
    virtual AAX_Result AddCategoryBypassParameter(uint32_t category, AAX_CParamID parameterId) = 0;
    virtual AAX_Result AddProcPtr(AAX_CreateProc proc, int32_t procId) = 0;
    virtual AAX_Result AddVariant(const AAX_SInstrumentSetupInfo& setup) = 0;

    // [any thread] Read by the host.
    virtual const std::vector<std::string>& Names() const = 0;
    virtual const std::vector<uint32_t>& Categories() const = 0;
    virtual const std::vector<std::pair<int32_t, std::string>>& Resources() const = 0;
    virtual const std::vector<std::pair<uint32_t, std::string>>& BypassParameters() const = 0;
    virtual const std::vector<std::pair<int32_t, AAX_CreateProc>>& Procs() const = 0;
    virtual const std::vector<AAX_SInstrumentSetupInfo>& Variants() const = 0;
    virtual AAX_CreateProc GetProc(int32_t procId) const = 0;
};
