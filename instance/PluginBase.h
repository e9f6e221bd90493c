#pragma once
// The host-format-independent core of one plug-in instance. It owns every long-lived object of the
// instance, carries parameter values, sample rate, block size and tempo to the engine, and handles
// MIDI controllers and MIDI learn.
//
// Threads: the host's main thread (initialisation, host parameter calls, chunk restore, idle,
// destruction), the audio thread (handleFromUI, beginBlock, onMidiController, updateStatusBlock)
// and the editor's thread. The engine is changed only on the audio thread: changes from the other
// threads travel through the FromUI queue or the engine-command queue and are applied at the start
// of the next block.
#include <array>
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>

#include "core/Config.h"
#include "core/EngineStatus.h"
#include "core/EventBus.h"
#include "core/MessageQueue.h"
#include "core/ParameterMailbox.h"
#include "core/MidiLearnTable.h"
#include "core/ParameterInfo.h"
#include "core/ParameterTable.h"
#include "core/UIMessages.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/MetadataStorage.h"
#include "storage/MicrotuningState.h"
#include "instance/ScaleHandoff.h"

class APlugin;
class PresetManagerModel;

// A request that arises on the audio thread and must be carried out on the main thread: a preset
// switch asked for by a program change or a learned controller.
struct SwitchPresetRequest {
    int32_t kind;    // 0 previous, 2 next, 3 by index
    int32_t index;   // -1 unless kind 3
    uint8_t fromMidiLearn, skipHistory, editorOpen, reserved;
};

// A change for the engine made off the audio thread (parameter, tuning, rate, block size).
struct EngineCommand {
    int32_t type;
    int32_t value;   // parameter index, note, block size (samples) or the bits of a rate in Hz
    float parameterValue;
};

class PluginBase : public IEventProcessor {
public:
    using ToUI = ToUIMessage;
    using FromUI = FromUIMessage;

    static constexpr int kParameterCount = ::kParameterCount;
    static constexpr int kMaxBlockSize = 8192;   // samples

    // [main thread]
    PluginBase();
    ~PluginBase() override;

    // [bus thread] Events of the instance's bus: a preset loaded while the editor is closed becomes
    // the bank's working preset and reaches the engine before the next block.
    void process(IEvent* event) override;

    // [main thread] Definitions, MIDI-learn table, presets, configuration, values.
    virtual void initialize();
    virtual MidiLearnTable* getMidiLearnTable() { return &midiLearn_; }
    // [main thread] Creates (true) or deletes (false) the engine.
    virtual bool setActive(bool active);
    // [audio thread] One controller message (0..127, 0..127), through the MIDI-learn table.
    virtual void onMidiController(int controller, int value);

    // [main or GUI thread] Tuning forwarding; the engine takes it at the start of the next block.
    // applyScale: the tuning state's scale (equal temperament when it has no entries).
    virtual void applyScale();
    // resetScale: equal temperament; the tuning state's selected-scale name becomes empty.
    virtual void resetScale();
    // Stored in the tuning state (note kept within 0..127, index within 0..7), then to the engine.
    virtual void setReferenceNote(int note);
    virtual void setA4FrequencyIndex(int index);
    int getReferenceNote() const { return tuning_.getReferenceNote(); }
    int getA4FrequencyIndex() const { return tuning_.getA4Index(); }

    virtual APlugin* getEngine() { return engine_.get(); }
    virtual EventBus* getEventBus() { return &eventBus_; }
    virtual Bank* getBank() { return &bank_; }
    virtual Chunk* getChunk() { return &chunk_; }
    // [main or GUI thread] The instance's workspace database.
    virtual MetadataStorage* getMetadataStorage() { return &metadataStorage_; }
    // [main or GUI thread] The browser model, from the end of initialize() to the destructor.
    virtual PresetManagerModel* getPresetManagerModel() { return presetManagerModel_.get(); }
    // [main or GUI thread] The instance's tuning state; a changed scale reaches the engine only
    // through applyScale.
    virtual MicrotuningState* getMicrotuning() { return &tuning_; }
    // [main or GUI thread] Rereads the configuration file when it changed on disk.
    virtual Config* getConfig();
    ParameterInfo* getParameterInfo(int index) { return bank_.getParameterInfo(index); }
    virtual void buildParameterTable();

    // [main or editor thread, never the audio thread] index 0..724; others are ignored.
    virtual void setParameter(int index, float value, bool notify);
    // [audio thread] A parameter moved by MIDI (a wheel, a learned controller, a macro controller;
    // index 0..724, others are ignored): into the record and the values, to the engine before the
    // next block and to an open editor, as setParameter does, without locking or allocating. What
    // the engine makes in memory for a value before it plays it (comb lines) is left to the main
    // thread's next runIdleTasks; the engine plays the value meanwhile on the memory it has. An editor
    // edit of the parameter that came before it and still waits in the FromUI queue is passed over.
    void setParameterFromAudio(int index, float value);
    virtual float getParameter(int index) const;
    virtual void getParameterShortName(int index, char* buffer16) const;
    virtual void getParameterText(int index, float value, char* buffer, int length, const std::map<int, int>* map);
    virtual void getParameterName(int index, char* buffer, int length) const;

    // [main thread]
    virtual void setBlockSize(int samples);
    virtual void setSampleRate(float rateHz);
    virtual float getSampleRate() const { return sampleRate_.load(std::memory_order_acquire); }
    virtual void setTempo(float beatsPerMinute) { tempo_ = beatsPerMinute; }
    virtual float getTempo() const { return tempo_; }
    virtual int getBlockSize() const { return blockSize_.load(std::memory_order_acquire); }
    virtual bool checkParameterClass(int index) const;
    virtual bool isBlockSizeTooLarge() const { return blockSizeTooLarge_.load(); }
    virtual void notifyAllParametersChanged();
    // [main thread] Parameter values from the records; the engine reloads them before the next block.
    virtual void reloadParameters(bool notify);
    virtual bool onStateReloaded() { return true; }
    virtual bool isGuiActive() const { return editorOpen_.load(std::memory_order_acquire); }
    // [main thread] The editor's shell says when its views exist. Unlike isGuiActive, which the audio
    // thread learns at its next block, this holds at once, so a load is recorded in the history by
    // exactly one of the two (the editor while it is shown, else the instance).
    void setEditorShown(bool shown) { editorShown_.store(shown, std::memory_order_release); }
    bool isEditorShown() const { return editorShown_.load(std::memory_order_acquire); }
    virtual const float* getParameterValues() const { return values_.data(); }
    // [any thread] Counts the times all parameter values were replaced at once (a state restore, a
    // preset load, an engine reload), so that a host binding knows when to show the new values.
    uint32_t reloadGeneration() const { return reloadGeneration_.load(std::memory_order_acquire); }

    // [audio thread] One FromUI message; parameterSet becomes true for type 251. False for unknown types.
    bool handleFromUI(const FromUI& message, bool& parameterSet);
    // [audio thread] End of every block.
    void updateStatusBlock(bool bypassed);
    const EngineStatus& getStatusBlock() const { return status_; }

    // [audio thread] Start of every block: engine commands from the other threads, then the FromUI
    // queue. Returns whether a set-parameter message was among them (the matrix routes are then
    // rebuilt by the caller).
    bool beginBlock();
    // [audio thread] The sample rate the host reports for this block; re-prepares the engine when
    // it changed (the only allocation on the audio thread besides a first queue post).
    void onHostSampleRate(float rateHz);

    // Queues. post* from any thread (postFromUI never inside a render call: it prepares the engine
    // for the values it carries); take* from the one consumer thread.
    bool postToUI(const ToUI& message) { return toUI_.post(message); }
    bool postFromUI(const FromUI& message);
    bool takeToUI(ToUI& message) { return toUI_.take(message); }
    // The queues themselves, for the editor, which is the ToUI queue's one consumer.
    MessageQueue<ToUI>& getToUIQueue() { return toUI_; }
    MessageQueue<FromUI>& getFromUIQueue() { return fromUI_; }

    // [audio thread] A MIDI program change: asks for a preset switch by index, published off the
    // audio thread by runIdleTasks.
    void onProgramChange(int program) { requestSwitchPreset(3, program, false, true, isGuiActive()); }

    // [main thread] Work the audio thread asked for: the MIDI-learn table's save, preset switches
    // and the engine memory of values set by MIDI; and the notice of a restored state. Called from
    // the host's idle.
    void runIdleTasks();
    // [any thread, usually the host's thread that restored the state] Asks runIdleTasks to publish
    // ReloadChunkEvent: its receivers read the database and change the browser's views, which belongs
    // on the thread that runs the instance's idle and the editor, not inside the host's restore call.
    // A failure of the restore's storage work (code not 0) is written to stderr there, and shown in
    // the storage-error dialog once an editor is open to show it.
    void requestStateReloadedNotice(const StorageResult& failure = StorageResult());

    // [main thread] Takes the next preset switch that the audio thread asked for (runIdleTasks
    // publishes them on the event bus once it exists).
    bool takeSwitchPresetRequest(SwitchPresetRequest& request) { return switchRequests_.take(request); }

private:
    void storeValue(int index, float value);
    // [any thread] Tells an open editor of a changed parameter (ToUI 49, or 50 after an overflow).
    void postParameterToUI(int index, float value);
    // [audio thread] An editor edit: into the record, the values and the engine.
    void applyEdit(int index, double value);
    void postEngineCommand(int32_t type, int32_t value, float parameterValue = 0.0f);
    void requestSwitchPreset(int32_t kind, int32_t index, bool fromLearn, bool skipHistory, bool editorOpen);
    void reloadEngine();
    void applyEngineCommand(const EngineCommand& command);
    void prepareEngine(float rateHz, int blockSize);
    void sendTuningToEngine();
    void postTuning(bool scaleOn);
    void syncEngineTuning();

    std::atomic<int32_t> blockSize_{0};
    std::atomic<bool> blockSizeTooLarge_{false};
    std::atomic<float> sampleRate_{0.0f};
    float tempo_ = 0.0f;
    std::unique_ptr<APlugin> engine_;
    Bank bank_;
    Chunk chunk_;
    Config config_;
    MicrotuningState tuning_;
    // The tuning the engine is to have, written off the audio thread and read by it when a tuning
    // command (or a reload after a lost command) arrives: the latest values win whatever order
    // the commands come in.
    std::atomic<int32_t> engineReferenceNote_{MicrotuningState::kDefaultReferenceNote};
    std::atomic<int32_t> engineA4Index_{MicrotuningState::kDefaultA4Index};
    std::atomic<bool> engineScaleOn_{false};
    // The scale's pitch table on its way to the engine, which keeps its own copy.
    ScaleHandoff scaleHandoff_{MicrotuningState::kMaxEntries};
    int engineScaleEntries_ = 0;   // [audio thread] entries of the engine's copy of the scale
    EventBus eventBus_;
    std::unique_ptr<PresetManagerModel> presetManagerModel_;  // deleted before the bus
    MidiLearnTable midiLearn_;
    std::atomic<bool> editorOpen_{false};
    std::array<float, ::kParameterCount> values_{};
    // [main thread, or wherever values change outside the audio thread] Makes the wave tables that
    // parameter index (-1: every parameter) selects with the current values resident; the saw
    // tables only when saws.
    void warmWavetables(int index, bool saws);
    // [setting thread, never the audio thread] The engine makes what value (of parameter index),
    // or the records' values, need in memory before it takes them.
    void prepareEngineFor(int index, float value);
    void prepareEngineForRecords();
    MessageQueue<ToUI> toUI_;
    MessageQueue<FromUI> fromUI_;
    MessageQueue<SwitchPresetRequest> switchRequests_;
    MessageQueue<EngineCommand> engineCommands_;
    std::atomic<bool> reloadNoticePending_{false};
    std::atomic<bool> editorShown_{false};
    Mutex restoreFailureLock_;
    StorageResult restoreFailure_;  // guarded by restoreFailureLock_
    // [main thread] A restore's failure not yet shown in the editor, which was closed when it came.
    StorageResult heldRestoreFailure_;
    // Parameter values for the engine, and editor edits that found the FromUI queue full: each
    // keeps the latest value per parameter, so a flood of changes coalesces instead of growing.
    ParameterMailbox engineParameters_;
    ParameterMailbox lateEdits_;
    // An editor edit and a controller move of one parameter in the same block end as the later of
    // the two, as they came, although the moves reach the engine before the queue's edits. Edits
    // are counted per parameter as they go into the FromUI queue, and a move notes the count it
    // found: an edit taken from the queue whose number is within that count came before the move
    // and is passed over, so that the engine and the values end on the later one (which the editor
    // shows: it ends a controller's parameter on the values, EditorBase::onIdle).
    std::array<std::atomic<uint32_t>, ::kParameterCount> editsQueued_{};
    std::array<uint32_t, ::kParameterCount> editsTaken_{};       // [audio thread]
    std::array<uint32_t, ::kParameterCount> editsBeforeMove_{};  // [audio thread]
    // Values the audio thread took that the engine needs memory made for (prepareEngineFor),
    // drained by runIdleTasks on the main thread.
    ParameterMailbox preparations_;
    // An editor notice of a changed parameter found the ToUI queue full: the editor is told to
    // read every value once there is room again.
    std::atomic<bool> editorResync_{false};
    // Set when a queue overflowed: the audio thread then reloads every parameter instead.
    std::atomic<bool> reloadPending_{false};
    std::atomic<uint32_t> reloadGeneration_{0};
    EngineStatus status_{};
    // The workspace database; the chunk reads its UUID and looks up the saved preset's location.
    MetadataStorage metadataStorage_;
};
