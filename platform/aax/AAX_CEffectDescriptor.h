/*
 * Stores an effect's description as plain lists that the adding methods extend and the getters
 * expose. Nothing removes an entry, so a list only grows during the descriptor's life.
 */
#pragma once
#include "platform/aax/AAX_IEffectDescriptor.h"

class AAX_CEffectDescriptor final : public AAX_IEffectDescriptor {
public:
    AAX_Result AddName(const char* name) override;
    AAX_Result AddCategory(uint32_t category) override;
    AAX_Result AddResourceInfo(int32_t resourceType, const char* info) override;
    AAX_Result AddCategoryBypassParameter(uint32_t category, AAX_CParamID parameterId) override;
    AAX_Result AddProcPtr(AAX_CreateProc proc, int32_t procId) override;
    AAX_Result AddVariant(const AAX_SInstrumentSetupInfo& setup) override;

    /* The getters return references to the live lists, not snapshots. A later add to the same list
       can reallocate it and invalidate iterators and element references taken earlier. */
    const std::vector<std::string>& Names() const override { return names_; }
    const std::vector<uint32_t>& Categories() const override { return categories_; }
    const std::vector<std::pair<int32_t, std::string>>& Resources() const override { return resources_; }
    const std::vector<std::pair<uint32_t, std::string>>& BypassParameters() const override { return bypass_; }
    const std::vector<std::pair<int32_t, AAX_CreateProc>>& Procs() const override { return procs_; }
    const std::vector<AAX_SInstrumentSetupInfo>& Variants() const override { return variants_; }
    AAX_CreateProc GetProc(int32_t procId) const override;

private:
    std::vector<std::string> names_;
    std::vector<uint32_t> categories_;
    std::vector<std::pair<int32_t, std::string>> resources_;
    std::vector<std::pair<uint32_t, std::string>> bypass_;
    /* Pairs of ID and procedure, with each ID present at most once because AddProcPtr checks
       first. */
    std::vector<std::pair<int32_t, AAX_CreateProc>> procs_;
    /* Must hold at least one entry before AAX_CCollection::AddEffect accepts the descriptor. */
    std::vector<AAX_SInstrumentSetupInfo> variants_;
};
