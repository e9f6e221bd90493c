#pragma once
// The data model of one effect instance, as the host drives it. Created through the descriptor's
// parameters procedure; the host deletes it when the instance goes away.
#include <string>

#include "platform/aax/AaxTypes.h"
#include "platform/aax/AaxHostParameter.h"
#include "platform/aax/AaxRenderInfo.h"
#include "platform/aax/AaxChunk.h"

class AaxAutomationSink;
class AaxController;

class AaxEffectModel {
public:
    virtual ~AaxEffectModel() = default;

    // [main thread] once, before anything else; runs the plug-in's initialisation.
    virtual AaxResult initializeInstance(AaxController* controller) = 0;
    // [main thread] After initializeInstance failed: why, in a few words for the user ("cannot start a
    // thread: Resource temporarily unavailable"); empty when the plug-in cannot say.
    virtual std::string initializeFailure() const { return {}; }
    // [main thread] where plug-in changes of parameters are sent for the host to confirm.
    virtual void setAutomationSink(AaxAutomationSink* delegate) = 0;

    // [any thread] Parameters in the order the plug-in added them.
    virtual int32_t parameterCount() const = 0;
    virtual const AaxHostParameter* parameterAt(int32_t position) const = 0;
    virtual AaxResult parameterValue(AaxParamId id, double* value) const = 0;

    // [main thread] Parameter changes from the host.
    virtual AaxResult SetParameterNormalizedValue(AaxParamId id, double value) = 0;
    virtual AaxResult UpdateParameterNormalizedValue(AaxParamId id, double value, AaxUpdateSource source) = 0;
    virtual AaxResult UpdateParameterNormalizedRelative(AaxParamId id, double delta) = 0;

    // [main thread] Session chunks. For GetChunk the host allocates the size GetChunkSize reported
    // and passes it in chunk->header.dataSize; the plug-in writes at most that many bytes and stores the count.
    virtual AaxResult GetNumberOfChunks(int32_t* count) const = 0;
    virtual AaxResult GetChunkIDFromIndex(int32_t index, AaxTypeId* id) const = 0;
    virtual AaxResult GetChunkSize(AaxTypeId id, uint32_t* size) = 0;
    virtual AaxResult GetChunk(AaxTypeId id, AaxChunk* chunk) = 0;
    virtual AaxResult SetChunk(AaxTypeId id, const AaxChunk* chunk) = 0;

    // [main thread] The host asks the plug-in to load one of the plug-in's own preset files, as the
    // user would pick it in the plug-in's preset browser. kAaxErrNotImplemented from a plug-in that
    // has no preset files; any other failure comes with a message in *error.
    virtual AaxResult loadPresetFile(const char* path, std::string* error) { return kAaxErrNotImplemented; }

    // [audio thread] One block.
    virtual void RenderAudio(AaxRenderInfo* info) = 0;

    // [main thread] Called by the host from its idle loop, tens of times a second.
    virtual void onIdle() = 0;
};
