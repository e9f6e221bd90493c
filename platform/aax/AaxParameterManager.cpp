/*
 * Keeps the parameters in an owning vector for order and a map of plain pointers for lookup by ID.
 */
#include "platform/aax/AaxParameterManager.h"

bool AaxParameterManager::add(std::unique_ptr<AaxHostParameter> parameter) {
    if (!parameter || byId_.count(parameter->id())) return false;
    // The map entry comes first, because the move below leaves the pointer null.
    byId_[parameter->id()] = parameter.get();
    parameters_.push_back(std::move(parameter));
    return true;
}

AaxHostParameter* AaxParameterManager::byId(const std::string& id) const {
    auto it = byId_.find(id);
    return it == byId_.end() ? nullptr : it->second;
}

AaxHostParameter* AaxParameterManager::GetParameter(int32_t position) const {
    return position >= 0 && position < count() ? parameters_[size_t(position)].get() : nullptr;
}

void AaxParameterManager::setAutomationSink(AaxAutomationSink* delegate) {
    // Reaches only parameters already added; later ones get no sink from here.
    for (auto& p : parameters_) p->setAutomationSink(delegate);
}
