/*
 * Drives one plug-in instance through its life: creation, parameter changes, block rendering, and
 * saving and restoring its state. The plug-in calls back into the session for the sample rate and
 * to have parameter values recorded; those requests land in per-parameter slots that idle() later
 * empties and confirms. Both render calls first fill the shared transport and MIDI nodes, then
 * hand pointers to them to the plug-in for that block. create() must succeed before any call that
 * uses the instance, since those calls use the plug-in pointer unchecked. State travels as a plain
 * run of chunks, each a header followed by its data.
 */
#include "host/HostSession.h"

#include <cmath>
#include <cstring>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "host/InputFile.h"
#include "platform/aax/AaxMidiNode.h"
#include "platform/aax/AaxChunk.h"
#include "platform/kit/Json.h"

// The song position the plug-in reads back. Both render calls set the three fields just before
// RenderAudio, so they describe the start of the block and stay fixed while it renders.
class HostSession::Transport : public AaxTransport {
public:
    bool playing = false;
    double tempo = 120.0;
    int64_t ticks = 0;
    AaxResult isPlaying(bool* p) const override { return *p = playing, kAaxOk; }
    AaxResult getTempo(double* t) const override { return *t = tempo, kAaxOk; }
    AaxResult getTickPosition(int64_t* t) const override { return *t = ticks, kAaxOk; }
};

// Lends the plug-in a packet list and, if given one, a transport. It owns neither: the packets
// must outlive the RenderAudio call that reads them.
class HostSession::MidiNode : public AaxMidiNode {
public:
    explicit MidiNode(AaxTransport* transport) : transport_(transport) {}
    AaxMidiStream stream{0, nullptr};
    const AaxMidiStream* getStream() const override { return &stream; }
    AaxTransport* getTransport() const override { return transport_; }

private:
    AaxTransport* transport_;
};

HostSession::HostSession(const AAX_IEffectDescriptor& effect, const AaxInstrumentSetup& variant, float rate)
    : effect_(effect), variant_(variant), sampleRate_(rate), transport_(std::make_unique<Transport>()) {
    // MIDI input and transport go through separate nodes, so the input node answers getTransport()
    // with null.
    inputNode_ = std::make_unique<MidiNode>(nullptr);
    transportNode_ = std::make_unique<MidiNode>(transport_.get());
    // Room for 4096 packets up front, so a block with no more than that does not allocate while
    // rendering.
    packets_.reserve(4096);
    // One silent buffer serves both input channels. Its length is the largest block a caller may
    // render; a longer one would let the plug-in read past its end.
    silentInput_.assign(8192, 0.0f);
}

// The session owns the plug-in. It is deleted here, before the members are destroyed, so the nodes
// and request slots still exist while its destructor runs. After a create() that made no instance
// the pointer is null and nothing happens.
HostSession::~HostSession() { delete plugin_; }

bool HostSession::create(std::string* error) {
    AaxCreateProc proc = effect_.findProc(kAaxProcCreateParameters);
    if (!proc) return *error = "the effect offers no parameters procedure", false;
    plugin_ = static_cast<AaxEffectModel*>(proc());
    if (!plugin_) return *error = "the plug-in could not create its parameters object", false;
    // Connected before initialisation, so the plug-in already has its sink then. Requests made
    // before the slots exist are dropped by requestValue().
    plugin_->setAutomationSink(this);
    AaxResult r = plugin_->initializeInstance(this);
    if (r != kAaxOk) {
        const std::string why = plugin_->initializeFailure();
        return *error = "the plug-in failed to initialise" + (why.empty() ? " (result " + std::to_string(r) + ")" : ": " + why), false;
    }
    const int32_t count = plugin_->parameterCount();
    // The slots are atomics and cannot be moved, hence a fixed array sized once rather than a
    // growing vector. Index i means the same parameter in the slots, in requestIds_ and in the
    // plug-in's own order.
    requests_ = std::make_unique<Request[]>(size_t(count > 0 ? count : 0));
    for (int32_t i = 0; i < count; ++i) {
        requestIds_.push_back(plugin_->parameterAt(i)->id());
        requestSlots_.emplace(requestIds_.back(), size_t(i));
    }
    idle();
    return true;
}

AaxResult HostSession::getSampleRate(float* rate) const {
    if (!rate) return kAaxErrBadArgument;
    *rate = sampleRate_.load(std::memory_order_relaxed);
    return kAaxOk;
}

// Keeps just the latest value per parameter: three requests of 0.1, 0.2 and 0.3 before an idle
// call lead to one confirmation with 0.3. Unknown ids are ignored. The lookup takes a string_view,
// so no temporary string is allocated on the calling thread.
void HostSession::requestValue(const char* id, double normalized) {
    if (!id || !requests_) return;
    const auto it = requestSlots_.find(std::string_view(id));
    if (it == requestSlots_.end()) return;
    Request& request = requests_[it->second];
    request.value.store(normalized, std::memory_order_relaxed);
    // The order of the three stores matters: the value first, then the slot's flag with release,
    // so that whoever sees the flag also sees the value, then the overall flag, so that an idle
    // call that finds it set also finds the slot.
    request.waiting.store(true, std::memory_order_release);
    anyWaiting_.store(true, std::memory_order_seq_cst);
}

AaxResult HostSession::setParameter(const std::string& id, double normalized) {
    // A discrete parameter's control moves from state to state, so the host sends state values.
    for (int32_t i = 0; i < plugin_->parameterCount(); ++i) {
        const AaxHostParameter* p = plugin_->parameterAt(i);
        if (p->id() != id || p->kind() != kAaxDiscrete || p->stepCount() < 2) continue;
        // With 5 states, last is 4, and 0.3 becomes round(1.2) / 4 = 0.25. The check for at least
        // two states above keeps this from dividing by zero.
        const double last = double(p->stepCount() - 1);
        normalized = std::round(normalized * last) / last;
    }
    AaxResult r = plugin_->SetParameterNormalizedValue(id.c_str(), normalized);
    // Confirms at once what the plug-in asked to record during the change, even if the change
    // itself was refused; the result returned is still that of the change.
    idle();
    return r;
}

void HostSession::idle() {
    // Cleared before the walk: a request that lands during it sets the flag again for the next idle.
    if (anyWaiting_.exchange(false, std::memory_order_seq_cst))
        for (size_t i = 0; requests_ && i < requestIds_.size(); ++i)
            if (requests_[i].waiting.exchange(false, std::memory_order_acq_rel))
                plugin_->UpdateParameterNormalizedValue(requestIds_[i].c_str(),
                                                        requests_[i].value.load(std::memory_order_relaxed), kAaxFromParameter);
    plugin_->onIdle();
}

// Walks the sequence with the caller's cursor `next`, which moves past each message passed on.
// Consecutive blocks must therefore share one cursor and go forward in time.
void HostSession::renderBlock(float* left, float* right, int n, int64_t startFrame, const MidiSequence& sequence,
                              size_t& next, bool playing) {
    const float rate = sampleRate_.load(std::memory_order_relaxed);
    const double start = double(startFrame) / rate;
    transport_->playing = playing;
    transport_->tempo = sequence.tempoAt(start);
    transport_->ticks = int64_t(std::llround(sequence.quartersAt(start) * double(kAaxTicksPerQuarter)));

    packets_.clear();
    const auto& messages = sequence.messages();
    while (next < messages.size()) {
        const int64_t frame = MidiSequence::frameAt(messages[next].seconds, rate);
        // The first message at or after the block's end stops the walk and stays for a later
        // block, which relies on the messages being in time order.
        if (frame >= startFrame + n) break;
        AaxMidiPacket p{};
        // For a block of 256 frames starting at 512, a message at frame 600 gets offset 88 and one
        // at 768 waits for the next block. One already overdue, say at 500, is played at offset 0
        // rather than lost.
        p.offset = uint32_t(frame > startFrame ? frame - startFrame : 0);
        p.length = messages[next].length;
        std::memcpy(p.bytes, messages[next].bytes, 3);
        packets_.push_back(p);
        ++next;
    }
    // Taken after the last push_back, because a growing vector may move its storage.
    inputNode_->stream = {uint32_t(packets_.size()), packets_.data()};

    float* outputs[2] = {left, right};
    float* inputs[2] = {silentInput_.data(), silentInput_.data()};
    int32_t frames = n;
    // A variant that did not ask for MIDI input or transport gets a null pointer in that place.
    AaxRenderInfo info{inputs, outputs, &frames, variant_.inputMidiWanted ? inputNode_.get() : nullptr,
                                   nullptr, variant_.transportWanted ? transportNode_.get() : nullptr};
    plugin_->RenderAudio(&info);
}

void HostSession::renderPackets(float* left, float* right, int n, const AaxMidiPacket* packets, uint32_t count,
                                int64_t startFrame, double tempo) {
    const double rate = sampleRate_.load(std::memory_order_relaxed);
    transport_->playing = true;
    transport_->tempo = tempo;
    // Assumes one tempo from the start of the song: one second in at 120 beats per minute is 2
    // quarters, so twice kAaxTicksPerQuarter. Unlike renderBlock(), there is no tempo map to
    // consult.
    transport_->ticks = int64_t(std::llround(double(startFrame) / rate * tempo / 60.0 * double(kAaxTicksPerQuarter)));
    inputNode_->stream = {count, packets};
    float* outputs[2] = {left, right};
    float* inputs[2] = {silentInput_.data(), silentInput_.data()};
    int32_t frames = n;
    AaxRenderInfo info{inputs, outputs, &frames, variant_.inputMidiWanted ? inputNode_.get() : nullptr, nullptr,
                       variant_.transportWanted ? transportNode_.get() : nullptr};
    plugin_->RenderAudio(&info);
}

bool HostSession::loadPresetFile(const std::string& path, std::string* error) {
    // The plug-in's reader says only that the load failed; the user is told which file and why.
    std::string why;
    // The plug-in opens the path itself; these bytes serve to report an unreadable file early and
    // to explain a refusal below.
    const std::optional<std::string> bytes = readInputFile(path, &why);
    if (!bytes) return *error = "cannot read the preset file " + path + ": " + why, false;
    const AaxResult r = plugin_->loadPresetFile(path.c_str(), &why);
    if (r == kAaxErrNotImplemented) return *error = "the plug-in loads no preset files", false;
    if (r != kAaxOk) {
        *error = path + ": " + (why.empty() ? "the plug-in refused it (result " + std::to_string(r) + ")" : why);
        // Adds what the JSON parser finds wrong to the plug-in's answer, so a damaged file can be
        // told from one that is well-formed but not accepted.
        std::string jsonError;
        const auto json = kit::parseJson(*bytes, &jsonError);
        if (!json) *error += " (" + jsonError + ")";
        else if (!json->is_object()) *error += " (the file holds JSON but no object)";
        return false;
    }
    idle();
    return true;
}

bool HostSession::saveState(std::string& bytes, std::string* error) {
    bytes.clear();
    int32_t count = 0;
    if (plugin_->GetNumberOfChunks(&count) != kAaxOk) return *error = "the plug-in reports no chunks", false;
    for (int32_t i = 0; i < count; ++i) {
        AaxTypeId id = 0;
        uint32_t size = 0;
        AaxResult r = plugin_->GetChunkIDFromIndex(i, &id);
        if (r == kAaxOk) r = plugin_->GetChunkSize(id, &size);
        if (r != kAaxOk) return *error = "chunk " + std::to_string(i) + " failed (result " + std::to_string(r) + ")", false;
        // The buffer starts zeroed with 8 spare bytes after the chunk. The zeros also end the name
        // copied below, as strncpy is given one byte less than the field.
        std::vector<char> buffer(aaxChunkBytes(size) + 8, 0);
        auto* chunk = reinterpret_cast<AaxChunk*>(buffer.data());
        chunk->header.dataSize = int32_t(size);
        chunk->header.manufacturerId = variant_.manufacturerId;
        chunk->header.productId = variant_.productId;
        chunk->header.pluginId = variant_.pluginId;
        chunk->header.chunkId = id;
        std::strncpy(chunk->header.name, effect_.names().empty() ? "" : effect_.names().back().c_str(),
                     sizeof chunk->header.name - 1);
        r = plugin_->GetChunk(id, chunk);
        if (r != kAaxOk) return *error = "chunk " + std::to_string(i) + " failed (result " + std::to_string(r) + ")", false;
        // The plug-in may lower dataSize to what it really wrote, and just that much is saved. A
        // negative or larger value than announced would make the append below read past the data.
        if (chunk->header.dataSize < 0 || uint32_t(chunk->header.dataSize) > size)
            return *error = "the plug-in wrote more than the chunk size it reported", false;
        bytes.append(buffer.data(), sizeof(AaxChunkHeader) + size_t(chunk->header.dataSize));
    }
    return true;
}

namespace {

// A saved state begins with a binary chunk header; text that begins as JSON does (after blanks and a
// byte-order mark) is some JSON file given by mistake, most likely a preset file.
bool beginsAsJson(const std::string& bytes) {
    // rfind with position 0 tests for a prefix without searching the rest. Three bytes are skipped
    // if the byte-order mark is there.
    size_t at = bytes.rfind("\xEF\xBB\xBF", 0) == 0 ? 3 : 0;
    for (; at < bytes.size(); ++at) {
        const char c = bytes[at];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n') continue;
        return c == '{' || c == '[';
    }
    return false;
}

// Every preset file the plug-in writes holds its parameter values in a "parameters" object.
bool isPresetJson(const nlohmann::ordered_json& json) {
    if (!json.is_object()) return false;
    const auto parameters = json.find("parameters");
    return parameters != json.end() && parameters->is_object();
}

}  // namespace

// Text that parses as JSON is rejected with a hint at what it is; everything else goes to
// loadState().
bool HostSession::loadStateFile(const std::string& path, std::string* error) {
    std::string why;
    const std::optional<std::string> bytes = readInputFile(path, &why);
    if (!bytes) return *error = "cannot read " + path + ": " + why, false;
    const bool text = beginsAsJson(*bytes);
    std::string jsonError;
    if (text) {
        const std::optional<nlohmann::ordered_json> json = kit::parseJson(*bytes, &jsonError);
        if (json && isPresetJson(*json)) return *error = path + " is a preset file, not a saved state; load it with --preset", false;
        if (json) return *error = path + " holds JSON that is neither a saved state nor a preset file", false;
    }
    // Not JSON after all: read as chunks, in case a state's first bytes only looked like text.
    if (!loadState(*bytes, error)) {
        // Reached with text only when the parse failed, so jsonError holds the reason.
        if (text) return *error = path + " is neither a saved state nor a readable preset file (" + jsonError + ")", false;
        return *error = path + ": " + *error, false;
    }
    return true;
}

// Works in two passes: the first measures every chunk, the second hands them over. A truncated
// file thus changes nothing in the plug-in, while a chunk refused in the second pass leaves the
// earlier ones applied.
bool HostSession::loadState(const std::string& bytes, std::string* error) {
    std::vector<std::pair<size_t, size_t>> chunks;   // offset and total length of each chunk
    size_t pos = 0;
    while (pos < bytes.size()) {
        if (bytes.size() - pos < sizeof(AaxChunkHeader)) return *error = "state file ends inside a chunk header", false;
        AaxChunkHeader h;
        std::memcpy(&h, bytes.data() + pos, sizeof h);
        // The header check above guarantees that this subtraction cannot wrap. With 100 bytes left
        // and a 56-byte header, dataSize may be at most 44.
        if (h.dataSize < 0 || size_t(h.dataSize) > bytes.size() - pos - sizeof h)
            return *error = "state file ends inside a chunk", false;
        chunks.emplace_back(pos, sizeof h + size_t(h.dataSize));
        pos += sizeof h + size_t(h.dataSize);
    }
    if (chunks.empty()) return *error = "state file holds no chunk", false;
    for (const auto& [offset, length] : chunks) {
        std::vector<char> buffer(length + 8, 0);   // aligned copy for the plug-in
        std::memcpy(buffer.data(), bytes.data() + offset, length);
        auto* chunk = reinterpret_cast<const AaxChunk*>(buffer.data());
        AaxResult r = plugin_->SetChunk(chunk->header.chunkId, chunk);
        if (r != kAaxOk) return *error = "the plug-in refused a chunk of the state (result " + std::to_string(r) + ")", false;
    }
    // Restoring may make the plug-in request new parameter values; they are confirmed before the
    // caller goes on.
    idle();
    return true;
}
