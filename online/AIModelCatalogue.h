#pragma once
// What the AI service can generate: network versions, their models, each model's timbres, each
// timbre's modes and each mode's correctors, with short descriptions. It comes from the service's
// configuration in the encrypted cache; without one, the catalogue built into the program is used.
// Every list is in document order; a missing level gives an empty list or text.
#include "platform/kit/Json.h"

#include <string>
#include <vector>

class Config;

class AIModelCatalogue {
public:
    // [GUI thread] Reloads the configuration when its file changed, then takes the cached service
    // configuration's "ai" object, or the built-in catalogue when there is none.
    void loadAIModelCatalogue(Config& config);
    // [any thread] Loads the catalogue from a service configuration text (its "ai" member), falling back
    // to the built-in catalogue; what loadAIModelCatalogue does after reading the cache.
    void loadFromConfigurationText(const std::string& text);

    std::vector<std::string> catalogueNetNames() const;
    std::vector<std::string> catalogueModelNames(const std::string& net) const;
    std::vector<std::string> catalogueTimbreNames(const std::string& net, const std::string& model) const;
    std::vector<std::string> catalogueModeNames(const std::string& net, const std::string& model,
                                                const std::string& timbre) const;
    std::vector<std::string> catalogueCorrectorNames(const std::string& net, const std::string& model,
                                                     const std::string& timbre, const std::string& mode) const;
    std::string catalogueModelDescription(const std::string& net, const std::string& model) const;
    std::string catalogueTimbreDescription(const std::string& net, const std::string& model,
                                           const std::string& timbre) const;
    std::string catalogueModeDescription(const std::string& net, const std::string& model, const std::string& timbre,
                                         const std::string& mode) const;

    const kit::JsonDocument& document() const { return json_; }

private:
    kit::JsonDocument json_;
};

// [any thread] The member names of the object at the dotted path (names in double quotes may hold dots
// and blanks), in document order; empty when the path does not lead to an object.
std::vector<std::string> jsonMemberNames(const kit::JsonDocument& json, const std::string& path);

// [any thread] The catalogue built into the program, as JSON text.
const std::string& builtInAIModelCatalogue();
