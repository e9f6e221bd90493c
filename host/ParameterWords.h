#pragma once
// What a user types for a parameter on the command line: a normalised number from 0 to 1, or for a
// parameter with named states one of the words its display shows ("HardFM", "Acido"), in any case.
#include <string>
#include <vector>

class AaxEffectModel;
class AaxHostParameter;

// The words of a parameter's states in order, state 0 first, each with the normalised value that
// selects it; empty for a continuous parameter. States the display marks as unused ("N/A") are left
// out: a parameter's state range may be wider than its choices.
struct ParameterWord {
    std::string text;
    double normalized;
};
std::vector<ParameterWord> parameterWords(const AaxHostParameter& parameter);

// The parameter named by its ID (the short name `params` lists), or null.
const AaxHostParameter* findParameter(const AaxEffectModel& plugin, const std::string& id);

// The normalised value `text` stands for: one of the parameter's words, else a number from 0 to 1,
// else for a parameter of at most two states a switch's word (on/off, yes/no, true/false: 1 or 0).
// A number equal in value to one of the words ("1" or "1.0" where the words are "01" to "04") is that
// word; any other number is a normalised value. False with a message naming the words it takes when
// it is none of these.
bool parameterValueFromText(const AaxHostParameter& parameter, const std::string& text, double& normalized,
                            std::string* error);

// A few lines about one parameter for `zelvo-host params NAME`: its name, kind, range or words and
// default.
std::string describeParameter(const AaxHostParameter& parameter);
