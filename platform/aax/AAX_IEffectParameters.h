#pragma once
// The data model of one effect instance, as the host drives it. Created through the descriptor's
// parameters procedure; the host deletes it when the instance goes away.
#include <string>

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_IParameter.h"
#include "platform/aax/AAX_SInstrumentRenderInfo.h"
#include "platform/aax/AAX_SPlugInChunk.h"

class AAX_IAutomationDelegate;
class AAX_IController;

class AAX_IEffectParameters {
public:
    virtual ~AAX_IEffectParameters() = default;

    // [main thread] once, before anything else; runs the plug-in's initialisation.
    virtual AAX_Result Initialize(AAX_IController* controller) = 0;
    // [main thread] where plug-in changes of parameters are sent for the host to confirm.
    virtual void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) = 0;

    // [any thread] Parameters in the order the plug-in added them.
    virtual int32_t GetNumberOfParameters() const = 0;
    virtual const AAX_IParameter* GetParameterAt(int32_t position) const = 0;
    virtual AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const = 0;

    // [main thread] Parameter changes from the host.
    virtual AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) = 0;
    virtual AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) = 0;
    virtual AAX_Result UpdateParameterNormalizedRelative(AAX_CParamID id, double delta) = 0;

    // [main thread] Session chunks. For GetChunk the host allocates the size GetChunkSize reported
    // and passes it in chunk->fHeader.fSize; the plug-in writes at most that many bytes and stores the count.
    virtual AAX_Result GetNumberOfChunks(int32_t* count) const = 0;
    virtual AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const = 0;
    virtual AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) = 0;
    virtual AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) = 0;
    virtual AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) = 0;

    // [audio thread] One block.
    virtual void RenderAudio(AAX_SInstrumentRenderInfo* info) = 0;

    // [main thread] Called by the host from its idle loop, tens of times a second.
    virtual void TimerWakeup() = 0;
};
