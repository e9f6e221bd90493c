#include "tools/factorygen/FactoryLibrary.h"

#include <filesystem>

#include "core/ParameterTable.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"

namespace {

constexpr const char* kAuthor = "Zelvo Factory";
constexpr const char* kVendor = "Zelvo";

// Envelope 1 shapes the amplitude: attack, decay, sustain, release.
std::vector<std::pair<const char*, float>> amp(float a, float d, float s, float r) {
    return {{"env1_att", a}, {"env1_dec", d}, {"env1_sus", s}, {"env1_rel", r}};
}

std::vector<std::pair<const char*, float>> join(std::vector<std::pair<const char*, float>> a,
                                                const std::vector<std::pair<const char*, float>>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

}  // namespace

const std::vector<FactoryPreset>& factoryLibrary() {
    static const std::vector<FactoryPreset> library = {
        // Bass: dark filters, quick attacks.
        {"Bass", "Round Sub", join(amp(0.0f, 0.30f, 0.80f, 0.10f), {{"flt1_cut", 0.25f}, {"flt1_res", 0.10f}, {"volume", 0.55f}})},
        {"Bass", "Rubber Pluck Bass", join(amp(0.0f, 0.25f, 0.40f, 0.08f), {{"flt1_cut", 0.35f}, {"flt1_res", 0.45f}, {"volume", 0.5f}})},
        {"Bass", "Growl Line", join(amp(0.0f, 0.40f, 0.70f, 0.12f), {{"flt1_cut", 0.45f}, {"flt1_res", 0.55f}, {"osc1_udet", 0.3f}, {"volume", 0.45f}})},
        {"Bass", "Velvet Floor", join(amp(0.02f, 0.50f, 0.90f, 0.20f), {{"flt1_cut", 0.20f}, {"mix_osc2", 0.6f}, {"volume", 0.5f}})},
        // Lead: open filters, glide and detune.
        {"Lead", "Silver Line", join(amp(0.01f, 0.30f, 0.85f, 0.20f), {{"flt1_cut", 0.75f}, {"glide", 0.15f}, {"volume", 0.45f}})},
        {"Lead", "Wide Sky Lead", join(amp(0.02f, 0.30f, 0.80f, 0.25f), {{"flt1_cut", 0.70f}, {"osc1_udet", 0.45f}, {"chr_wet", 0.4f}, {"volume", 0.4f}})},
        {"Lead", "Reed Whistle", join(amp(0.05f, 0.20f, 0.90f, 0.20f), {{"flt1_cut", 0.60f}, {"flt1_res", 0.35f}, {"del_wet", 0.25f}, {"volume", 0.45f}})},
        {"Lead", "Hot Wire", join(amp(0.0f, 0.35f, 0.75f, 0.15f), {{"flt1_cut", 0.85f}, {"flt1_res", 0.25f}, {"osc2_fine", 0.55f}, {"volume", 0.4f}})},
        // Pad: slow envelopes, chorus and reverb.
        {"Pad", "Morning Haze", join(amp(0.45f, 0.60f, 0.85f, 0.55f), {{"flt1_cut", 0.50f}, {"rev_wet", 0.45f}, {"volume", 0.45f}})},
        {"Pad", "Glass Cathedral", join(amp(0.55f, 0.60f, 0.90f, 0.65f), {{"flt1_cut", 0.65f}, {"chr_wet", 0.5f}, {"rev_wet", 0.6f}, {"volume", 0.4f}})},
        {"Pad", "Warm Blanket", join(amp(0.40f, 0.50f, 0.90f, 0.50f), {{"flt1_cut", 0.35f}, {"osc1_udet", 0.35f}, {"volume", 0.45f}})},
        {"Pad", "50% Pad", join(amp(0.35f, 0.50f, 0.50f, 0.50f), {{"flt1_cut", 0.50f}, {"mix_osc2", 0.5f}, {"volume", 0.45f}})},
        // Keys: struck, medium decay.
        {"Keys", "Felt Piano", join(amp(0.0f, 0.55f, 0.30f, 0.35f), {{"flt1_cut", 0.45f}, {"volume", 0.5f}})},
        {"Keys", "Tine Bell Keys", join(amp(0.0f, 0.60f, 0.20f, 0.40f), {{"flt1_cut", 0.70f}, {"chr_wet", 0.3f}, {"volume", 0.45f}})},
        {"Keys", "Drawbar Organ", join(amp(0.01f, 0.20f, 1.00f, 0.10f), {{"flt1_cut", 0.80f}, {"mix_osc2", 0.7f}, {"volume", 0.4f}})},
        {"Keys", "Soft Clav", join(amp(0.0f, 0.30f, 0.15f, 0.15f), {{"flt1_cut", 0.60f}, {"flt1_res", 0.30f}, {"volume", 0.45f}})},
        // Pluck: no sustain.
        {"Pluck", "Dew Drop", join(amp(0.0f, 0.25f, 0.0f, 0.20f), {{"flt1_cut", 0.55f}, {"del_wet", 0.3f}, {"volume", 0.5f}})},
        {"Pluck", "Nylon Pick", join(amp(0.0f, 0.30f, 0.0f, 0.25f), {{"flt1_cut", 0.45f}, {"flt1_res", 0.2f}, {"volume", 0.5f}})},
        {"Pluck", "Kalimba Tap", join(amp(0.0f, 0.35f, 0.0f, 0.30f), {{"flt1_cut", 0.65f}, {"rev_wet", 0.3f}, {"volume", 0.45f}})},
        {"Pluck", "Short Spark", join(amp(0.0f, 0.15f, 0.0f, 0.10f), {{"flt1_cut", 0.80f}, {"volume", 0.45f}})},
        // FX: odd modulation and long tails.
        {"FX", "Drift Signal", join(amp(0.30f, 0.50f, 0.70f, 0.60f), {{"lfo1_rate", 0.6f}, {"osc1_fine", 0.7f}, {"rev_wet", 0.5f}, {"volume", 0.4f}})},
        {"FX", "Tape Echo Rise", join(amp(0.50f, 0.40f, 0.80f, 0.50f), {{"del_wet", 0.55f}, {"flt1_cut", 0.55f}, {"volume", 0.4f}})},
        {"FX", "Sonar Ping", join(amp(0.0f, 0.40f, 0.0f, 0.60f), {{"flt1_cut", 0.60f}, {"flt1_res", 0.70f}, {"rev_wet", 0.55f}, {"volume", 0.4f}})},
        {"FX", "Wind Tunnel", join(amp(0.60f, 0.50f, 0.80f, 0.70f), {{"flt1_cut", 0.30f}, {"osc1_udet", 0.6f}, {"chr_wet", 0.5f}, {"volume", 0.4f}})},
        // Arpeggio: short notes made for the arpeggiator.
        {"Arpeggio", "Step Lights", join(amp(0.0f, 0.20f, 0.30f, 0.10f), {{"flt1_cut", 0.60f}, {"del_wet", 0.35f}, {"volume", 0.45f}})},
        {"Arpeggio", "Circuit Run", join(amp(0.0f, 0.18f, 0.20f, 0.08f), {{"flt1_cut", 0.50f}, {"flt1_res", 0.40f}, {"volume", 0.45f}})},
        {"Arpeggio", "Bubble Chain", join(amp(0.0f, 0.22f, 0.10f, 0.12f), {{"flt1_cut", 0.40f}, {"flt1_res", 0.55f}, {"volume", 0.45f}})},
        {"Arpeggio", "Crystal Steps", join(amp(0.0f, 0.25f, 0.25f, 0.15f), {{"flt1_cut", 0.75f}, {"rev_wet", 0.3f}, {"volume", 0.4f}})},
        // Drums: percussive blips.
        {"Drums", "Kick Blip", join(amp(0.0f, 0.12f, 0.0f, 0.05f), {{"flt1_cut", 0.20f}, {"volume", 0.55f}})},
        {"Drums", "Tom Drop", join(amp(0.0f, 0.18f, 0.0f, 0.08f), {{"flt1_cut", 0.35f}, {"flt1_res", 0.3f}, {"volume", 0.5f}})},
        {"Drums", "Rim Click", join(amp(0.0f, 0.05f, 0.0f, 0.03f), {{"flt1_cut", 0.85f}, {"volume", 0.45f}})},
        {"Drums", "Metal Tick", join(amp(0.0f, 0.08f, 0.0f, 0.05f), {{"flt1_cut", 0.90f}, {"flt1_res", 0.5f}, {"volume", 0.4f}})},
    };
    return library;
}

bool writeFactoryLibrary(const std::string& folder, std::string* errorText) {
    Bank bank;
    bank.initPresets();
    for (const FactoryPreset& entry : factoryLibrary()) {
        Preset preset;
        preset.setAllParameters(bank.getDefaultValues());
        for (const auto& [name, value] : entry.settings) {
            const int index = parameterIndex(name);
            if (index < 0) {
                if (errorText) *errorText = std::string("no parameter ") + name + " (" + entry.name + ")";
                return false;
            }
            preset.setParameter(index, value);
        }
        preset.setNameString(entry.name);
        preset.setAuthor(kAuthor);
        preset.setVendor(kVendor);
        preset.setTags({entry.category});
        const std::filesystem::path dir = std::filesystem::u8path(folder) / entry.category;
        std::error_code error;
        std::filesystem::create_directories(dir, error);
        const std::string path = (dir / (std::string(entry.name) + ".zvp2")).string();
        if (error || !writePresetFile(path, preset, bank)) {
            if (errorText) *errorText = "cannot write " + path;
            return false;
        }
    }
    return true;
}
