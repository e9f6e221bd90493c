/*
 * Stores parameters in a vector that owns them and fixes their order, with a map of raw pointers
 * for lookup by ID. Both lookups return null when nothing matches.
 */
#include "platform/aax/AAX_CParameterManager.h"

bool AAX_CParameterManager::AddParameter(std::unique_ptr<AAX_IParameter> parameter) {
    if (!parameter || byId_.count(parameter->Identifier())) return false;
    // Indexed before the move below empties parameter; the pointer stays valid because vector
    // growth moves only the owning pointers.
    byId_[parameter->Identifier()] = parameter.get();
    parameters_.push_back(std::move(parameter));
    return true;
}

AAX_IParameter* AAX_CParameterManager::GetParameterByID(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

AAX_IParameter* AAX_CParameterManager::GetParameter(int32_t position) const {
    return position >= 0 && position < NumParameters() ? parameters_[size_t(position)].get() : nullptr;
}

void AAX_CParameterManager::SetAutomationDelegate(AAX_IAutomationDelegate* delegate) {
    for (auto& p : parameters_) p->SetAutomationDelegate(delegate);
}
