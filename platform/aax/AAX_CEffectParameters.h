#pragma once
// Base of an effect's data model: owns the parameter manager, forwards the host's parameter calls
// to the parameters, and saves its own small chunk.
#include <atomic>

#include "platform/aax/AAX_CParameterManager.h"
#include "platform/aax/AAX_IController.h"
#include "platform/aax/AAX_IEffectParameters.h"

class AAX_CEffectParameters : public AAX_IEffectParameters {
public:
    AAX_CEffectParameters();
    ~AAX_CEffectParameters() override;

    AAX_Result Initialize(AAX_IController* controller) override;
    void SetAutomationDelegate(AAX_IAutomationDelegate* delegate) override;

    int32_t GetNumberOfParameters() const override;
    const AAX_IParameter* GetParameterAt(int32_t position) const override;
    AAX_Result GetParameterNormalizedValue(AAX_CParamID id, double* value) const override;

    AAX_Result SetParameterNormalizedValue(AAX_CParamID id, double value) override;
    AAX_Result UpdateParameterNormalizedValue(AAX_CParamID id, double value, AAX_EUpdateSource source) override;
    AAX_Result UpdateParameterNormalizedRelative(AAX_CParamID id, double delta) override;

    AAX_Result GetNumberOfChunks(int32_t* count) const override;
    AAX_Result GetChunkIDFromIndex(int32_t index, AAX_CTypeID* id) const override;
    AAX_Result GetChunkSize(AAX_CTypeID id, uint32_t* size) override;
    AAX_Result GetChunk(AAX_CTypeID id, AAX_SPlugInChunk* chunk) override;
    AAX_Result SetChunk(AAX_CTypeID id, const AAX_SPlugInChunk* chunk) override;

    void RenderAudio(AAX_SInstrumentRenderInfo* info) override {}
    void TimerWakeup() override {}

    // [main thread] The plug-in's own initialisation, run by Initialize.
    virtual AAX_Result EffectInit() { return AAX_SUCCESS; }

    AAX_IController* Controller() const { return controller_; }

    // Number of effect-parameter objects alive in the process (the unload test uses it).
    static int LiveInstances();

    // ID of the base class's own chunk.
    static constexpr AAX_CTypeID kBaseChunkID = AAX_FourCC("elck");

protected:
    AAX_CParameterManager mParameterManager;

private:
    AAX_IController* controller_ = nullptr;
    AAX_IAutomationDelegate* automation_ = nullptr;
};
