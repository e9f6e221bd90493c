#pragma once
// One plug-in instance as the host program drives it: created through the descriptor's
// procedure, given the host's sample rate, transport and MIDI, rendered block by block, and
// saved and restored through its chunks. For `render` the host plays both the main and the audio
// thread, one after the other, so parameter confirmations and idle calls come between blocks; for
// `play` the audio server's thread renders (renderPackets) while the main thread runs idle().
#include <atomic>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/MidiSequence.h"
#include "platform/aax/AaxMidiPacket.h"
#include "platform/aax/AaxAutomationSink.h"
#include "platform/aax/AaxController.h"
#include "platform/aax/AAX_IEffectDescriptor.h"
#include "platform/aax/AaxEffectModel.h"

class HostSession : public AaxController, public AaxAutomationSink {
public:
    HostSession(const AAX_IEffectDescriptor& effect, const AaxInstrumentSetup& variant, float sampleRateHz);
    ~HostSession() override;

    // Creates and initialises the instance.
    bool create(std::string* error);
    AaxEffectModel* plugin() const { return plugin_; }
    const AaxInstrumentSetup& variant() const { return variant_; }

    // A user change of a parameter: the plug-in is told, then the host confirms what it recorded.
    AaxResult setParameter(const std::string& id, double normalized);
    // Confirms the values the plug-in asked the host to record, then gives the plug-in its idle call.
    void idle();

    // Renders one block of n frames (1 to 8192) starting at song time startSeconds; MIDI messages
    // from the sequence that fall into the block are passed with their sample offsets.
    void renderBlock(float* left, float* right, int n, int64_t startFrame, const MidiSequence& sequence,
                     size_t& nextMessage, bool playing);
    // [audio thread] Renders one block of n frames (1 to 8192) with the given MIDI packets (offsets
    // within the block), the transport playing at `tempo` from song position startFrame. Allocates
    // nothing, takes no lock and makes no system call of its own.
    void renderPackets(float* left, float* right, int n, const AaxMidiPacket* packets, uint32_t count, int64_t startFrame,
                       double tempo);

    // Loads one of the plug-in's preset files as its browser would. False with a message that names
    // the file and says what is wrong with it.
    bool loadPresetFile(const std::string& path, std::string* error);

    // All chunks of the instance, each a 56-byte header followed by its data.
    bool saveState(std::string& bytes, std::string* error);
    // Restores chunks saved by saveState. The whole file is checked before any chunk is handed over.
    bool loadState(const std::string& bytes, std::string* error);
    // Restores a state file saved by saveState. False with a message that names the file and says
    // what is wrong with it.
    bool loadStateFile(const std::string& path, std::string* error);

    // AaxController
    AaxResult getSampleRate(float* rateHz) const override;
    // [any thread] The rate the plug-in reads at its next block.
    void setSampleRate(float rateHz) { sampleRate_.store(rateHz, std::memory_order_relaxed); }
    // AaxAutomationSink
    void requestValue(const char* parameterId, double normalized) override;

private:
    class Transport;
    class MidiNode;

    const AAX_IEffectDescriptor& effect_;
    AaxInstrumentSetup variant_;
    std::atomic<float> sampleRate_;
    AaxEffectModel* plugin_ = nullptr;
    std::unique_ptr<Transport> transport_;
    std::unique_ptr<MidiNode> inputNode_, transportNode_;
    std::vector<AaxMidiPacket> packets_;
    std::vector<float> silentInput_;
    // One slot per host parameter with the latest value the plug-in asked to record: requests
    // (the audio thread's controller moves among them) coalesce here, so a flood of them needs no
    // room and no lock. Built once the plug-in has its parameters.
    struct Request {
        std::atomic<double> value{0.0};
        std::atomic<bool> waiting{false};
    };
    std::map<std::string, size_t, std::less<>> requestSlots_;
    std::vector<std::string> requestIds_;
    std::unique_ptr<Request[]> requests_;
    // Set after any slot's waiting flag: the idle call walks the slots only when one may wait,
    // not every block over hundreds of parameters.
    std::atomic<bool> anyWaiting_{false};
};
