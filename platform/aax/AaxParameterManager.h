#pragma once
// The parameters of one effect instance, in the order they were added, found by ID.
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/aax/AaxHostParameter.h"

class AaxParameterManager {
public:
    // [main thread] Takes ownership. A parameter whose ID is already present is refused (false).
    bool add(std::unique_ptr<AaxHostParameter> parameter);
    // [any thread, after set-up]
    AaxHostParameter* byId(const std::string& id) const;
    AaxHostParameter* GetParameter(int32_t position) const;
    int32_t count() const { return int32_t(parameters_.size()); }
    void setAutomationSink(AaxAutomationSink* delegate);

private:
    std::vector<std::unique_ptr<AaxHostParameter>> parameters_;
    std::map<std::string, AaxHostParameter*, std::less<>> byId_;
};
