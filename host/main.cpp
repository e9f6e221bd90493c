// zelvo-host: loads the plug-in bundle with dlopen and drives it only through its exports, as a
// host application would: describe, list parameters, render MIDI to WAV, and dump saved state.
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include <unistd.h>

#include "host/CommandLine.h"
#include "host/DemoPhrase.h"
#include "host/EditorCommand.h"
#include "host/HostSession.h"
#include "host/InputFile.h"
#include "host/MidiSequence.h"
#include "host/OutputFile.h"
#include "host/ParameterWords.h"
#include "host/PlayCommand.h"
#include "host/PlayEnd.h"
#include "host/PluginLibrary.h"
#include "host/ProgressLine.h"
#include "host/RenderLength.h"
#include "host/StateText.h"
#include "host/WavFile.h"
#include "platform/aax/AaxEffectModel.h"
#include "platform/kit/Json.h"

namespace {

using Json = nlohmann::ordered_json;

constexpr int kMaxBlock = 8192;

const char* kUsage =
    "usage: zelvo-host [--plugin PATH] COMMAND ...\n"
    "  describe                      what the plug-in tells a host, as JSON\n"
    "  params [NAME]                 one line per host parameter, or the words and range of one\n"
    "  render [OPTIONS]              render a MIDI file (or the built-in demo phrase) to a WAV file\n"
    "  play [OPTIONS]                play it live through JACK, with the editor open\n"
    "  editor [OPTIONS]              open the editor in a window, or draw it offscreen to a PNG file\n"
    "  state dump FILE               the state JSON inside a saved chunk\n"
    "PATH is the plug-in library or its bundle folder; without it $ZELVO_PLUGIN, else the bundle of this\n"
    "build. 'zelvo-host COMMAND --help' describes a command.\n";

// Each command's own usage, printed by "COMMAND --help".
struct CommandHelp {
    const char* command;
    const char* text;
};
const CommandHelp kCommandHelp[] = {
    {"describe", "usage: zelvo-host describe\n"
                 "Prints what the plug-in tells a host as JSON: identity, categories, resources, procedures and\n"
                 "the mono and stereo variants.\n"},
    {"params", "usage: zelvo-host params [NAME]\n"
               "Prints one line per host parameter: position, ID, name, kind, steps, automatable, default value,\n"
               "default text. With NAME, the words that parameter takes (for --set NAME=WORD) or its range, and\n"
               "its default.\n"},
    {"render",
     "usage: zelvo-host render [OPTIONS]\n"
     "Renders a standard MIDI file, or the built-in demo phrase, to a stereo 32-bit float WAV file and prints\n"
     "peak, RMS, samples over 0 dBFS, the real-time factor and the slowest block's processing time against\n"
     "the block's duration (above 100 % a live host would drop out).\n"
     "  -o FILE            the WAV file (default out.wav); a character device or standard output\n"
     "                     (/dev/stdout) is written in place, and with standard output the summary goes to\n"
     "                     stderr; a named pipe is refused\n"
     "  --midi FILE        the MIDI file (type 0 or 1)\n"
     "  --state FILE       restores a saved state before playback\n"
     "  --preset FILE      loads a preset file (.zvp2) as the preset browser loads it (after --state)\n"
     "  --set NAME=VALUE   sets a parameter before playback, after --state and --preset: one of the words\n"
     "                     the parameter shows ('zelvo-host params NAME' lists them), e.g. --set\n"
     "                     osc1_type=HardFM or --set poly=1 (one voice); a number equal to one of the\n"
     "                     words is that word (--set arp_octave=2 is 02), any other a normalised value\n"
     "                     from 0 to 1; a switch takes on/off, yes/no or true/false too (--set\n"
     "                     arp_on=on); repeatable\n"
     "  --save-state FILE  saves the state after the render\n"
     "  --rate HZ          sample rate, 8000 to 384000 (default 44100)\n"
     "  --block N          frames per block, 1 to 8192 (default 512)\n"
     "  --variant V        mono or stereo input variant (default stereo)\n"
     "  --tempo BPM        tempo before the MIDI file's first tempo event (default 120)\n"
     "  --seconds S        render exactly S seconds (up to 3600); by default the render runs until the sound\n"
     "                     has died away after the last MIDI event, at most 120 s after it and 600 s in all\n"
     "  --bypass           renders with the plug-in bypassed\n"
     "  --block-times FILE writes each block's processing time, one line a block: frame, frames, ms\n"
     "No output may be the same file as an input or as the plug-in library.\n"},
    {"play", kPlayHelp},
    {"editor", "usage: zelvo-host editor [--png FILE] [--scale 1|1.5|2] [--theme 0..4]\n"
               "Opens the editor in a window until it is closed, or with --png draws it offscreen to FILE. It runs no\n"
               "audio and keeps no state: to play the instrument with its editor and keep the sound, use\n"
               "'zelvo-host play' (--state, --save-state).\n"},
    {"state", "usage: zelvo-host state dump FILE\n"
              "Prints the state JSON inside the plug-in chunk of a saved state file, with the preset's parameter\n"
              "values under their names as 'zelvo-host params' lists them.\n"},
};

bool isHelp(const char* a) { return !std::strcmp(a, "--help") || !std::strcmp(a, "-h"); }

int fail(const std::string& message) {
    std::fprintf(stderr, "zelvo-host: %s\n", message.c_str());
    return 1;
}

std::string fourCC(uint32_t v) {
    std::string s;
    for (int shift = 24; shift >= 0; shift -= 8) {
        char c = char((v >> shift) & 0xFF);
        s.push_back(c >= 32 && c < 127 ? c : '?');
    }
    return s;
}

std::string hex(uint64_t v) {
    char text[32];
    std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(v));
    return text;
}

const char* procName(int32_t id) {
    switch (id) {
        case kAaxProcCreateParameters: return "create effect parameters";
        case kAaxProcCreateEditor: return "create effect GUI";
        default: return "unknown";
    }
}

const char* stemName(int32_t stem) {
    switch (stem) {
        case kAaxStemMono: return "mono";
        case kAaxStemStereo: return "stereo";
        case kAaxStemNone: return "none";
        default: return "other";
    }
}

Json describeVariant(const AaxInstrumentSetup& v) {
    Json j;
    j["plugin_id"] = fourCC(v.pluginId);
    j["manufacturer_id"] = fourCC(v.manufacturerId);
    j["product_id"] = fourCC(v.productId);
    j["input_stem"] = stemName(v.inputStem);
    j["input_stem_format"] = hex(uint32_t(v.inputStem));
    j["output_stem"] = stemName(v.outputStem);
    j["output_stem_format"] = hex(uint32_t(v.outputStem));
    j["input_midi"] = {{"wanted", v.inputMidiWanted}, {"name", v.inputMidiName}, {"channel_mask", v.inputMidiChannelMask}};
    j["global_midi"] = {{"wanted", v.globalMidiWanted}, {"name", v.globalMidiName}, {"event_mask", v.globalMidiEventMask}};
    j["transport"] = {{"wanted", v.transportWanted}, {"name", v.transportName}};
    j["meters"] = v.meterCount;
    j["aux_output_stems"] = v.auxOutputStems;
    j["host_generated_gui"] = v.hostGeneratedEditor;
    j["can_bypass"] = v.canBypass;
    return j;
}

int commandDescribe(PluginLibrary& lib) {
    const AAX_ICollection& c = *lib.collection();
    Json out;
    out["library"] = lib.path();
    out["sdk_version"] = hex(lib.sdkVersion());
    out["class_factory"] = lib.classFactoryAnswer();
    out["components"] = lib.componentCount();
    out["manufacturer"] = c.manufacturerName();
    out["package_names"] = c.packageNames();
    out["package_version"] = c.packageVersion();
    Json effects = Json::array();
    for (int32_t i = 0; i < c.effectCount(); ++i) {
        const AAX_IEffectDescriptor& d = *c.effect(i);
        Json e;
        e["id"] = c.effectId(i);
        e["names"] = d.names();
        Json categories = Json::array();
        for (uint32_t cat : d.categories())
            categories.push_back({{"code", hex(cat)}, {"name", cat == kAaxCategorySoftwareGenerator ? "software generator" : "other"}});
        e["categories"] = categories;
        Json resources = Json::array();
        for (const auto& [type, name] : d.resources())
            resources.push_back({{"type", type}, {"kind", type == kAaxResourcePageTable ? "page table" : "other"}, {"name", name}});
        e["resources"] = resources;
        Json bypass = Json::array();
        for (const auto& [cat, id] : d.bypassParameters()) bypass.push_back({{"category", hex(cat)}, {"parameter", id}});
        e["bypass"] = bypass;
        Json procs = Json::array();
        for (const auto& [id, proc] : d.procs()) procs.push_back({{"id", id}, {"kind", procName(id)}});
        e["procedures"] = procs;
        Json variants = Json::array();
        for (const auto& v : d.variants()) variants.push_back(describeVariant(v));
        e["variants"] = variants;
        effects.push_back(e);
    }
    out["effects"] = effects;
    std::string error;
    if (!writeStandardOutput(out.dump(2) + "\n", &error)) return fail(error);
    return 0;
}

struct Instance {
    std::unique_ptr<HostSession> session;
};

bool makeInstance(PluginLibrary& lib, const std::string& variantName, float rate, Instance& inst, std::string* error) {
    const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
    const AaxInstrumentSetup* chosen = nullptr;
    for (const auto& v : effect.variants()) {
        bool stereoInput = v.inputStem == kAaxStemStereo;
        if ((variantName == "stereo") == stereoInput) chosen = &v;
    }
    if (!chosen) return *error = "the plug-in has no " + variantName + " variant", false;
    inst.session = std::make_unique<HostSession>(effect, *chosen, rate);
    return inst.session->create(error);
}

int commandParams(PluginLibrary& lib, const std::string& name) {
    Instance inst;
    std::string error;
    if (!makeInstance(lib, "stereo", 44100.0f, inst, &error)) return fail(error);
    AaxEffectModel* p = inst.session->plugin();
    if (!name.empty()) {
        const AaxHostParameter* q = findParameter(*p, name);
        if (!q) return fail("the plug-in has no parameter " + name + " ('zelvo-host params' lists them)");
        if (!writeStandardOutput(describeParameter(*q), &error)) return fail(error);
        return 0;
    }
    std::string list;
    for (int32_t i = 0; i < p->parameterCount(); ++i) {
        const AaxHostParameter* q = p->parameterAt(i);
        const char* type = q->valueType() == kAaxValueBool  ? "bool"
                           : q->valueType() == kAaxValueInt ? "int"
                                                                              : "float";
        const char* kind = q->kind() == kAaxDiscrete ? "discrete" : "continuous";
        double def = q->normalizedDefault();
        char line[512];
        std::snprintf(line, sizeof line, "%d\t%s\t%s\t%s %s\t%d\t%s\t%.6g\t", i, q->id().c_str(), q->name().c_str(), type,
                      kind, q->stepCount(), q->automatable() ? "automatable" : "not-automatable", def);
        list += line + q->valueText(def) + "\n";
    }
    if (!writeStandardOutput(list, &error)) return fail(error);
    return 0;
}

struct RenderOptions {
    std::string out = "out.wav", midi, state, saveState, preset, blockTimes, variant = "stereo";
    std::vector<std::pair<std::string, std::string>> sets;   // NAME and the text of its value
    double rate = 44100, tempo = 120, seconds = -1;
    int block = 512;
    bool bypass = false;
};

bool parseRender(int argc, char** argv, int i, RenderOptions& o, std::string* error) {
    const OptionValues values(argc, argv, {"-o"});
    for (; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "-o") { if (!values.fileName(i, o.out, error)) return false; }
        else if (a == "--midi") { if (!values.fileName(i, o.midi, error)) return false; }
        else if (a == "--state") { if (!values.fileName(i, o.state, error)) return false; }
        else if (a == "--save-state") { if (!values.fileName(i, o.saveState, error)) return false; }
        else if (a == "--preset") { if (!values.fileName(i, o.preset, error)) return false; }
        else if (a == "--block-times") { if (!values.fileName(i, o.blockTimes, error)) return false; }
        else if (a == "--variant") {
            if (!values.text(i, o.variant, error)) return false;
            if (o.variant != "mono" && o.variant != "stereo")
                return *error = "--variant " + o.variant + ": expected mono or stereo", false;
        } else if (a == "--rate") {
            // The WAV header holds a whole number of hertz: a rate is one, or the file would lie.
            if (!values.number(i, 8000, 384000, "a whole number", o.rate, error)) return false;
        }
        else if (a == "--tempo") { if (!values.number(i, 1, 999, nullptr, o.tempo, error)) return false; }
        else if (a == "--seconds") { if (!values.number(i, 0, 3600, nullptr, o.seconds, error)) return false; }
        else if (a == "--block") {
            double b;
            if (!values.number(i, 1, kMaxBlock, "a whole number of frames", b, error)) return false;
            o.block = int(b);
        } else if (a == "--bypass") { o.bypass = true; }
        else if (a == "--set") {
            std::string s;
            if (!values.text(i, s, error)) return false;
            size_t eq = s.find('=');
            if (eq == std::string::npos || eq == 0 || eq + 1 == s.size())
                return *error = "--set " + s + ": expected NAME=VALUE (a normalised value from 0 to 1 or a word)", false;
            o.sets.emplace_back(s.substr(0, eq), s.substr(eq + 1));
        } else {
            return *error = unknownOption(a), false;
        }
    }
    return true;
}

struct ChannelStats {
    double peak = 0, sumSquares = 0;
    int64_t overs = 0;   // samples above full scale
};

std::string decibels(double x) {
    if (x <= 0) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.1f", 20.0 * std::log10(x));
    return text;
}

// An output that would overwrite an input destroys what the render reads; one that would overwrite
// the plug-in library destroys the instrument itself. Files are compared by device and inode, so no
// link or other spelling of a name slips through; outputs not made yet, by their resolved paths.
bool checkOutputsAgainstInputs(const RenderOptions& o, const std::string& library, std::string* error) {
    // Two outputs to one device are fine (/dev/null); to one file, the second would replace the first.
    std::error_code ec;
    const std::pair<const char*, const std::string*> outputs[] = {
        {"-o", &o.out}, {"--save-state", &o.saveState}, {"--block-times", &o.blockTimes}};
    for (size_t a = 0; a < std::size(outputs); ++a)
        for (size_t b = a + 1; b < std::size(outputs); ++b) {
            const std::string& x = *outputs[a].second;
            const std::string& y = *outputs[b].second;
            if (!x.empty() && (x == y || sameFile(x, y)) && !std::filesystem::is_character_file(x, ec) &&
                !std::filesystem::is_fifo(x, ec))
                return *error = std::string(outputs[a].first) + " and " + outputs[b].first + " name the same file " + x, false;
        }
    const std::pair<const char*, const std::string*> inputs[] = {
        {"--midi", &o.midi}, {"--state", &o.state}, {"--preset", &o.preset}, {"the plug-in library", &library}};
    for (const auto& [outName, out] : outputs)
        for (const auto& [inName, in] : inputs)
            if (sameRegularFile(*out, *in))
                return *error = std::string(outName) + " " + *out + " is the same file as " + inName + " " + *in +
                                "; refusing to overwrite it",
                       false;
    return true;
}

// [main thread, before playback] Applies the saved state and the --set values, then runs the
// plug-in with the transport stopped and no MIDI until it has taken them, as a host's audio engine
// runs before playback starts: the music's first event then meets the settings already in place.
bool prepareSettings(HostSession& s, const RenderOptions& o, const MidiSequence& sequence, std::vector<float>& left,
                     std::vector<float>& right, std::string* error) {
    if (!o.state.empty() && !s.loadStateFile(o.state, error)) return false;
    if (!o.preset.empty() && !s.loadPresetFile(o.preset, error)) return false;
    for (const auto& [id, text] : o.sets) {
        const AaxHostParameter* p = findParameter(*s.plugin(), id);
        if (!p) return *error = "--set: the plug-in has no parameter " + id + " ('zelvo-host params' lists them)", false;
        double v = 0;
        if (!parameterValueFromText(*p, text, v, error)) return *error = "--set " + id + "=" + text + ": " + *error, false;
        if (s.setParameter(id, v) != kAaxOk) return *error = "--set: the plug-in refused " + id, false;
    }
    if (o.bypass && s.setParameter("MasterBypassID", 1.0) != kAaxOk) return *error = "the plug-in has no bypass parameter", false;
    // The same number of frames at every block size (the last block may be short), so the music
    // starts at the same point of the engine's time however the blocks are cut.
    constexpr int kPreRollFrames = 512;
    const MidiSequence none(sequence.tempoAt(0.0));
    for (int done = 0; done < kPreRollFrames;) {
        const int n = std::min(o.block, kPreRollFrames - done);
        size_t next = 0;
        s.renderBlock(left.data(), right.data(), n, 0, none, next, false);
        s.idle();
        done += n;
    }
    return true;
}

int commandRender(PluginLibrary& lib, const RenderOptions& o) {
    // Every file the render reads or writes may be on a file system that stops answering, which holds
    // this thread inside the kernel: the stops are taken aside, so that a second one still ends the run.
    const playend::StopsTakenAside aside;
    if (!aside.unstarted().empty()) return fail(aside.unstarted());
    std::string error;
    MidiSequence sequence(o.tempo);
    if (!o.midi.empty()) {
        if (!sequence.readFile(o.midi, o.tempo, &error)) return fail(error);
    } else {
        sequence = demoPhrase(o.tempo);
    }
    if (!checkOutputsAgainstInputs(o, lib.path(), &error)) return fail(error);
    // An output that is standard output holds its data and nothing else: the summary goes to stderr.
    std::FILE* report = stdout;
    for (const std::string* out : {&o.out, &o.saveState, &o.blockTimes})
        if (!out->empty() && isStandardOutput(*out)) report = stderr;
    // The outputs are opened before the render, so a refused one costs no rendering time.
    WavFile wav;
    if (!wav.open(o.out, int(o.rate), &error)) return fail(error);
    OutputFile stateFile;
    if (!o.saveState.empty() && !stateFile.open(o.saveState, &error)) return fail(error);
    OutputFile timesFile;
    if (!o.blockTimes.empty() && !timesFile.open(o.blockTimes, &error)) return fail(error);
    std::string times;

    Instance inst;
    if (!makeInstance(lib, o.variant, float(o.rate), inst, &error)) return fail(error);
    HostSession& s = *inst.session;
    std::vector<float> left(kMaxBlock), right(kMaxBlock);
    if (!prepareSettings(s, o, sequence, left, right, &error)) return fail(error);

    RenderLength length(o.seconds, sequence.lengthSeconds(), o.rate);
    ProgressLine progress(stderr, isatty(fileno(stderr)) == 1);
    ChannelStats stats[2];
    int64_t nonFinite = 0;
    size_t next = 0;
    double renderWall = 0.0;
    double slowest = 0.0;   // seconds
    int slowestFrames = o.block;
    int64_t nextCheck = int64_t(o.rate);   // frames
    const auto started = std::chrono::steady_clock::now();
    for (int n; (n = length.nextBlock(o.block)) > 0;) {
        const int64_t frame = length.frames();
        const auto blockStarted = std::chrono::steady_clock::now();
        s.renderBlock(left.data(), right.data(), n, frame, sequence, next, true);
        const auto blockRendered = std::chrono::steady_clock::now();
        s.idle();
        const auto blockEnded = std::chrono::steady_clock::now();
        renderWall += std::chrono::duration<double>(blockEnded - blockStarted).count();
        // The plug-in's own time for the block, as a host's DSP meter measures it, judged against the
        // block's own duration: a short last block has a short deadline.
        const double took = std::chrono::duration<double>(blockRendered - blockStarted).count();
        if (slowest == 0.0 || took * slowestFrames > slowest * n) slowest = took, slowestFrames = n;
        if (!o.blockTimes.empty()) {
            char line[64];
            std::snprintf(line, sizeof line, "%lld\t%d\t%.4f\n", static_cast<long long>(frame), n, took * 1e3);
            times += line;
            if (times.size() >= (1u << 16) && !timesFile.write(times.data(), times.size(), &error)) return fail(error);
            if (times.size() >= (1u << 16)) times.clear();
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i) {
                const float x = (c ? right : left)[size_t(i)];
                if (!std::isfinite(x)) {
                    ++nonFinite;
                    continue;
                }
                const double a = std::fabs(x);
                stats[c].peak = std::max(stats[c].peak, a);
                stats[c].sumSquares += double(x) * x;
                stats[c].overs += a > 1.0;
            }
        length.rendered(left.data(), right.data(), n);
        if (!wav.write(left.data(), right.data(), n, &error)) return fail(error);
        // An output whose folder was removed, moved away or replaced can no longer be put where it was
        // asked for: said once a second of audio, instead of after a render that is all lost.
        if (length.frames() >= nextCheck) {
            nextCheck = length.frames() + int64_t(o.rate);
            for (const OutputFile* out : {&wav.file(), &stateFile, &timesFile})
                if (!out->inPlace(&error)) return fail(error);
        }
        progress.update(double(length.frames()) / o.rate, length.expectedSeconds(),
                        std::chrono::duration<double>(blockEnded - started).count());
    }
    progress.finish();
    // Every output is complete before any is put in place: one that fails leaves every file as it was.
    if (!o.saveState.empty()) {
        std::string bytes;
        if (!s.saveState(bytes, &error)) return fail(error);
        if (!stateFile.write(bytes.data(), bytes.size(), &error) || !stateFile.complete(&error)) return fail(error);
    }
    if (!o.blockTimes.empty() && (!timesFile.write(times.data(), times.size(), &error) || !timesFile.complete(&error)))
        return fail(error);
    if (!wav.complete(&error)) return fail(error);

    const int64_t total = length.frames();
    std::string summary;
    const auto say = [&summary](const char* format, auto... values) {
        char line[256];
        std::snprintf(line, sizeof line, format, values...);
        summary += line;
    };
    say("rendered %.3f s at %g Hz in blocks of %d frames (%s variant%s)\n", double(total) / o.rate, o.rate, o.block,
        o.variant.c_str(), o.bypass ? ", bypassed" : "");
    const char* names[2] = {"left", "right"};
    for (int c = 0; c < 2; ++c) {
        double rms = total ? std::sqrt(stats[c].sumSquares / double(total)) : 0.0;
        say("%-5s peak %.6f (%s dBFS)  RMS %.6f (%s dBFS)  overs %lld\n", names[c], stats[c].peak,
            decibels(stats[c].peak).c_str(), rms, decibels(rms).c_str(), static_cast<long long>(stats[c].overs));
    }
    if (nonFinite) say("warning: %lld samples were not finite numbers\n", static_cast<long long>(nonFinite));
    say("real-time factor %.1f\n", renderWall > 0 ? (double(total) / o.rate) / renderWall : 0.0);
    if (total > 0) {
        const double deadline = double(slowestFrames) / o.rate;
        say("slowest block %.2f ms (%.0f %% of %.2f ms)\n", slowest * 1e3, 100.0 * slowest / deadline, deadline * 1e3);
    }
    const std::string note = length.limitNote();
    if (!note.empty()) std::fprintf(stderr, "zelvo-host: %s\n", note.c_str());
    // The summary is the render's answer: a standard output that cannot take it (full, closed) fails
    // the render before any file is put in place, so the exit status says what was left.
    if (report == stdout && !writeStandardOutput(summary, &error)) return fail(error);
    if (report != stdout) std::fputs(summary.c_str(), report);
    std::vector<OutputFile*> outputs{&wav.file()};
    if (!o.saveState.empty()) outputs.push_back(&stateFile);
    if (!o.blockTimes.empty()) outputs.push_back(&timesFile);
    std::vector<std::string> notes;
    if (!commitTogether(outputs, &error, &notes, true)) return fail(error);
    // Said only once every output is in place, when the run has succeeded whatever comes after: a
    // standard output that fails now, after taking the summary, is said in a line on stderr.
    std::string written;
    for (const std::string* out : {&o.out, &o.saveState, &o.blockTimes})
        if (!out->empty()) written += (written.empty() ? "" : ", ") + *out;
    sayWritten(report, "wrote " + o.out + "\n", notes, written);
    return 0;
}

// The preset's parameter values are stored as an array in the plug-in's parameter order, which is
// the host parameters' order without the bypass; the dump names each value as `params` does.
int commandStateDump(PluginLibrary& lib, const std::string& path) {
    std::string error;
    const std::optional<std::string> bytes = readInputFile(path, &error);
    if (!bytes) return fail("cannot read " + path + ": " + error);
    auto json = stateJsonFromFile(*bytes, &error);
    if (!json) return fail(path + ": " + error);
    std::optional<Json> parsed = kit::parseJson(*json, &error);
    if (!parsed) return fail(path + ": " + error);
    Json* values = nullptr;
    if (auto preset = parsed->find("preset"); parsed->is_object() && preset != parsed->end() && preset->is_object())
        if (auto p = preset->find("params"); p != preset->end() && p->is_array()) values = &*p;
    if (values) {
        Instance inst;
        if (!makeInstance(lib, "stereo", 44100.0f, inst, &error)) return fail(error);
        const AAX_IEffectDescriptor& effect = *lib.collection()->effect(0);
        std::vector<std::string> names;
        for (int32_t i = 0; i < inst.session->plugin()->parameterCount(); ++i) {
            const std::string& id = inst.session->plugin()->parameterAt(i)->id();
            const auto& bypass = effect.bypassParameters();
            if (std::none_of(bypass.begin(), bypass.end(), [&](const auto& b) { return b.second == id; })) names.push_back(id);
        }
        // A state from another version may hold more values than this plug-in has parameters.
        Json named = Json::object();
        kit::JsonObjectBuilder builder(named);
        for (size_t k = 0; k < values->size(); ++k) builder[k < names.size() ? names[k] : std::to_string(k)] = (*values)[k];
        *values = std::move(named);
    }
    if (!writeStandardOutput(parsed->dump(2, ' ', false, Json::error_handler_t::replace) + "\n", &error))
        return fail(error);
    return 0;
}

}  // namespace

static int runCommand(int argc, char** argv) {
    try {
        removeTemporariesOnSignals();
        std::string plugin, error;
        int i = 1;
        if (i < argc && std::strcmp(argv[i], "--plugin") == 0) {
            if (!OptionValues(argc, argv).fileName(i, plugin, &error)) return failCommandLine(error);
            ++i;
        }
        if (i >= argc || isHelp(argv[i])) {
            std::fputs(kUsage, i >= argc ? stderr : stdout);
            return i >= argc ? 2 : 0;
        }
        std::string command = argv[i++];
        for (const CommandHelp& h : kCommandHelp)
            if (command == h.command)
                for (int k = i; k < argc; ++k)
                    if (isHelp(argv[k])) return std::fputs(h.text, stdout), 0;
        if (command == "state" && (i + 2 != argc || std::strcmp(argv[i], "dump") != 0))
            return failCommandLine(usageError("usage: zelvo-host state dump FILE"));
        if (command == "state" && !*argv[i + 1]) return fail("state dump: the file name is empty");
        if (plugin.empty()) {
            const char* env = std::getenv("ZELVO_PLUGIN");
            plugin = env && *env ? env : PluginLibrary::defaultPluginPath();
        }
        RenderOptions options;
        if (command == "render" && !parseRender(argc, argv, i, options, &error)) return failCommandLine(error);
        if (command != "render" && command != "describe" && command != "params" && command != "editor" &&
            command != "play" && command != "state") {
            std::fprintf(stderr, "zelvo-host: unknown command '%s' ('zelvo-host --help' lists the commands)\n",
                         command.c_str());
            return 2;
        }
        if (command == "params" && i + 1 < argc) return failCommandLine(usageError("params takes at most one parameter name"));
        // An unset variable in a script must not turn a question about one parameter into the list of all.
        if (command == "params" && i < argc && !*argv[i])
            return fail("params: the parameter name is empty ('zelvo-host params' lists the parameters)");
        if (command == "describe" && i != argc) return failCommandLine(usageError(command + " takes no arguments"));
        PluginLibrary lib;
        if (!lib.open(plugin, &error)) return fail(error);
        if (command == "describe") return commandDescribe(lib);
        if (command == "params") return commandParams(lib, i < argc ? argv[i] : "");
        if (command == "editor") return commandEditor(lib, argc, argv, i);
        if (command == "play") return commandPlay(lib, argc, argv, i);
        if (command == "state") return commandStateDump(lib, argv[i + 1]);
        return commandRender(lib, options);
    } catch (const std::exception& e) {
        return fail(e.what());
    }
}

int main(int argc, char** argv) {
    holdClosedStandardStreams();
    const int result = runCommand(argc, argv);
    // What the program prints is its answer: a standard output that cannot take it (a full disk, a
    // closed descriptor) is a failure too, and is said where it can be seen. A command that failed has
    // said its own line already, and so has one whose outputs are in place, which has succeeded.
    std::string error;
    if (!writeStandardOutput("", &error) && !runSucceeded()) {
        if (result == 0) std::fprintf(stderr, "zelvo-host: %s\n", error.c_str());
        return result ? result : 1;
    }
    return result;
}
