/*
 * Default behaviour of an effect's data model: it looks parameters up by ID in the manager,
 * forwards value changes to them, and offers a single empty chunk. Initialisation stores the
 * controller, runs EffectInit and then connects the automation sink. Output pointers may be null
 * in the query methods, which then only report whether the parameter or chunk exists.
 */
#include "platform/aax/AAX_CEffectParameters.h"

#include <algorithm>
#include <cstring>

namespace {
// Shared by all instances; atomic, so objects may be created and destroyed on different threads
// without losing a count.
std::atomic<int> instancesAlive{0};
}

AAX_CEffectParameters::AAX_CEffectParameters() { instancesAlive.fetch_add(1); }
AAX_CEffectParameters::~AAX_CEffectParameters() { instancesAlive.fetch_sub(1); }

int AAX_CEffectParameters::liveInstances() { return instancesAlive.load(); }

AaxResult AAX_CEffectParameters::initializeInstance(AaxController* controller) {
    // Set before EffectInit so that the controller is already available to it.
    controller_ = controller;
    AaxResult result = EffectInit();
    // Passes on a sink that was set before initialisation, so it is in place whatever EffectInit
    // did to the manager. This happens even when EffectInit fails, and its result is still
    // returned.
    if (automation_) parameterManager_.setAutomationSink(automation_);
    return result;
}

// Works before or after initialisation: the pointer is remembered for initializeInstance and also
// takes effect at once.
void AAX_CEffectParameters::setAutomationSink(AaxAutomationSink* delegate) {
    automation_ = delegate;
    parameterManager_.setAutomationSink(delegate);
}

int32_t AAX_CEffectParameters::parameterCount() const { return parameterManager_.count(); }

const AaxHostParameter* AAX_CEffectParameters::parameterAt(int32_t position) const {
    return parameterManager_.GetParameter(position);
}

AaxResult AAX_CEffectParameters::parameterValue(AaxParamId id, double* value) const {
    // A null ID is answered like an unknown one and never reaches the manager's lookup.
    AaxHostParameter* p = id ? parameterManager_.byId(id) : nullptr;
    if (!p) return kAaxErrNoSuchParameter;
    if (value) *value = p->normalizedValue();
    return kAaxOk;
}

AaxResult AAX_CEffectParameters::SetParameterNormalizedValue(AaxParamId id, double value) {
    AaxHostParameter* p = id ? parameterManager_.byId(id) : nullptr;
    if (!p) return kAaxErrNoSuchParameter;
    p->setNormalizedValue(value);
    return kAaxOk;
}

// Goes through acceptHostValue, where SetParameterNormalizedValue uses setNormalizedValue. The
// update source is ignored here.
AaxResult AAX_CEffectParameters::UpdateParameterNormalizedValue(AaxParamId id, double value, AaxUpdateSource) {
    AaxHostParameter* p = id ? parameterManager_.byId(id) : nullptr;
    if (!p) return kAaxErrNoSuchParameter;
    p->acceptHostValue(value);
    return kAaxOk;
}

AaxResult AAX_CEffectParameters::UpdateParameterNormalizedRelative(AaxParamId id, double delta) {
    double current = 0.0;
    AaxResult r = parameterValue(id, &current);
    if (r != kAaxOk) return r;
    // The sum is kept within 0 to 1: a current value of 0.9 with a delta of 0.25 gives 1.15, which
    // becomes 1.0.
    return UpdateParameterNormalizedValue(id, std::clamp(current + delta, 0.0, 1.0), kAaxFromUnspecified);
}

// The base class's own chunk carries no data of its own yet; it is kept so that sessions have a
// stable chunk list.
AaxResult AAX_CEffectParameters::GetNumberOfChunks(int32_t* count) const {
    if (count) *count = 1;
    return kAaxOk;
}

AaxResult AAX_CEffectParameters::GetChunkIDFromIndex(int32_t index, AaxTypeId* id) const {
    if (index != 0) {
        // Clears the output so that a caller ignoring the result doesn't go on with a stale ID.
        if (id) *id = 0;
        return kAaxErrNoSuchChunk;
    }
    if (id) *id = kBaseChunkId;
    return kAaxOk;
}

AaxResult AAX_CEffectParameters::GetChunkSize(AaxTypeId id, uint32_t* size) {
    if (id != kBaseChunkId) return kAaxErrNoSuchChunk;
    if (size) *size = 0;
    return kAaxOk;
}

AaxResult AAX_CEffectParameters::GetChunk(AaxTypeId id, AaxChunk* chunk) {
    if (id != kBaseChunkId) return kAaxErrNoSuchChunk;
    if (!chunk) return kAaxErrBadArgument;
    // Only the header is written. The zero size must agree with the answer of GetChunkSize.
    chunk->header.dataSize = 0;
    chunk->header.version = 1;
    return kAaxOk;
}

AaxResult AAX_CEffectParameters::SetChunk(AaxTypeId id, const AaxChunk* chunk) {
    // The ID is checked before the pointer, so an unknown ID with a null chunk reports the missing
    // chunk. A non-null chunk is accepted without reading it, as there is nothing to restore.
    if (id != kBaseChunkId) return kAaxErrNoSuchChunk;
    return chunk ? kAaxOk : kAaxErrBadArgument;
}
