/*
 * Builds the parameters of one generation request and appends them to a JSON object. The full
 * constructor limits the weight through clampWeight, but the field is public, so toJson may meet a
 * value set later without that limit.
 */
#include "core/AIParams.h"

#include "platform/kit/Json.h"
#include "platform/kit/NumberText.h"

#include <cmath>
#include <cstdlib>

AIParams::AIParams() {
    // std::rand draws from one process-wide sequence, so these seeds depend on any earlier
    // std::srand call; separate statements fix the order of the draws.
    seed0 = std::rand() % 256;
    seed1 = std::rand() % 256;
    seed2 = std::rand() % 256;
    seed3 = std::rand() % 256;
}

AIParams::AIParams(const WorkspacePath& targetFolder, std::string net, std::string model, std::string corrector,
                   int32_t presetCount, int32_t seed0, int32_t seed1, int32_t seed2, int32_t seed3, std::string timbre,
                   std::string mode, double weight)
    : targetFolder(targetFolder), net(std::move(net)), model(std::move(model)), corrector(std::move(corrector)),
      presetCount(presetCount), seed0(seed0), seed1(seed1), seed2(seed2), seed3(seed3), mode(std::move(mode)),
      timbre(std::move(timbre)), weight(clampWeight(weight)) {}

double AIParams::clampWeight(double weight) {
    // A NaN fails both range comparisons and would be returned unchanged without its own test. So
    // -3 gives 0, 250 gives 100 and 62.5 stays.
    if (std::isnan(weight) || weight < 0.0) return 0.0;
    return weight > 100.0 ? 100.0 : weight;
}

// targetFolder is not written.
void AIParams::toJson(kit::JsonDocument& json) const {
    json.updateString("filename", filename);
    json.updateString("version", version);
    json.updateString("net", net);
    json.updateString("model", model);
    json.updateString("corrector", corrector);
    json.updateInt("presetCount", presetCount);
    json.updateInt("seed0", seed0);
    json.updateInt("seed1", seed1);
    json.updateInt("seed2", seed2);
    json.updateInt("seed3", seed3);
    json.updateString("mode", mode);
    json.updateString("timbre", timbre);
    // An infinite weight has no decimal JSON form; the limited value always has one.
    if (!json.updateNumber("weight", doubleToText(weight))) json.updateNumber("weight", doubleToText(clampWeight(weight)));
}
