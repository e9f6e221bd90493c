#include "platform/aax/AAX_CEffectParameters.h"

#include <algorithm>
#include <cstring>

namespace {
std::atomic<int> liveInstances{0};
}

AAX_CEffectParameters::AAX_CEffectParameters() { liveInstances.fetch_add(1); }
AAX_CEffectParameters::~AAX_CEffectParameters() { liveInstances.fetch_sub(1); }

int AAX_CEffectParameters::LiveInstances() { return liveInstances.load(); }

AAX_Result AAX_CEffectParameters::Initialize(AAX_IController* controller) {
    controller_ = controller;
    AAX_Result result = EffectInit();
    if (automation_) mParameterManager.SetAutomationDelegate(automation_);
    return result;
}

void AAX_CEffectParameters::SetAutomationDelegate(AAX_IAutomationDelegate* delegate) {
    automation_ = delegate;
    mParameterManager.SetAutomationDelegate(delegate);
}

int32_t AAX_CEffectParameters::GetNumberOfParameters() const { return mParameterManager.NumParameters(); }

const AAX_IParameter* AAX_CEffectParameters::GetParameterAt(int32_t position) const {
    return mParameterManager.GetParameter(position);
}

AAX_Result AAX_CEffectParameters::GetParameterNormalizedValue(AAX_CParamID id, double* value) const {
    AAX_IParameter* p = id ? mParameterManager.GetParameterByID(id) : nullptr;
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    if (value) *value = p->GetNormalizedValue();
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetParameterNormalizedValue(AAX_CParamID id, double value) {
    AAX_IParameter* p = id ? mParameterManager.GetParameterByID(id) : nullptr;
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    p->SetNormalizedValue(value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource) {
    AAX_IParameter* p = id ? mParameterManager.GetParameterByID(id) : nullptr;
    if (!p) return AAX_ERROR_INVALID_PARAMETER_ID;
    p->UpdateNormalizedValue(value);
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::UpdateParameterNormalizedRelative(AAX_CParamID id, double delta) {
    double current = 0.0;
    AAX_Result r = GetParameterNormalizedValue(id, &current);
    if (r != AAX_SUCCESS) return r;
    return UpdateParameterNormalizedValue(id, std::clamp(current + delta, 0.0, 1.0), AAX_eUpdateSource_Unspecified);
}

// The base class's own chunk carries no data of its own yet; it is kept so that sessions have a
// stable chunk list.
AAX_Result AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
    if (count) *count = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const {
    if (index != 0) {
        if (id) *id = 0;
        return AAX_ERROR_INVALID_CHUNK_INDEX;
    }
    if (id) *id = kBaseChunkID;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunkSize(AAX_CTypeID id, uint32_t* size) {
    if (id != kBaseChunkID) return AAX_ERROR_INVALID_CHUNK_INDEX;
    if (size) *size = 0;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) {
    if (id != kBaseChunkID) return AAX_ERROR_INVALID_CHUNK_INDEX;
    if (!chunk) return AAX_ERROR_INVALID_ARGUMENT;
    chunk->fHeader.fSize = 0;
    chunk->fHeader.fVersion = 1;
    return AAX_SUCCESS;
}

AAX_Result AAX_CEffectParameters::SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) {
    if (id != kBaseChunkID) return AAX_ERROR_INVALID_CHUNK_INDEX;
    return chunk ? AAX_SUCCESS : AAX_ERROR_INVALID_ARGUMENT;
}
