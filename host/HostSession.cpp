#include "host/HostSession.h"

#include <cmath>
#include <cstring>

#include "platform/aax/AAX_IMIDINode.h"
#include "platform/aax/AAX_SPlugInChunk.h"

class HostSession::Transport : public AAX_ITransport {
public:
    bool playing = false;
    double tempo = 120.0;
    int64_t ticks = 0;
    AAX_Result IsTransportPlaying(bool* p) const override { return *p = playing, AAX_SUCCESS; }
    AAX_Result GetCurrentTempo(double* t) const override { return *t = tempo, AAX_SUCCESS; }
    AAX_Result GetCurrentTickPosition(int64_t* t) const override { return *t = ticks, AAX_SUCCESS; }
};

class HostSession::MidiNode : public AAX_IMIDINode {
public:
    explicit MidiNode(AAX_ITransport* transport) : transport_(transport) {}
    AAX_CMidiStream stream{0, nullptr};
    const AAX_CMidiStream* GetNodeBuffer() const override { return &stream; }
    AAX_ITransport* GetTransport() const override { return transport_; }

private:
    AAX_ITransport* transport_;
};

HostSession::HostSession(const AAX_IEffectDescriptor& effect, const AAX_SInstrumentSetupInfo& variant, float rate)
    : effect_(effect), variant_(variant), sampleRate_(rate), transport_(std::make_unique<Transport>()) {
    inputNode_ = std::make_unique<MidiNode>(nullptr);
    transportNode_ = std::make_unique<MidiNode>(transport_.get());
    packets_.reserve(4096);
    silentInput_.assign(8192, 0.0f);
}

HostSession::~HostSession() { delete plugin_; }

bool HostSession::create(std::string* error) {
    AAX_CreateProc proc = effect_.GetProc(kAAX_ProcPtrID_Create_EffectParameters);
    if (!proc) return *error = "the effect offers no parameters procedure", false;
    plugin_ = static_cast<AAX_IEffectParameters*>(proc());
    if (!plugin_) return *error = "the plug-in could not create its parameters object", false;
    plugin_->SetAutomationDelegate(this);
    AAX_Result r = plugin_->Initialize(this);
    if (r != AAX_SUCCESS) return *error = "the plug-in failed to initialise (result " + std::to_string(r) + ")", false;
    idle();
    return true;
}

AAX_Result HostSession::GetSampleRate(float* rate) const {
    if (!rate) return AAX_ERROR_INVALID_ARGUMENT;
    *rate = sampleRate_;
    return AAX_SUCCESS;
}

void HostSession::PostSetValueRequest(const char* id, double normalized) {
    std::lock_guard<std::mutex> lock(requestsLock_);
    requests_.emplace_back(id, normalized);
}

AAX_Result HostSession::setParameter(const std::string& id, double normalized) {
    // A discrete parameter's control moves from state to state, so the host sends state values.
    for (int32_t i = 0; i < plugin_->GetNumberOfParameters(); ++i) {
        const AAX_IParameter* p = plugin_->GetParameterAt(i);
        if (p->Identifier() != id || p->GetType() != AAX_eParameterType_Discrete || p->GetNumberOfSteps() < 2) continue;
        const double last = double(p->GetNumberOfSteps() - 1);
        normalized = std::round(normalized * last) / last;
    }
    AAX_Result r = plugin_->SetParameterNormalizedValue(id.c_str(), normalized);
    idle();
    return r;
}

void HostSession::idle() {
    std::vector<std::pair<std::string, double>> confirm;
    {
        std::lock_guard<std::mutex> lock(requestsLock_);
        confirm.swap(requests_);
    }
    for (const auto& [id, value] : confirm)
        plugin_->UpdateParameterNormalizedValue(id.c_str(), value, AAX_eUpdateSource_Parameter);
    plugin_->TimerWakeup();
}

void HostSession::renderBlock(float* left, float* right, int n, int64_t startFrame, const MidiSequence& sequence,
                              size_t& next, bool playing) {
    const double start = double(startFrame) / sampleRate_;
    transport_->playing = playing;
    transport_->tempo = sequence.tempoAt(start);
    transport_->ticks = int64_t(std::llround(sequence.quartersAt(start) * double(AAX_kTicksPerQuarter)));

    packets_.clear();
    const auto& messages = sequence.messages();
    while (next < messages.size()) {
        int64_t frame = int64_t(std::floor(messages[next].seconds * sampleRate_ + 1e-9));
        if (frame >= startFrame + n) break;
        AAX_CMidiPacket p{};
        p.mTimestamp = uint32_t(frame > startFrame ? frame - startFrame : 0);
        p.mLength = messages[next].length;
        std::memcpy(p.mData, messages[next].bytes, 3);
        packets_.push_back(p);
        ++next;
    }
    inputNode_->stream = {uint32_t(packets_.size()), packets_.data()};

    float* outputs[2] = {left, right};
    float* inputs[2] = {silentInput_.data(), silentInput_.data()};
    int32_t frames = n;
    AAX_SInstrumentRenderInfo info{inputs, outputs, &frames, variant_.mNeedsInputMIDI ? inputNode_.get() : nullptr,
                                   nullptr, variant_.mNeedsTransport ? transportNode_.get() : nullptr};
    plugin_->RenderAudio(&info);
}

bool HostSession::saveState(std::string& bytes, std::string* error) {
    bytes.clear();
    int32_t count = 0;
    if (plugin_->GetNumberOfChunks(&count) != AAX_SUCCESS) return *error = "the plug-in reports no chunks", false;
    for (int32_t i = 0; i < count; ++i) {
        AAX_CTypeID id = 0;
        uint32_t size = 0;
        AAX_Result r = plugin_->GetChunkIDFromIndex(i, &id);
        if (r == AAX_SUCCESS) r = plugin_->GetChunkSize(id, &size);
        if (r != AAX_SUCCESS) return *error = "chunk " + std::to_string(i) + " failed (result " + std::to_string(r) + ")", false;
        std::vector<char> buffer(AAX_ChunkAllocationSize(size) + 8, 0);
        auto* chunk = reinterpret_cast<AAX_SPlugInChunk*>(buffer.data());
        chunk->fHeader.fSize = int32_t(size);
        chunk->fHeader.fManufacturerID = variant_.mManufacturerID;
        chunk->fHeader.fProductID = variant_.mProductID;
        chunk->fHeader.fPlugInID = variant_.mPluginID;
        chunk->fHeader.fChunkID = id;
        std::strncpy(chunk->fHeader.fName, effect_.Names().empty() ? "" : effect_.Names().back().c_str(),
                     sizeof chunk->fHeader.fName - 1);
        r = plugin_->GetChunk(id, chunk);
        if (r != AAX_SUCCESS) return *error = "chunk " + std::to_string(i) + " failed (result " + std::to_string(r) + ")", false;
        if (chunk->fHeader.fSize < 0 || uint32_t(chunk->fHeader.fSize) > size)
            return *error = "the plug-in wrote more than the chunk size it reported", false;
        bytes.append(buffer.data(), sizeof(AAX_SPlugInChunkHeader) + size_t(chunk->fHeader.fSize));
    }
    return true;
}

bool HostSession::loadState(const std::string& bytes, std::string* error) {
    std::vector<std::pair<size_t, size_t>> chunks;   // offset and total length of each chunk
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < sizeof(AAX_SPlugInChunkHeader)) return *error = "state file ends inside a chunk header", false;
        AAX_SPlugInChunkHeader h;
        std::memcpy(&h, bytes.data() + pos, sizeof h);
        if (h.fSize < 0 || size_t(h.fSize) > bytes.size() - pos - sizeof h)
            return *error = "state file ends inside a chunk", false;
        chunks.emplace_back(pos, sizeof h + size_t(h.fSize));
        pos += sizeof h + size_t(h.fSize);
    }
    if (chunks.empty()) return *error = "state file holds no chunk", false;
    for (const auto& [offset, length] : chunks) {
        std::vector<char> buffer(length + 8, 0);   // aligned copy for the plug-in
        std::memcpy(buffer.data(), bytes.data() + offset, length);
        auto* chunk = reinterpret_cast<const AAX_SPlugInChunk*>(buffer.data());
        AAX_Result r = plugin_->SetChunk(chunk->fHeader.fChunkID, chunk);
        if (r != AAX_SUCCESS) return *error = "the plug-in refused a chunk of the state (result " + std::to_string(r) + ")", false;
    }
    idle();
    return true;
}
