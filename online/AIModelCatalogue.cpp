/*
 * Holds the catalogue as one JSON tree and answers questions about it by walking member names from
 * the root. The tree is net, "models", model, "timbres", timbre, "modes", mode, "correctors", and
 * the built-in text and the lookups both depend on exactly these names. Loading replaces the tree
 * as a whole, either with the "ai" object of a configuration text or with the built-in catalogue.
 * The lookups then share two steps: walk finds a node, and memberNames or descOf reads it, turning
 * a missing node into an empty result.
 */
#include "online/AIModelCatalogue.h"

#include "core/Config.h"
#include "online/AIConfigCache.h"

#include <nlohmann/json.hpp>

namespace {

using Json = nlohmann::ordered_json;

struct ModeText {
    const char* name;
    const char* desc;
};

// One sentence per mode, shared by every model that offers it.
const ModeText kModes[] = {
    {"Experimental", "Experimental mode adds randomness and grit to the equation."},
    {"Normal", "Normal is the default mode with tuned parameters and subtle alteration."},
    {"Crazy", "Crazy mode pushes every parameter far from the usual and welcomes the unexpected."},
    {"Polished", "Polished mode favours clean, balanced results that sit well in a mix."},
    {"Complex", "Complex mode layers motion and modulation for evolving, detailed sounds."},
    {"Textural", "Textural mode leans on noise, movement and grain rather than pitch."},
    {"Modern", "Modern mode aims at current production sounds with wide stereo and bright tops."},
    {"Vintage", "Vintage mode follows the character of classic analog instruments."},
    {"Hybrid", "Hybrid mode blends modern design with vintage character."},
    {"Clap", "Generates hand claps and clap-like noise bursts."},
    {"Cymbal", "Generates crash and ride cymbals with long metallic tails."},
    {"Hi-hat", "Generates closed and open hi-hats."},
    {"Kick", "Generates kick drums from deep subs to punchy clicks."},
    {"Percussion 1", "Generates tuned and pitched percussion."},
    {"Percussion 2", "Generates noisy and metallic percussion."},
    {"Snare", "Generates snare drums with body and rattle."},
    {"Tom-tom", "Generates toms with a pitched, decaying body."},
};

struct TimbreText {
    const char* name;
    const char* desc;
};

// Looked up by name from modelObject, so a timbre added to a model below needs a row here too, or
// its description stays empty.
const TimbreText kTimbres[] = {
    {"Bass", "Bass timbre generates deep and resonant low-frequency oriented tones."},
    {"Lead", "Lead timbre generates expressive monophonic and polyphonic melodic voices."},
    {"Pad", "Pad timbre generates wide, sustained and slowly evolving backgrounds."},
    {"Pluck", "Pluck timbre generates short, percussive tones with a fast decay."},
    {"Key", "Key timbre generates keyboard-like tones that follow the velocity."},
    {"Synth", "Synth timbre generates general-purpose synthesizer sounds."},
    {"FX", "FX timbre generates risers, hits, sweeps and other sound effects."},
    {"Drum", "Drum timbre generates single drum and percussion hits."},
    {"Acid", "Acid timbre generates squelchy resonant bass lines."},
    {"Atmos", "Atmos timbre generates ambient textures and soundscapes."},
    {"Bell", "Bell timbre generates bright, inharmonic tones with long decays."},
    {"Seq", "Seq timbre generates rhythmic, sequenced patterns."},
};

// The match is exact, including case; an unknown name gives "" and so an empty "desc" member
// rather than a missing one.
const char* modeDesc(const std::string& name) {
    for (const ModeText& m : kModes)
        if (name == m.name) return m.desc;
    return "";
}

const char* timbreDesc(const std::string& name) {
    for (const TimbreText& t : kTimbres)
        if (name == t.name) return t.desc;
    return "";
}

// One timbre of a model and the modes it offers, in the order the lists will show them. It keeps
// bare pointers, which is fine for string literals as used in buildBuiltIn; other text would have
// to outlive it.
struct TimbreModes {
    const char* timbre;
    std::vector<const char*> modes;
};

// Builds one model's object from its timbre table. The JSON type keeps members in insertion order,
// so the order of the table becomes the order of the names that the lookups return.
Json modelObject(const char* version, const std::string& sentence, const std::vector<TimbreModes>& timbres) {
    Json model = Json::object();
    Json list = Json::object();
    std::string included;
    for (const TimbreModes& t : timbres) {
        Json timbre = Json::object();
        timbre["desc"] = timbreDesc(t.timbre);
        Json modes = Json::object();
        for (const char* m : t.modes) {
            Json mode = Json::object();
            // Only the names of the correctors carry information, so their values are empty
            // objects; each mode gets the same two, "Off" and "Normal".
            mode["correctors"] = Json::object();
            mode["correctors"]["Off"] = Json::object();
            mode["correctors"]["Normal"] = Json::object();
            mode["desc"] = modeDesc(m);
            modes[m] = mode;
        }
        // Assignment copies the object, so modes has to be complete before it is stored; the same
        // holds for timbre and list below.
        timbre["modes"] = modes;
        list[t.timbre] = timbre;
        // The separator is left out before the first name: "Bass", then "Bass, Lead", then "Bass,
        // Lead, Pad".
        included += (included.empty() ? "" : ", ") + std::string(t.timbre);
    }
    model["timbres"] = list;
    model["version"] = version;
    model["desc"] = sentence + "\nIncluded timbres: " + included + ".";
    return model;
}

std::string buildBuiltIn() {
    // The lists are named after the initials of their modes, so cenp is Crazy, Experimental,
    // Normal, Polished; several timbres can share one.
    const std::vector<const char*> en = {"Experimental", "Normal"};
    const std::vector<const char*> cen = {"Crazy", "Experimental", "Normal"};
    const std::vector<const char*> enp = {"Experimental", "Normal", "Polished"};
    const std::vector<const char*> cenp = {"Crazy", "Experimental", "Normal", "Polished"};
    const std::vector<const char*> drums = {"Clap", "Cymbal", "Hi-hat", "Kick", "Percussion 1", "Percussion 2", "Snare",
                                            "Tom-tom"};
    // Serves both Brevolant models, which differ only in version and sentence; an edit here
    // changes the two together.
    const std::vector<TimbreModes> brevolant = {{"Bass", en}, {"Lead", en}, {"Pad", cen},
                                                {"Pluck", en}, {"Key", en}, {"Synth", cen}};
    const std::vector<TimbreModes> large = {{"Bass", enp}, {"Lead", enp}, {"Pad", cenp}, {"Pluck", enp},
                                            {"Key", enp},  {"Synth", cenp}, {"FX", cenp}, {"Drum", drums}};
    const std::vector<const char*> ep = {"Experimental", "Polished"};
    const std::vector<const char*> epc = {"Experimental", "Polished", "Complex"};
    const std::vector<const char*> ept = {"Experimental", "Polished", "Textural"};
    const std::vector<const char*> mvh = {"Modern", "Vintage", "Hybrid"};
    const std::vector<const char*> mv = {"Modern", "Vintage"};
    const std::vector<TimbreModes> hybrid = {{"Acid", ep},  {"Atmos", epc}, {"Bass", mvh},  {"Bell", ept},
                                             {"Key", epc},  {"Lead", mvh},  {"Pad", mvh},   {"Pluck", mvh},
                                             {"Seq", ep},   {"Synth", mv}};
    Json models = Json::object();
    models["Brevolant 2023"] =
        modelObject("3f2a9c1", "Early knowledge model extremely sufficient for complex Pads.", brevolant);
    models["Brevolant 2024"] =
        modelObject("7b41e0d", "Advanced early knowledge model for more refined results.", brevolant);
    models["Large 2024"] = modelObject(
        "c58d2a4", "Comprehensive model for wider range of sound categories such as FX and Drums.", large);
    models["Hybrid 2024"] = modelObject(
        "e09b7f3", "Versatile hybrid model for both innovative modern sound design and faithful vintage emulation.",
        hybrid);
    Json net = Json::object();
    net["models"] = models;
    net["corrections"] = Json::object();
    net["corrections"]["Simple"] = Json::object();
    Json root = Json::object();
    // This name holds a dot and a blank. walk takes it as it is, since it gets the names one by
    // one, but a dotted path for jsonMemberNames has to put it in double quotes.
    root["TS-AI 1.0"] = net;
    return root.dump();
}

// The object reached by walking member names from the root; null when a step is missing or no object.
const Json* walk(const kit::JsonDocument& doc, const std::vector<std::string>& names) {
    // The result points into the document and is no copy, so it is valid only until the document
    // is loaded again or cleared. The value at the last name may be of any type, since only the
    // steps before it are tested; memberNames and descOf check it themselves.
    const Json* at = &doc.value();
    for (const std::string& name : names) {
        if (!at->is_object()) return nullptr;
        auto it = at->find(name);
        if (it == at->end()) return nullptr;
        at = &*it;
    }
    return at;
}

// Accepts null so that the result of walk can be passed straight in; an array or a plain value
// gives an empty list as well.
std::vector<std::string> memberNames(const Json* object) {
    std::vector<std::string> names;
    if (!object || !object->is_object()) return names;
    for (auto it = object->begin(); it != object->end(); ++it) names.push_back(it.key());
    return names;
}

// The type test comes before get, which throws when the value is not a string; a numeric "desc"
// therefore reads as empty text.
std::string descOf(const Json* object) {
    if (!object || !object->is_object()) return {};
    auto it = object->find("desc");
    return it != object->end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

// Built at the first call and kept until the program ends, so the returned reference stays usable;
// the language makes this first initialisation safe when several threads arrive at once.
const std::string& builtInAIModelCatalogue() {
    static const std::string text = buildBuiltIn();
    return text;
}

void AIModelCatalogue::loadAIModelCatalogue(Config& config) {
    // Has to come first, because the cache reader takes the file's path from config. If the cache
    // is unusable the reader returns "{}", which has no "ai" member and so leads to the built-in
    // catalogue.
    config.load(false);
    loadFromConfigurationText(readEncryptedAIConfigCache(config));
}

void AIModelCatalogue::loadFromConfigurationText(const std::string& text) {
    kit::JsonDocument configuration;
    json_.clear();
    // The order of the tests matters: contains is false for a root that is no object, and only a
    // key it has found is read with []. The content of "ai" is not examined, so an empty object
    // passes this test too.
    if (configuration.load(text) && configuration.value().contains("ai") && configuration.value()["ai"].is_object()) {
        // The member is written out as text and parsed again, which gives json_ its own copy that
        // does not depend on the local configuration. If that load fails, control falls through to
        // the built-in catalogue.
        if (json_.load(configuration.value()["ai"].dump())) return;
    }
    json_.load(builtInAIModelCatalogue());
}

// The nets are the members of the root itself, so no walk is needed; the built-in catalogue gives
// the single name "TS-AI 1.0".
std::vector<std::string> AIModelCatalogue::catalogueNetNames() const { return memberNames(&json_.value()); }

std::vector<std::string> AIModelCatalogue::catalogueModelNames(const std::string& net) const {
    return memberNames(walk(json_, {net, "models"}));
}

std::vector<std::string> AIModelCatalogue::catalogueTimbreNames(const std::string& net, const std::string& model) const {
    return memberNames(walk(json_, {net, "models", model, "timbres"}));
}

std::vector<std::string> AIModelCatalogue::catalogueModeNames(const std::string& net, const std::string& model,
                                                              const std::string& timbre) const {
    return memberNames(walk(json_, {net, "models", model, "timbres", timbre, "modes"}));
}

// The deepest lookup, eight steps that alternate between the caller's names and fixed ones. One
// unknown name on the way gives an empty list, the same result as a mode without correctors.
std::vector<std::string> AIModelCatalogue::catalogueCorrectorNames(const std::string& net, const std::string& model,
                                                                   const std::string& timbre,
                                                                   const std::string& mode) const {
    return memberNames(walk(json_, {net, "models", model, "timbres", timbre, "modes", mode, "correctors"}));
}

// For a built-in model the text has two lines, the sentence and then "Included timbres: ...", as
// modelObject joined them.
std::string AIModelCatalogue::catalogueModelDescription(const std::string& net, const std::string& model) const {
    return descOf(walk(json_, {net, "models", model}));
}

std::string AIModelCatalogue::catalogueTimbreDescription(const std::string& net, const std::string& model,
                                                         const std::string& timbre) const {
    return descOf(walk(json_, {net, "models", model, "timbres", timbre}));
}

std::string AIModelCatalogue::catalogueModeDescription(const std::string& net, const std::string& model,
                                                       const std::string& timbre, const std::string& mode) const {
    return descOf(walk(json_, {net, "models", model, "timbres", timbre, "modes", mode}));
}

std::vector<std::string> jsonMemberNames(const kit::JsonDocument& json, const std::string& path) {
    if (path.empty()) return memberNames(&json.value());
    // An empty path was answered from the root above. Otherwise the value arrives as text and is
    // parsed into a document of its own, and memberNames still rejects it if it is no object.
    const std::optional<std::string> text = json.stringOf(path);
    kit::JsonDocument object;
    if (!text || !object.load(*text)) return {};
    return memberNames(&object.value());
}
