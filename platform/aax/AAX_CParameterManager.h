#pragma once
// The parameters of one effect instance, in the order they were added, found by ID.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AAX_IParameter.h"

class AAX_CParameterManager {
public:
    // [main thread] Takes ownership. A parameter whose ID is already present is refused (false).
    bool AddParameter(std::unique_ptr<AAX_IParameter> parameter);
    // [any thread, after set-up]
    AAX_IParameter* GetParameterByID(const std::string& id) const;
    AAX_IParameter* GetParameter(int32_t position) const;
    int32_t NumParameters() const { return int32_t(parameters_.size()); }
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate);

private:
    std::vector<std::unique_ptr<AAX_IParameter>> parameters_;
    std::map<std::string, AAX_IParameter*, std::less<>> byId_;
};
