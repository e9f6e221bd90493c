/*
 * Holds the description of one effect between the plug-in that writes it and the host code that
 * reads it. The Add methods and addVariant fill the lists, and the const accessors hand out
 * references to those same lists without copying.
 */
#pragma once
#include "platform/aax/AAX_IEffectDescriptor.h"

class AaxEffectDescriptor final : public AAX_IEffectDescriptor {
public:
    AaxResult AddName(const char* name) override;
    AaxResult AddCategory(uint32_t category) override;
    AaxResult AddResourceInfo(int32_t resourceType, const char* info) override;
    AaxResult AddCategoryBypassParameter(uint32_t category, AaxParamId parameterId) override;
    AaxResult AddProcPtr(AaxCreateProc proc, int32_t procId) override;
    AaxResult addVariant(const AaxInstrumentSetup& setup) override;

    /* The references last as long as the descriptor, but a later add may reallocate a list and
       invalidate references to its elements. */
    const std::vector<std::string>& names() const override { return names_; }
    const std::vector<uint32_t>& categories() const override { return categories_; }
    const std::vector<std::pair<int32_t, std::string>>& resources() const override { return resources_; }
    const std::vector<std::pair<uint32_t, std::string>>& bypassParameters() const override { return bypass_; }
    const std::vector<std::pair<int32_t, AaxCreateProc>>& procs() const override { return procs_; }
    const std::vector<AaxInstrumentSetup>& variants() const override { return variants_; }
    AaxCreateProc findProc(int32_t procId) const override;

private:
    std::vector<std::string> names_;
    std::vector<uint32_t> categories_;
    std::vector<std::pair<int32_t, std::string>> resources_;
    /* The ID is copied into a string, so the caller's pointer need not outlive the call. */
    std::vector<std::pair<uint32_t, std::string>> bypass_;
    std::vector<std::pair<int32_t, AaxCreateProc>> procs_;
    std::vector<AaxInstrumentSetup> variants_;
};
