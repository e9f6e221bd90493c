#pragma once
// Base of an effect's data model: owns the parameter manager, forwards the host's parameter calls
// to the parameters, and saves its own small chunk.
#include <atomic>
#include <string>

#include "platform/aax/AaxParameterManager.h"
#include "platform/aax/AaxController.h"
#include "platform/aax/AaxEffectModel.h"

class AAX_CEffectParameters : public AaxEffectModel {
public:
    AAX_CEffectParameters();
    ~AAX_CEffectParameters() override;

    AaxResult initializeInstance(AaxController* controller) override;
    void setAutomationSink(AaxAutomationSink* delegate) override;

    int32_t parameterCount() const override;
    const AaxHostParameter* parameterAt(int32_t position) const override;
    AaxResult parameterValue(AaxParamId id, double* value) const override;

    AaxResult SetParameterNormalizedValue(AaxParamId id, double value) override;
    AaxResult UpdateParameterNormalizedValue(AaxParamId id, double value, AaxUpdateSource source) override;
    AaxResult UpdateParameterNormalizedRelative(AaxParamId id, double delta) override;

    AaxResult GetNumberOfChunks(int32_t* count) const override;
    AaxResult GetChunkIDFromIndex(int32_t index, AaxTypeId* id) const override;
    AaxResult GetChunkSize(AaxTypeId id, uint32_t* size) override;
    AaxResult GetChunk(AaxTypeId id, AaxChunk* chunk) override;
    AaxResult SetChunk(AaxTypeId id, const AaxChunk* chunk) override;

    void RenderAudio(AaxRenderInfo* info) override {}
    void onIdle() override {}

    std::string initializeFailure() const override { return initializeFailure_; }

    // [main thread] The plug-in's own initialisation, run by initializeInstance.
    virtual AaxResult EffectInit() { return kAaxOk; }

    AaxController* controller() const { return controller_; }

    // Number of effect-parameter objects alive in the process (the unload test uses it).
    static int liveInstances();

    // ID of the base class's own chunk.
    static constexpr AaxTypeId kBaseChunkId = aaxFourCC("elck");

protected:
    // [main thread, in EffectInit] Says why the initialisation fails (initializeFailure()).
    void setInitializeFailure(std::string why) { initializeFailure_ = std::move(why); }

    AaxParameterManager parameterManager_;

private:
    AaxController* controller_ = nullptr;
    AaxAutomationSink* automation_ = nullptr;
    std::string initializeFailure_;
};
