#pragma once
// The host binding's data model of one plug-in instance: publishes the 725 synthesizer parameters
// and the bypass parameter, passes host changes to the instance core and editor edits to the host,
// renders blocks from MIDI and transport, and saves and restores the plug-in chunk.
#include <array>
#include <atomic>
#include <map>
#include <memory>
#include <string>

#include "instance/PluginBase.h"
#include "platform/aax/AAX_CInstrumentParameters.h"

class AaxMidiNode;

class Zelvo_Parameters : public AAX_CInstrumentParameters {
public:
    static constexpr AaxTypeId kPluginChunkID = aaxFourCC("Zlv2");
    static constexpr const char* kBypassID = "MasterBypassID";
    static constexpr int kRenderBufferSize = 8192;   // samples per internal buffer

    // [main thread] The creation procedure the descriptor registers: a new object, or null.
    static void* create();

    Zelvo_Parameters();
    ~Zelvo_Parameters() override;

    // [main thread]
    AaxResult SetParameterNormalizedValue(AaxParamId id, double value) override;
    AaxResult UpdateParameterNormalizedValue(AaxParamId id, double value, AaxUpdateSource source) override;
    AaxResult UpdateParameterNormalizedRelative(AaxParamId id, double delta) override;
    AaxResult GetNumberOfChunks(int32_t* count) const override;
    AaxResult GetChunkIDFromIndex(int32_t index, AaxTypeId* id) const override;
    AaxResult GetChunkSize(AaxTypeId id, uint32_t* size) override;
    AaxResult GetChunk(AaxTypeId id, AaxChunk* chunk) override;
    AaxResult SetChunk(AaxTypeId id, const AaxChunk* chunk) override;
    AaxResult EffectInit() override;
    AaxResult loadPresetFile(const char* path, std::string* error) override;
    void onIdle() override;
    // [audio thread]
    void RenderAudio(AaxRenderInfo* info) override;

    // [audio thread] Decodes the node's packets whose timestamps fall in [first, first + frames),
    // passing each to the engine at its offset from first. Returns 0.
    virtual int processMidi(AaxMidiNode* node, int32_t first, int32_t frames, bool playing);
    // [any thread]
    virtual int getParameterIndex(const std::string& id) const;
    virtual const char* getParameterId(int index) const;
    // [editor thread, never the audio thread] An edit that the host should record.
    virtual AaxResult setParameterFromGui(int index, float value);
    // [audio thread] A wheel moved by MIDI (index P::mod_wheel or P::bend_wheel, value 0..1): the
    // host parameter takes the value and asks the host to record it, as an edit does, and the core
    // and the engine take it before the next block; nothing on the way locks, allocates or runs
    // code of the main thread. Other indices are ignored.
    void setWheelFromMidi(int index, float value);
    // [GUI thread] New state names of an integer parameter ("flt1_mode", "flt2_mode").
    virtual void setParameterStateNames(const std::string& id, const std::string& words);

    PluginBase* getCore() const { return core_.get(); }
    bool isBypassed() const { return bypassed_.load(std::memory_order_acquire); }

private:
    AaxResult initialize();
    void renderSlice(float** outputs, int32_t first, int32_t frames);
    // [audio thread] Clears the note events and arpeggiator restarts the engine holds for a slice.
    void startSliceEvents();
    void learnCapture(int index);
    // The normalised value the host holds for value of parameter index, whose host parameter is p.
    double hostValueOf(int index, float value, const AaxHostParameter& p) const;
    // [main thread] Every host parameter takes the value the core holds, as a restore or a preset
    // load left it, so that automation lanes show it and writing it back changes nothing. No
    // automation is written for it.
    void showCoreValues();

    std::unique_ptr<PluginBase> core_;
    std::map<int, std::string> indexToId_;
    std::map<std::string, int, std::less<>> idToIndex_;
    int32_t pluginChunkIndex_ = 1;
    // The wheels' host parameters, looked up once: the audio thread reaches them without a map.
    AaxHostParameter* modWheel_ = nullptr;
    AaxHostParameter* bendWheel_ = nullptr;
    std::atomic<bool> bypassed_{false};
    std::atomic<bool> rendering_{false};   // inside RenderAudio (the thread checks of debug builds)
    bool wasPlaying_ = false;
    int32_t currentBlockFrames_ = 0;   // frames of the host block being rendered
    std::string pendingChunk_;   // the bytes GetChunkSize measured, handed out by GetChunk
    uint32_t shownGeneration_ = 0;   // the core's reload generation the host parameters show
    alignas(64) std::array<float, kRenderBufferSize> left_{};
    alignas(64) std::array<float, kRenderBufferSize> right_{};
};
