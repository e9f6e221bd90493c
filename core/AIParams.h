#pragma once
// The parameters of one AI generation request; also the user's last choice, kept in the configuration.
#include "core/WorkspacePath.h"

#include <cstdint>
#include <string>

namespace kit {
class JsonDocument;
}

class AIParams {
public:
    // Empty texts, 16 presets, four seeds from the C library's generator (0..255, drawn seed0 first),
    // weight 50, version "1.0".
    AIParams();
    // Copies the arguments (note timbre before mode), version "1.0", empty filename; the weight is limited
    // to 0..100 (a NaN becomes 0).
    AIParams(const WorkspacePath& targetFolder, std::string net, std::string model, std::string corrector,
             int32_t presetCount, int32_t seed0, int32_t seed1, int32_t seed2, int32_t seed3, std::string timbre,
             std::string mode, double weight);

    // [any thread] Appends the request members at the end of the object: "filename", "version", "net",
    // "model", "corrector", "presetCount", "seed0".."seed3", "mode", "timbre", "weight".
    void toJson(kit::JsonDocument& json) const;

    // [any thread] The weight limited to 0..100, a NaN giving 0.
    static double clampWeight(double weight);

    WorkspacePath targetFolder;
    std::string net;
    std::string model;
    std::string corrector;
    int32_t presetCount = 16;
    int32_t seed0 = 0, seed1 = 0, seed2 = 0, seed3 = 0;
    std::string mode;
    std::string timbre;
    double weight = 50.0;
    std::string version = "1.0";
    std::string filename;
};
