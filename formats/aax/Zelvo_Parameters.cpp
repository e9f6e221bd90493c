#include "formats/aax/Zelvo_Parameters.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <exception>
#include <mutex>
#include <new>
#include <sstream>

#include "core/PresetEvents.h"
#include "engine/APlugin.h"
#include "engine/midi/ModuleMidi.h"
#include "engine/modules/ModuleArp.h"
#include "library/PresetManagerModel.h"
#include "platform/aax/AAX_CParameter.h"
#include "platform/aax/AaxMidiNode.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "platform/os/ThreadCheck.h"

namespace {

constexpr float kInv127 = 0.007874016f;   // 1/127 as the decoder computes it
constexpr float kInv64 = 0.015625f;

bool isBypassId(AaxParamId id) { return id && std::strcmp(id, Zelvo_Parameters::kBypassID) == 0; }

// The state names of a 1000-step parameter (1000 texts each), made the first time a text of it
// is asked for and then shared by the parameters of every instance: a host asks for the texts of
// few parameters, and making all of them took a tenth of a process's start-up.
const std::vector<std::string>& sharedStateNames(int index) {
    static std::once_flag made[PluginBase::kParameterCount];
    static std::vector<std::string> names[PluginBase::kParameterCount];
    std::call_once(made[index], [index] { names[index] = parameterStateNames(index); });
    return names[index];
}

// The display of a 1000-step parameter: its state's name, or nothing for a state out of range.
struct StateNamesDisplay {
    int index;
    std::string text(int state) const {
        const std::vector<std::string>& names = sharedStateNames(index);
        return state >= 0 && size_t(state) < names.size() ? names[size_t(state)] : std::string();
    }
};

}  // namespace

void* Zelvo_Parameters::create() { return new (std::nothrow) Zelvo_Parameters(); }

Zelvo_Parameters::Zelvo_Parameters() = default;

Zelvo_Parameters::~Zelvo_Parameters() = default;

AaxResult Zelvo_Parameters::EffectInit() {
    ZELVO_THREAD_ROLE(Main);
    // Nothing thrown inside may reach the host.
    try {
        return initialize();
    } catch (const std::bad_alloc&) {
        // Memory that could not be had (a thread's state at a pool's start, say) is said as such.
        setInitializeFailure(std::strerror(ENOMEM));
        return kAaxErrCoreAllocation;
    } catch (const std::exception& e) {
        // A thread that cannot be started (the user's limit of threads) says so.
        setInitializeFailure(e.what());
        return kAaxErrUnexpected;
    } catch (...) {
        return kAaxErrUnexpected;
    }
}

AaxResult Zelvo_Parameters::initialize() {
    core_.reset(new (std::nothrow) PluginBase());
    if (!core_) {
        setInitializeFailure(std::strerror(ENOMEM));
        return kAaxErrCoreAllocation;
    }

    auto bypass = std::make_unique<AAX_CParameter<bool>>(kBypassID, "Bypass", false, AAX_CLinearTaperDelegate<bool, 0>(),
                                                         AAX_CBinaryDisplayDelegate<bool>("Off", "On"), true);
    bypass->setStepCount(2);
    parameterManager_.add(std::move(bypass));

    core_->initialize();

    for (int i = 0; i < PluginBase::kParameterCount; ++i) {
        const ParameterInfo& info = *core_->getParameterInfo(i);
        const std::string id = info.name;
        indexToId_[i] = id;
        idToIndex_[id] = i;
        const bool automatable = i > P::poly;
        if (info.steps < 1) {
            parameterManager_.add(std::make_unique<AAX_CParameter<float>>(
                id, id, info.value, AAX_CLinearTaperDelegate<float, 0>(0.0f, 1.0f), AAX_CNumberDisplayDelegate<float, 2, 0>(),
                automatable));
        } else {
            const int defaultState = int((float(info.steps) - 0.01f) * info.value);
            auto p = std::make_unique<AAX_CParameter<int>>(id, id, defaultState, AAX_CStateTaperDelegate<int>(0, info.steps - 1),
                                                           StateNamesDisplay{i}, automatable);
            p->setStepCount(info.steps);
            p->setKind(kAaxDiscrete);
            parameterManager_.add(std::move(p));
        }
    }

    modWheel_ = parameterManager_.byId(indexToId_[P::mod_wheel]);
    bendWheel_ = parameterManager_.byId(indexToId_[P::bend_wheel]);

    float rate = 0.0f;
    if (controller() && controller()->getSampleRate(&rate) == kAaxOk) core_->setSampleRate(rate);
    // The engine's own block: longer host blocks are rendered in slices of it. Every voice's
    // buffers hold this many frames and are made resident when the engine is prepared, so it is
    // kept at a common host block rather than the largest one.
    core_->setBlockSize(512);
    core_->getChunk()->setHostName("ProTools");
    core_->setActive(true);
    return kAaxOk;
}

int Zelvo_Parameters::getParameterIndex(const std::string& id) const {
    auto it = idToIndex_.find(id);
    return it == idToIndex_.end() ? -1 : it->second;
}

const char* Zelvo_Parameters::getParameterId(int index) const {
    auto it = indexToId_.find(index);
    return it == indexToId_.end() ? nullptr : it->second.c_str();
}

void Zelvo_Parameters::learnCapture(int index) {
    if (core_) core_->getMidiLearnTable()->captureTarget(index);
}

AaxResult Zelvo_Parameters::SetParameterNormalizedValue(AaxParamId id, double value) {
    ZELVO_EXPECT_NOT_AUDIO("Zelvo_Parameters::SetParameterNormalizedValue");
    if (!id) return kAaxErrNoSuchParameter;
    AaxHostParameter* p = parameterManager_.byId(id);
    if (!p) return kAaxErrNoSuchParameter;
    const int index = getParameterIndex(id);
    p->setNormalizedValue(value);
    if (index != -1 && core_) {
        core_->setParameter(index, float(value), true);
        learnCapture(index);
    }
    return kAaxOk;
}

AaxResult Zelvo_Parameters::UpdateParameterNormalizedValue(AaxParamId id, double value, AaxUpdateSource source) {
    AaxResult r = AAX_CInstrumentParameters::UpdateParameterNormalizedValue(id, value, source);
    if (r != kAaxOk) return r;
    const int index = getParameterIndex(id);
    if (index != -1 && core_) {
        core_->setParameter(index, float(value), true);
        learnCapture(index);
    }
    // The bypass follows the confirmed value: a repeated "on" keeps it on.
    if (isBypassId(id)) bypassed_.store(value > 0.5, std::memory_order_release);
    return r;
}

AaxResult Zelvo_Parameters::UpdateParameterNormalizedRelative(AaxParamId id, double delta) {
    return AAX_CInstrumentParameters::UpdateParameterNormalizedRelative(id, delta);
}

double Zelvo_Parameters::hostValueOf(int index, float value, const AaxHostParameter& p) const {
    if (p.kind() != kAaxDiscrete || p.valueType() != kAaxValueInt) return value;
    // The host holds a discrete parameter as its state number: hand it the exact encoding of the
    // state the value decodes to, so that every state comes back as itself.
    const int steps = core_->getParameterInfo(index)->steps;
    int state = int((float(steps) - 0.01f) * value);
    state = std::clamp(state, 0, steps - 1);
    return double(float(state) * 0.001001001f);
}

AaxResult Zelvo_Parameters::setParameterFromGui(int index, float value) {
    ZELVO_EXPECT_NOT_AUDIO("Zelvo_Parameters::setParameterFromGui");
    const char* id = getParameterId(index);
    if (!id) return kAaxOk;
    AaxHostParameter* p = parameterManager_.byId(id);
    if (!p) return kAaxErrNoSuchParameter;
    return SetParameterNormalizedValue(id, hostValueOf(index, value, *p));
}

void Zelvo_Parameters::setWheelFromMidi(int index, float value) {
    AaxHostParameter* p = index == P::mod_wheel ? modWheel_ : (index == P::bend_wheel ? bendWheel_ : nullptr);
    if (!p || !core_) return;
    const double normalized = hostValueOf(index, value, *p);
    // Stored at once and handed to the host's automation sink, which must not block; the host
    // confirms the value later on its main thread.
    p->setNormalizedValue(normalized);
    core_->setParameterFromAudio(index, float(normalized));
    learnCapture(index);
}

void Zelvo_Parameters::setParameterStateNames(const std::string& id, const std::string& words) {
    AaxHostParameter* p = parameterManager_.byId(id);
    if (!p || p->valueType() != kAaxValueInt) return;
    std::vector<std::string> names;
    std::string word;
    std::istringstream in(words);
    while (in >> word)
        if (word != "-") names.push_back(word);
    p->setStateNames(names);
}

// ---- Session chunks

AaxResult Zelvo_Parameters::GetNumberOfChunks(int32_t* count) const {
    if (count) *count = pluginChunkIndex_ + 1;
    return kAaxOk;
}

AaxResult Zelvo_Parameters::GetChunkIDFromIndex(int32_t index, AaxTypeId* id) const {
    if (index == pluginChunkIndex_) {
        if (id) *id = kPluginChunkID;
        return kAaxOk;
    }
    return AAX_CInstrumentParameters::GetChunkIDFromIndex(index, id);
}

AaxResult Zelvo_Parameters::GetChunkSize(AaxTypeId id, uint32_t* size) {
    ZELVO_THREAD_ROLE(Main);
    ZELVO_EXPECT_NOT_AUDIO("Zelvo_Parameters::GetChunkSize");
    if (id != kPluginChunkID) return AAX_CInstrumentParameters::GetChunkSize(id, size);
    const char* text = nullptr;
    size_t length = 0;
    try {
        length = core_ ? core_->getChunk()->serialize(&text) : 0;
    } catch (...) {
        length = 0;
    }
    if (length == 0 || !text) {
        pendingChunk_.clear();
        return kAaxErrBadChunk;   // nothing to store: say so rather than hand out an empty state
    }
    // NUL-terminated text, zero-padded to a multiple of 8 bytes.
    pendingChunk_.assign(text, length);
    pendingChunk_.resize((length + 7) / 8 * 8, '\0');
    if (size) *size = uint32_t(pendingChunk_.size());
    return kAaxOk;
}

AaxResult Zelvo_Parameters::GetChunk(AaxTypeId id, AaxChunk* chunk) {
    if (id != kPluginChunkID) return AAX_CInstrumentParameters::GetChunk(id, chunk);
    if (!chunk) return kAaxErrBadArgument;
    if (pendingChunk_.empty()) {
        uint32_t size = 0;
        AaxResult r = GetChunkSize(id, &size);
        if (r != kAaxOk) return r;
    }
    // The host allocated what GetChunkSize reported; those very bytes are handed out.
    if (chunk->header.dataSize < 0 || size_t(chunk->header.dataSize) < pendingChunk_.size()) return kAaxErrBadArgument;
    std::memcpy(chunk->data, pendingChunk_.data(), pendingChunk_.size());
    chunk->header.dataSize = int32_t(pendingChunk_.size());
    chunk->header.version = 1;
    pendingChunk_.clear();
    return kAaxOk;
}

AaxResult Zelvo_Parameters::SetChunk(AaxTypeId id, const AaxChunk* chunk) {
    ZELVO_THREAD_ROLE(Main);
    ZELVO_EXPECT_NOT_AUDIO("Zelvo_Parameters::SetChunk");
    if (id != kPluginChunkID) return AAX_CInstrumentParameters::SetChunk(id, chunk);
    if (!chunk) return kAaxErrBadArgument;
    if (chunk->header.dataSize <= 0 || !core_) return kAaxOk;
    // A chunk that cannot be decoded is refused and the instance keeps its state.
    int restored = 0;
    try {
        restored = core_->getChunk()->deserialize(chunk->data, size_t(chunk->header.dataSize));
    } catch (...) {
        restored = 0;
    }
    // An old state restored whose presets could not be exported is still restored: the engine follows it
    // and the user learns of the export through the storage-error dialog.
    Chunk* state = core_->getChunk();
    if (!restored && !state->wasRestoreApplied()) return kAaxErrBadChunk;
    if (core_->getMicrotuning()->getEntryCount() > 0) core_->applyScale();
    else core_->resetScale();
    core_->setReferenceNote(core_->getReferenceNote());
    core_->setA4FrequencyIndex(core_->getA4FrequencyIndex());
    core_->reloadParameters(true);
    showCoreValues();
    // The browser's receivers of the notice run on the idle thread, where the editor lives; so does
    // the storage-error dialog of an export that failed.
    core_->requestStateReloadedNotice(state->getExportFailure());
    return kAaxOk;
}

AaxResult Zelvo_Parameters::loadPresetFile(const char* path, std::string* error) {
    if (!path || !core_) return kAaxErrBadArgument;
    try {
        PresetManagerModel* model = core_->getPresetManagerModel();
        Bank* bank = core_->getBank();
        if (!model || !bank) return kAaxErrNotImplemented;
        // The browser's own reader and the same load notice a browser pick publishes, so that a file
        // loaded for the host sounds exactly as the same file picked in the browser.
        std::string errorText;
        std::unique_ptr<Preset> preset = model->loadPresetFile(path, *bank, errorText);
        if (!preset) {
            if (error) *error = errorText.empty() ? kPresetLoadErrorText : errorText;
            return kAaxErrBadChunk;
        }
        preset->clampToParameterRanges(*bank);
        preset->setFilePath(path);
        OnPresetLoadedEvent loaded(preset.get(), -1, 0, true);
        core_->getEventBus()->publish(&loaded);
        showCoreValues();
        return kAaxOk;
    } catch (const std::bad_alloc&) {
        if (error) *error = kPresetLoadErrorText;
        return kAaxErrCoreAllocation;
    } catch (...) {
        if (error) *error = kPresetLoadErrorText;
        return kAaxErrUnexpected;
    }
}

void Zelvo_Parameters::onIdle() {
    ZELVO_THREAD_ROLE(Main);
    ZELVO_EXPECT_NOT_AUDIO("Zelvo_Parameters::onIdle");
    if (!core_) return;
    core_->runIdleTasks();
    // A preset load (editor, browser, program change) replaced the values since the last look.
    if (core_->reloadGeneration() != shownGeneration_) showCoreValues();
}

void Zelvo_Parameters::showCoreValues() {
    shownGeneration_ = core_->reloadGeneration();
    for (const auto& [index, id] : indexToId_)
        if (AaxHostParameter* p = parameterManager_.byId(id)) p->acceptHostValue(core_->getParameter(index));
}

// ---- Rendering

void Zelvo_Parameters::RenderAudio(AaxRenderInfo* info) {
    ZELVO_RENDER_SCOPE(rendering_, "Zelvo_Parameters::RenderAudio");
    if (!info || !info->frameCount || !info->outputs || !core_) return;
    const int32_t n = *info->frameCount;
    if (n <= 0) return;

    currentBlockFrames_ = n;
    APlugin* engine = core_->getEngine();
    // The block's note events start empty before the editor's messages are drained: a key of the
    // on-screen keyboard arrives among them, and clearing the events after it would drop its note
    // before it sounds.
    startSliceEvents();
    if (core_->beginBlock() && engine) engine->rebuildMatrixNow();

    bool playing = false;
    bool haveSongPosition = false;
    double songPosition = 0.0;   // sixteenth notes
    AaxTransport* transport = info->transportNode ? info->transportNode->getTransport() : nullptr;
    if (transport) {
        bool p = false;
        if (transport->isPlaying(&p) == kAaxOk) playing = p;
        double tempo = 0.0;
        if (transport->getTempo(&tempo) == kAaxOk && engine) {
            engine->rates.tempo = float(tempo);
            if (tempo > 0.0) engine->context.tempo = float(tempo);
        }
        int64_t ticks = 0;
        if (transport->getTickPosition(&ticks) == kAaxOk) {
            songPosition = double(ticks) * 4.0 * 1.0416666666666667e-6;
            haveSongPosition = true;
        }
    }

    core_->getMidiLearnTable()->tickCountdown();

    float rate = 0.0f;
    if (controller() && controller()->getSampleRate(&rate) == kAaxOk && rate != core_->getSampleRate())
        core_->onHostSampleRate(rate);
    if (engine && haveSongPosition) engine->rates.songPosition = float(songPosition);

    // Blocks longer than the engine was prepared for are rendered in slices, the MIDI events split
    // by their offsets.
    // The engine's own block size: it changes only here on the audio thread, while the core's may
    // already hold a newer size that the engine has not been prepared for.
    const int32_t prepared = engine ? engine->blockSize : core_->getBlockSize();
    const int32_t slice = std::clamp(prepared, 1, kRenderBufferSize);
    for (int32_t first = 0; first < n; first += slice) {
        const int32_t frames = std::min(slice, n - first);
        processMidi(info->inputNode, first, frames, playing);
        if (first == 0) {
            if (!playing && wasPlaying_ && engine) {
                engine->context.startFlag = 1;
                engine->allNotesOffRequest = 1;
            }
            wasPlaying_ = playing;
        }
        renderSlice(info->outputs, first, frames);
    }
    core_->updateStatusBlock(isBypassed());
}

void Zelvo_Parameters::renderSlice(float** outputs, int32_t first, int32_t frames) {
    if (APlugin* engine = core_->getEngine()) {
        engine->process(left_.data(), right_.data(), frames);
    } else {
        std::fill_n(left_.data(), frames, 0.0f);
        std::fill_n(right_.data(), frames, 0.0f);
    }
    float* outLeft = outputs[0];
    float* outRight = outputs[1];
    if (isBypassed()) {
        if (outLeft) std::fill_n(outLeft + first, frames, 0.0f);
        if (outRight) std::fill_n(outRight + first, frames, 0.0f);
    } else {
        if (outLeft) std::copy_n(left_.data(), frames, outLeft + first);
        if (outRight) std::copy_n(right_.data(), frames, outRight + first);
    }
}

void Zelvo_Parameters::startSliceEvents() {
    if (APlugin* engine = core_->getEngine()) {
        static_cast<ModuleArp*>(engine->module(APlugin::kArp))->zeroRestartMarkers();
        engine->midi()->resetBlockEvents();
    }
}

int Zelvo_Parameters::processMidi(AaxMidiNode* node, int32_t first, int32_t frames, bool playing) {
    APlugin* engine = core_->getEngine();
    // The first slice's events were cleared before the block's editor messages (RenderAudio).
    if (first > 0) startSliceEvents();
    const AaxMidiStream* stream = node ? node->getStream() : nullptr;
    if (!stream || !stream->packets) return 0;
    const int32_t blockEnd = first + frames;
    for (uint32_t i = 0; i < stream->count; ++i) {
        const AaxMidiPacket& packet = stream->packets[i];
        // A timestamp outside the host block is clamped into it; each slice takes its own events.
        int64_t at = std::min<int64_t>(packet.offset, int64_t(currentBlockFrames_) - 1);
        if (at < first || at >= blockEnd) continue;
        const uint8_t status = packet.bytes[0];
        const int d1 = packet.bytes[1] & 0x7F;
        const int d2 = packet.bytes[2] & 0x7F;
        const int offset = int(at - first);
        switch (status & 0xF0) {
            case 0x80:
                if (engine) engine->noteOff(offset, d1);
                break;
            case 0x90:
                if (engine) {
                    if (d2 > 0) engine->noteOn(offset, d1, d2);
                    else engine->noteOff(offset, d1);
                }
                break;
            case 0xA0: break;
            case 0xB0:
                core_->onMidiController(d1, d2);
                if (engine && d1 >= 1 && d1 <= 123) engine->controlChange(d2, offset, 0.0f, engine->extControl(), d1 - 1);
                if (d1 == 1) setWheelFromMidi(P::mod_wheel, float(d2) * kInv127);
                break;
            case 0xC0: core_->onProgramChange(d1); break;
            case 0xD0:
                if (engine) engine->controlChange(d1, offset, 0.0f, engine->extControl(), APlugin::kRowCodeChannelPressure);
                break;
            case 0xE0: {
                const float x = (float(d1) * kInv127 + float(d2)) * kInv64 - 1.0f;
                if (engine) engine->controlChange(d2, offset, x, engine->extControl(), APlugin::kRowCodePitchBend);
                setWheelFromMidi(P::bend_wheel, (x + 1.0f) * 0.5f);
                break;
            }
            default: break;
        }
    }
    return 0;
}
