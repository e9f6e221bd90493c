#include "instance/PluginBase.h"

#include "online/OnlineSaleNoticeService.h"
#include "platform/gui/IdleScheduler.h"
#include "platform/os/MutexGuard.h"
#include "storage/LoadHistory.h"

#include "library/PresetManagerModel.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <utility>

#include "core/DataFolders.h"
#include "core/EventIds.h"
#include "core/MessageQueueImpl.h"
#include "core/PresetEvents.h"
#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleArp.h"
#include "engine/osc/MixedTables.h"
#include "engine/osc/WavetableUse.h"
#include "engine/osc/Wavetables.h"
#include "platform/os/MutexGuard.h"
#include "platform/os/ThreadCheck.h"
#include "storage/Preset.h"

template class MessageQueue<SwitchPresetRequest>;
template class MessageQueue<EngineCommand>;

namespace {

// Engine commands made off the audio thread.
enum : int32_t {
    kCommandBlockSize = 1,
    kCommandSampleRate = 2,   // value: the bits of the float rate in Hz
    kCommandTuning = 3,   // the engine takes the latest tuning values and any waiting scale table
    kCommandSetParameter = 7,   // value: parameter index; parameterValue: the value the record holds
};

// A controller learned to one of these parameters sweeps only their first K options.
struct StepScale {
    int parameter;
    int options;
};
constexpr StepScale kStepScales[] = {
    {25, 4},   {44, 4},   {63, 4},   {82, 4},     // osc1_type .. osc4_type
    {32, 49},  {51, 49},  {70, 49},  {89, 49},    // osc1_wave .. osc4_wave
    {36, 9},   {55, 9},   {74, 9},   {93, 9},     // osc1_ucnt .. osc4_ucnt
    {37, 9},   {56, 9},   {75, 9},   {94, 9},     // osc1_uoct .. osc4_uoct
    {250, 9},                                     // phs_stages
    {101, 5},  {102, 5},  {105, 5},  {106, 5},    // flt1_type, flt1_mode, flt2_type, flt2_mode
    {178, 21}, {194, 21}, {210, 21}, {226, 21},   // lfo1_time .. lfo4_time
    {269, 21}, {270, 21}, {282, 21},              // del_stimeL, del_stimeR, rev_pretimeS
    {523, 21}, {627, 21},                         // stp1_time, stp2_time
    {241, 11},                                    // shp_mode
    {279, 2},                                     // rev_mode
};

int stepScaleOptions(int parameter) {
    for (const StepScale& s : kStepScales)
        if (s.parameter == parameter) return s.options;
    return 0;
}

constexpr int kMacroControllerFirst = 14;   // controllers 14..17 drive the macros while unlearned
constexpr int kMacroFirst = 714;
constexpr int kMatrixSourceMod1 = 25;      // engine source ids of the macros Mod1..Mod4
constexpr int kMatrixSourceModWheel = 16;

void copyText(const char* text, char* buffer, int length) {
    if (!buffer || length <= 0) return;
    size_t n = std::min(std::strlen(text), size_t(length - 1));
    std::memcpy(buffer, text, n);
    buffer[n] = '\0';
}

}  // namespace

PluginBase::PluginBase() : midiLearn_(getAppDataFolder() + "midi_learn.tbl") {}

PluginBase::~PluginBase() {
    eventBus_.unsubscribeAll(this);
    presetManagerModel_.reset();
    setActive(false);
}

void PluginBase::process(IEvent* event) {
    if (!event || event->getType() != EventIds::OnPresetLoaded || isGuiActive()) return;
    auto* loaded = static_cast<OnPresetLoadedEvent*>(event);
    if (!loaded->getParam()) return;
    bank_.selectPreset(0);
    bank_.loadPreset(loaded->getParam(), false);
    for (int i = 0; i < kParameterCount; ++i) storeValue(i, bank_.getParameterInfo(i)->value);
    reloadGeneration_.fetch_add(1, std::memory_order_acq_rel);
    if (!postFromUI({FromUIType::ReloadParameters, 0, 0.0})) reloadPending_.store(true);
    // With the editor shown, the editor records the load (ToUI 61).
    if (!loaded->skipHistory && !isEditorShown()) recordPresetLoad(metadataStorage_, eventBus_, loaded->getParam()->getDatabaseId());
}

void PluginBase::initialize() {
    status_.parameterValues = values_.data();
    blockSize_.store(128);
    sampleRate_.store(44100.0f);
    buildParameterTable();
    midiLearn_.load();
    // The item maps of the matrix parameters are built on first use; build them here, off the
    // audio thread.
    for (int i = 0; i < kParameterCount; ++i) parameterItemMap(i);
    bank_.initPresets();
    // Before the configuration loads: its load verifies the stored sale text and may start the daily check.
    OnlineSaleNoticeService::install();
    config_.load(true);
    const std::string defaultPreset = config_.getDefaultPresetName();
    if (!defaultPreset.empty()) {
        Preset* working = bank_.getCurrentWorkingPreset();
        working->setNameString(defaultPreset);
        {
            MutexGuard guard(&config_.mutex);
            working->setAllParameters(config_.defaultPresetValues.data());
        }
        bank_.applyCurrentPreset();
    } else {
        config_.setDefaultPreset(bank_.getPresetName(0), bank_.getDefaultValues());
    }
    for (int i = 0; i < kParameterCount; ++i) storeValue(i, bank_.getParameterInfo(i)->value);
    chunk_.setBank(&bank_);
    chunk_.setConfig(&config_);
    chunk_.setControllerValues(nullptr, 0);
    // Schema, workspace UUID and, when the index needs it, a reindex, before any state is restored.
    metadataStorage_.setWorkspace(&bank_, config_.workspaceDir, factoryPresetsDir());
    chunk_.setMetadataStorage(&metadataStorage_);
    chunk_.setMicrotuning(&tuning_);
    eventBus_.subscribe(EventIds::OnPresetLoaded, this);
    presetManagerModel_ =
        std::make_unique<PresetManagerModel>(&eventBus_, &bank_, &config_, &metadataStorage_, &chunk_);
    // A workspace the index refused to open in the factory library: said on the console at once, as a host
    // may never open the editor; the browser's reads of the index say it in the storage-error box, as they
    // say another instance's lock. The configuration keeps naming it until the user chooses another.
    if (const std::string& refused = metadataStorage_.getWorkspaceRefusal(); !refused.empty()) {
        std::fprintf(stderr, "Workspace action error: %s: %s\n", MetadataStorage::kWorkspaceNotOpened, refused.c_str());
        std::fflush(stderr);
    }
}

Config* PluginBase::getConfig() {
    config_.load(false);
    return &config_;
}

void PluginBase::buildParameterTable() {
    for (int i = 0; i < kParameterCount; ++i) defineParameter(*bank_.getParameterInfo(i), i);
}

bool PluginBase::setActive(bool active) {
    if (!active) {
        engine_.reset();
        return true;
    }
    if (!engine_) engine_ = std::make_unique<APlugin>();
    prepareEngineForRecords();
    // A host often sets a patch up after activating; the saw tables (2 MB, every note's) wait for a
    // load or a change that selects them, so that an instance set up as, say, an FM patch never
    // holds them. An instance played as activated reads its notes' saws on its first chord.
    warmWavetables(-1, false);
    prepareEngine(sampleRate_.load(), blockSize_.load());
    engine_->rates.tempo = tempo_;
    if (tempo_ > 0.0f) engine_->context.tempo = tempo_;
    // The patch is taken as it stands: the first notes glide from no other values.
    engine_->context.takeAtOnce = engine_->context.atRest;
    for (int i = 0; i < kParameterCount; ++i) engine_->setParameter(i, bank_.getParameterInfo(i)->value);
    engine_->context.takeAtOnce = false;
    engine_->rebuildMatrixNow();
    static_cast<ModuleArp*>(engine_->module(APlugin::kArp))->zeroRestartMarkers();
    sendTuningToEngine();
    engine_->midi()->resetBlockEvents();

    // Warm-up: one block on scratch buffers, so that the first host block finds everything touched.
    const int frames = std::max(1, blockSize_.load());
    std::unique_ptr<float[]> left(new (std::nothrow) float[size_t(frames)]);
    std::unique_ptr<float[]> right(new (std::nothrow) float[size_t(frames)]);
    if (!left || !right) return false;
    engine_->process(left.get(), right.get(), frames);
    return true;
}

void PluginBase::prepareEngine(float rateHz, int blockSize) {
    engine_->setSampleRateAndBlockSize(rateHz, blockSize);
    engine_->prepare();
}

static_assert(MicrotuningState::kMaxEntries <= ModuleMidi::kMaxScaleEntries, "the engine must hold every scale");

// [main thread, engine not rendering] The whole tuning state into a new engine.
void PluginBase::sendTuningToEngine() {
    ModuleMidi* midi = engine_->midi();
    // A table published for an earlier engine must not replace this one later.
    int stale = 0;
    if (scaleHandoff_.beginRead(stale)) scaleHandoff_.endRead();
    const int entries = tuning_.getEntryCount();
    engineReferenceNote_.store(tuning_.getReferenceNote());
    engineA4Index_.store(tuning_.getA4Index());
    engineScaleOn_.store(entries > 0);
    midi->setReferenceNote(tuning_.getReferenceNote());
    midi->setA4FrequencyIndex(tuning_.getA4Index());
    if (entries > 0) midi->setScale(tuning_.getPitchTable().data(), entries);
    else midi->resetScale();
    engineScaleEntries_ = entries > 0 ? entries : 0;
}

// [audio thread] The engine's MIDI module takes the latest tuning.
void PluginBase::syncEngineTuning() {
    if (!engine_) return;
    ModuleMidi* midi = engine_->midi();
    midi->setReferenceNote(engineReferenceNote_.load());
    midi->setA4FrequencyIndex(engineA4Index_.load());
    int count = 0;
    if (const float* table = scaleHandoff_.beginRead(count)) {
        midi->setScale(table, count);
        scaleHandoff_.endRead();
        engineScaleEntries_ = count;
    }
    if (engineScaleOn_.load() && engineScaleEntries_ > 0) midi->setScale(midi->ownScaleTable(), engineScaleEntries_);
    else midi->resetScale();
}

void PluginBase::storeValue(int index, float value) {
    std::atomic_ref<float>(values_[size_t(index)]).store(value, std::memory_order_relaxed);
}

void PluginBase::setParameter(int index, float value, bool notify) {
    ZELVO_EXPECT_NOT_AUDIO("PluginBase::setParameter");
    if (index < 0 || index >= kParameterCount) return;
    float v = (*bank_.getParameterInfo(index)).setValue(value);
    storeValue(index, value);
    if (maySelectWavetables(index) || maySelectPremixedWaves(index)) warmWavetables(index, true);
    prepareEngineFor(index, v);
    // The engine takes the value on the audio thread before the next block; the record is already
    // set here, so the audio thread leaves it alone.
    if (engine_) engineParameters_.post(index, v);
    if (notify && isGuiActive()) postParameterToUI(index, v);
}

void PluginBase::setParameterFromAudio(int index, float value) {
    if (index < 0 || index >= kParameterCount) return;
    const float v = (*bank_.getParameterInfo(index)).setValue(value);
    storeValue(index, value);
    editsBeforeMove_[size_t(index)] = editsQueued_[size_t(index)].load(std::memory_order_acquire);
    // Posted with no engine too: the next block reports a parameter set, as an editor's edit does.
    // The value is not held back until its memory is made: when the engine takes it must not depend
    // on when the main thread's idle comes, or a render would not repeat itself.
    engineParameters_.post(index, v);
    if (engine_ && engine_->needsPreparationFor(index, v)) preparations_.post(index, v);
    if (isGuiActive()) postParameterToUI(index, v);
}

// The wave tables are read in place from the library file, and only the pages a patch plays are
// resident: those its values select are read here, before the engine can see the values, so that
// the audio thread does not take their first touches. index -1: the whole patch. The premixed
// tables of the waves the patch reads are filled here too, so that its first chord reads one table
// a note and the blocks after it fill none.
void PluginBase::warmWavetables(int index, bool saws) {
    std::array<float, kParameterCount> values;
    for (int i = 0; i < kParameterCount; ++i) values[size_t(i)] = getParameter(i);
    WavetableUse use = index < 0 ? wavetableUseFor(values.data()) : wavetableUseOf(values.data(), index);
    use.saws = use.saws && saws;
    Wavetables::warm(use);
    if (engine_) engine_->context.mixedTables->prefill(premixedWavesFor(values.data()));
}

void PluginBase::prepareEngineFor(int index, float value) {
    ZELVO_EXPECT_NOT_AUDIO("PluginBase::prepareEngineFor");
    if (engine_) engine_->prepareForValue(index, value, sampleRate_.load());
}

void PluginBase::prepareEngineForRecords() {
    for (int i : {int(P::flt1_type), int(P::flt2_type)}) prepareEngineFor(i, bank_.getParameterInfo(i)->value);
}

void PluginBase::postParameterToUI(int index, float value) {
    // After an overflow only the whole refresh is worth sending: single notices would be stale.
    if (editorResync_.load(std::memory_order_acquire)) {
        if (postToUI({ToUIType::AllParametersChanged, 0, 0.0f})) editorResync_.store(false, std::memory_order_release);
        return;
    }
    if (!postToUI({ToUIType::ParameterChanged, index, value})) editorResync_.store(true, std::memory_order_release);
}

float PluginBase::getParameter(int index) const {
    return std::atomic_ref<const float>(values_[size_t(index)]).load(std::memory_order_relaxed);
}

void PluginBase::getParameterShortName(int index, char* buffer16) const { copyText("", buffer16, 16); }

void PluginBase::getParameterText(int index, float value, char* buffer, int length, const std::map<int, int>* map) {
    if (index == P::flt1_mode || index == P::flt2_mode) {
        const ParameterInfo& type = *bank_.getParameterInfo(index == P::flt1_mode ? P::flt1_type : P::flt2_type);
        (*bank_.getParameterInfo(index)).words = filterModeWords(type.index);
    }
    if (index < 0 || index >= kParameterCount) return copyText("", buffer, length);
    copyText((*bank_.getParameterInfo(index)).formatValue(value, map), buffer, length);
}

void PluginBase::getParameterName(int index, char* buffer, int length) const {
    copyText((*bank_.getParameterInfo(index)).name, buffer, length);
}

void PluginBase::setBlockSize(int samples) {
    if (samples <= 0) return;
    int rounded = (samples + 15) / 16 * 16;
    blockSizeTooLarge_.store(rounded > kMaxBlockSize);
    if (rounded > kMaxBlockSize) return;
    blockSize_.store(rounded);
    if (engine_) postEngineCommand(kCommandBlockSize, rounded);
}

void PluginBase::setSampleRate(float rateHz) {
    if (!(rateHz > 0.0f)) return;
    sampleRate_.store(rateHz);
    if (engine_) postEngineCommand(kCommandSampleRate, std::bit_cast<int32_t>(rateHz));
}

void PluginBase::onHostSampleRate(float rateHz) {
    if (!(rateHz > 0.0f) || rateHz == sampleRate_.load()) return;
    sampleRate_.store(rateHz);
    // Re-prepared here, before the engine renders a block at the new rate.
    if (engine_) prepareEngine(rateHz, engine_->blockSize);
}

bool PluginBase::checkParameterClass(int index) const {
    if (index < 0 || index > P::arp_note16) return true;
    return (index >= P::glide_log && index <= P::osc4_mute) || index == P::stp1_rate ||
           (index >= P::stp1_mono && index <= P::stp1_hold16) || index == P::stp2_rate ||
           (index >= P::stp2_mono && index <= P::arp_length) || index == P::arp_swing;
}

void PluginBase::notifyAllParametersChanged() { postToUI({ToUIType::AllParametersChanged, 0, 0.0f}); }

void PluginBase::reloadParameters(bool notify) {
    for (int i = 0; i < kParameterCount; ++i) storeValue(i, bank_.getParameterInfo(i)->value);
    warmWavetables(-1, true);
    reloadGeneration_.fetch_add(1, std::memory_order_acq_rel);
    if (engine_ && !postFromUI({FromUIType::ReloadParameters, 0, 0.0})) reloadPending_.store(true);
    if (notify && isGuiActive()) postToUI({ToUIType::AllParametersChanged, 0, 0.0f});
}

// [audio thread] Silence, then every parameter into the engine (taken at once: nothing sounds),
// with the mod wheel nudged so that its listeners see a change, and a matrix rebuild.
void PluginBase::reloadEngine() {
    for (int i = 0; i < kParameterCount; ++i) storeValue(i, bank_.getParameterInfo(i)->value);
    reloadGeneration_.fetch_add(1, std::memory_order_acq_rel);
    if (!engine_) return;
    float values[kParameterCount];
    for (int i = 0; i < kParameterCount; ++i) values[i] = bank_.getParameterInfo(i)->value;
    engine_->takePatch(values);
    // A lost engine command may have been a tuning change.
    syncEngineTuning();
}

void PluginBase::applyScale() {
    if (!engine_) return;   // a new engine takes the tuning state as it then is
    const int entries = tuning_.getEntryCount();
    const bool scaleOn = entries > 0 && scaleHandoff_.publish(tuning_.getPitchTable().data(), entries);
    postTuning(scaleOn);
}

void PluginBase::resetScale() {
    tuning_.setSelectedFile("");
    postTuning(false);
}

void PluginBase::setReferenceNote(int note) {
    tuning_.setReferenceNote(note);
    postTuning(engineScaleOn_.load());
}

void PluginBase::setA4FrequencyIndex(int index) {
    tuning_.setA4Index(index);
    postTuning(engineScaleOn_.load());
}

void PluginBase::postTuning(bool scaleOn) {
    engineReferenceNote_.store(tuning_.getReferenceNote());
    engineA4Index_.store(tuning_.getA4Index());
    engineScaleOn_.store(scaleOn);
    postEngineCommand(kCommandTuning, 0);
}

void PluginBase::applyEngineCommand(const EngineCommand& c) {
    if (!engine_) return;
    switch (c.type) {
        case kCommandBlockSize: prepareEngine(engine_->sampleRate, c.value); break;
        case kCommandSampleRate: prepareEngine(std::bit_cast<float>(c.value), engine_->blockSize); break;
        case kCommandTuning: syncEngineTuning(); break;
        case kCommandSetParameter: engine_->setParameter(c.value, c.parameterValue); break;
        default: break;
    }
}

void PluginBase::postEngineCommand(int32_t type, int32_t value, float parameterValue) {
    if (!engine_) return;   // an engine created later takes everything from the records
    if (!engineCommands_.post({type, value, parameterValue})) reloadPending_.store(true);
}

bool PluginBase::postFromUI(const FromUI& message) {
    ZELVO_EXPECT_NOT_AUDIO("PluginBase::postFromUI");
    if (message.type == FromUIType::SetParameter) prepareEngineFor(message.index, float(message.value));
    if (message.type == FromUIType::ReloadParameters) prepareEngineForRecords();
    // An edit of a parameter that already waits in the box goes there too, so that it is not
    // overtaken by the older value in the box.
    if (message.type == FromUIType::SetParameter && lateEdits_.pending(message.index)) {
        lateEdits_.post(message.index, float(message.value));
        return true;
    }
    if (fromUI_.post(message)) {
        // Counted after the post: an edit that the audio thread takes, or a controller move finds,
        // before it is counted is later than that move.
        if (message.type == FromUIType::SetParameter && message.index >= 0 && message.index < kParameterCount)
            editsQueued_[size_t(message.index)].fetch_add(1, std::memory_order_acq_rel);
        return true;
    }
    if (message.type == FromUIType::SetParameter && message.index >= 0 && message.index < kParameterCount) {
        lateEdits_.post(message.index, float(message.value));
        return true;
    }
    // A dropped set-parameter or reload would leave the engine behind the records.
    if (message.type == FromUIType::SetParameter || message.type == FromUIType::ReloadParameters)
        reloadPending_.store(true);
    return false;
}

bool PluginBase::handleFromUI(const FromUI& m, bool& parameterSet) {
    switch (m.type) {
        case FromUIType::SetParameter:
            // An edit that a controller move came after is passed over: the move's value, which the
            // engine took before this queue, is the later one.
            if (m.index >= 0 && m.index < kParameterCount &&
                int32_t(++editsTaken_[size_t(m.index)] - editsBeforeMove_[size_t(m.index)]) > 0)
                applyEdit(m.index, m.value);
            parameterSet = true;
            return true;
        case FromUIType::Note:
            if (engine_) {
                if (m.value > 0.0) engine_->noteOn(0, m.index, int(m.value));
                else engine_->noteOff(0, m.index);
            }
            return true;
        case FromUIType::ResetVoices:
            if (engine_) engine_->panic();
            return true;
        case FromUIType::ReloadParameters:
            reloadEngine();
            return true;
        case FromUIType::EditorOpen:
            editorOpen_.store(m.value > 0);
            return true;
        default:
            return false;
    }
}

void PluginBase::applyEdit(int index, double value) {
    float v = (*bank_.getParameterInfo(index)).setValue(float(value));
    storeValue(index, float(value));
    if (engine_) engine_->setParameter(index, v);
}

bool PluginBase::beginBlock() {
    bool parameterSet = false;
    // Values handed over while nothing has sounded yet (a patch set after activation, before its
    // first notes) are taken at once, as at activation; once the engine has sounded they glide.
    if (engine_) engine_->context.takeAtOnce = engine_->context.atRest;
    EngineCommand command;
    while (engineCommands_.take(command)) {
        applyEngineCommand(command);
        parameterSet = parameterSet || command.type == kCommandSetParameter;
    }
    // Without an engine the records alone hold the values; a new engine takes them from there.
    if (engineParameters_.drain([this](int index, float v) {
            if (engine_) engine_->setParameter(index, v);
        }) > 0)
        parameterSet = true;
    if (reloadPending_.exchange(false)) reloadEngine();
    FromUI message;
    while (fromUI_.take(message)) handleFromUI(message, parameterSet);
    if (lateEdits_.drain([this](int index, float v) { applyEdit(index, v); }) > 0) parameterSet = true;
    if (engine_) engine_->context.takeAtOnce = false;
    return parameterSet;
}

void PluginBase::updateStatusBlock(bool bypassed) {
    if (!engine_) return;
    status_.store(EngineStatus::kStepper1Step, engine_->stepperStep(0));
    status_.store(EngineStatus::kStepper2Step, engine_->stepperStep(1));
    status_.store(EngineStatus::kArpStep, engine_->arpStep());
    for (int k = 0; k < 4; ++k) status_.store(EngineStatus::kMod1Used + k, engine_->sourceUsed(kMatrixSourceMod1 + k));
    status_.store(EngineStatus::kModWheelUsed, engine_->sourceUsed(kMatrixSourceModWheel));
    status_.store(EngineStatus::kPeakLeft, bypassed ? 0 : std::bit_cast<int32_t>(engine_->peakLeft));
    status_.store(EngineStatus::kPeakRight, bypassed ? 0 : std::bit_cast<int32_t>(engine_->peakRight));
}

void PluginBase::requestSwitchPreset(int32_t kind, int32_t index, bool fromLearn, bool skipHistory, bool editorOpen) {
    switchRequests_.post({kind, index, uint8_t(fromLearn), uint8_t(skipHistory), uint8_t(editorOpen), 0});
}

void PluginBase::onMidiController(int controller, int value) {
    float b = float(value) * 0.007874016f;
    if (midiLearn_.isLearnMode()) {
        postToUI({ToUIType::MidiLearnEnded, 0, 0.0f});
        int32_t pending = midiLearn_.getPendingTarget();
        if ((pending == MidiLearnTable::kNextPreset || pending == MidiLearnTable::kPreviousPreset) && b > 0.0f && b < 1.0f) {
            midiLearn_.setPendingTarget(MidiLearnTable::kPresetByValue);
            midiLearn_.setCountdown(MidiLearnTable::kCaptureBlocks);
        }
    }
    int32_t t = midiLearn_.resolve(controller);
    if (controller >= kMacroControllerFirst && controller < kMacroControllerFirst + 4 && t == MidiLearnTable::kNone)
        t = kMacroFirst + (controller - kMacroControllerFirst);
    if (int k = stepScaleOptions(t)) b = b * 0.001f * float(k);

    const bool editorOpen = isGuiActive();
    if (t < 0) {
        if (!editorOpen) {
            if (t == MidiLearnTable::kPresetByValue) requestSwitchPreset(3, value, true, false, false);
            else if (t == MidiLearnTable::kNextPreset && b > 0.0f) requestSwitchPreset(2, -1, true, false, false);
            else if (t == MidiLearnTable::kPreviousPreset && b > 0.0f) requestSwitchPreset(0, -1, true, false, false);
        } else {
            if ((t == MidiLearnTable::kNextPreset || t == MidiLearnTable::kPreviousPreset) && b > 0.0f)
                postToUI({ToUIType::MidiPresetAction, t, 0.0f});
            else if (t == MidiLearnTable::kPresetByValue)
                postToUI({ToUIType::MidiPresetAction, value, 0.0f});
        }
        return;
    }
    if (t >= kParameterCount) return;
    // Taken as a wheel is: postFromUI would prepare the engine here, on the audio thread.
    setParameterFromAudio(t, b);
    if (editorOpen) postToUI({ToUIType::ParameterMovedByController, t, b});
}

void PluginBase::requestStateReloadedNotice(const StorageResult& failure) {
    {
        MutexGuard guard(&restoreFailureLock_);
        restoreFailure_ = failure;
    }
    reloadNoticePending_.store(true, std::memory_order_release);
}

void PluginBase::runIdleTasks() {
    ZELVO_EXPECT_THREAD(Main, "PluginBase::runIdleTasks");
    ZELVO_EXPECT_NOT_AUDIO("PluginBase::runIdleTasks");
    midiLearn_.saveIfRequested();
    preparations_.drain([this](int index, float v) { prepareEngineFor(index, v); });
    if (editorResync_.load(std::memory_order_acquire) && postToUI({ToUIType::AllParametersChanged, 0, 0.0f}))
        editorResync_.store(false, std::memory_order_release);
    SwitchPresetRequest r;
    while (switchRequests_.take(r)) {
        SwitchPresetEvent event(r.kind, r.index, r.fromMidiLearn, r.skipHistory, r.editorOpen);
        eventBus_.publish(&event);
    }
    if (reloadNoticePending_.exchange(false, std::memory_order_acq_rel)) {
        StorageResult failure;
        {
            MutexGuard guard(&restoreFailureLock_);
            std::swap(failure, restoreFailure_);
        }
        ReloadChunkEvent reloaded;
        eventBus_.publish(&reloaded);
        if (failure.isError()) {
            // A project is mostly restored with the editor closed, or by a host that never opens it: the
            // console hears of it at once, and the storage-error box waits for the editor.
            std::fprintf(stderr, "Workspace action error: %s\n", failure.message.c_str());
            std::fflush(stderr);
            heldRestoreFailure_ = std::move(failure);
        }
    }
    // The editor's message box listens on the bus only while the editor is open.
    if (heldRestoreFailure_.isError() && eventBus_.subscriberCount(EventIds::ShowMessageDialog) > 0) {
        const StorageResult failure = std::exchange(heldRestoreFailure_, StorageResult());
        showStorageError(failure, eventBus_);
    }
    // The AI jobs' polls and unpacking are timers of the idle scheduler; with no editor open no frame's idle
    // pass fires them, so the host's idle runs the frame-less part of the list then.
    IdleScheduler::gui().runHostIdlePass();
}
