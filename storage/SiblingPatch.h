#pragma once
// The sibling product's patch file ".ovpatch": one sound as an XML document whose "custom_properties"
// object holds one Value element per parameter, named mostly by this synthesizer's short names.
// Option indexes, switch states and the filters' combined type-and-mode index are converted on the
// way in and out by three fixed tables.
#include <cstddef>
#include <map>
#include <set>
#include <string>
#include <string_view>

class Bank;
class Preset;

namespace kit {
class XmlDocument;
}

// A patch holds about 720 short elements (some 50 KiB); anything far larger is not a patch and is
// refused before it is parsed (bytes).
inline constexpr std::size_t kMaxSiblingPatchBytes = 4u << 20;

// [any thread] The parameters whose sibling value is an option index, with their option count,
// keyed by this synthesizer's short name. Built anew on each call.
std::map<std::string, int> siblingSteppedParameters();
// [any thread] The stepped parameters that store their option index as index/(K - 1).
std::set<std::string> siblingSpecialParameters();
// [any thread] The switches written with the type "boolean".
std::set<std::string> siblingBooleanParameters();

// [GUI thread] Reads a patch file into the preset: the name becomes the file name without folder
// and extension. False, preset untouched, when the file cannot be read, is larger than
// kMaxSiblingPatchBytes or is not well-formed XML; errorText (when given) then says why.
bool importSiblingPatchFile(const std::string& path, Preset& preset, const Bank& bank,
                            std::string* errorText = nullptr);
// [GUI thread] The same for a patch text (an archive entry) under the given name.
bool importSiblingPatchText(std::string_view text, const std::string& name, Preset& preset, const Bank& bank,
                            std::string* errorText = nullptr);
// [GUI thread] Resets every parameter to the bank's default, then takes the values of the
// document's "custom_properties" object. False without the product's Properties element (the
// defaults stay); true without the object (name unchanged) and whenever the object was read.
bool importSiblingPatch(const kit::XmlDocument& document, const std::string& name, Preset& preset,
                        const Bank& bank, std::string* errorText = nullptr);

// [any thread] Appends the patch document of the preset to text (it is not emptied first);
// short names come from the bank's parameter records. Always true.
bool exportSiblingPatch(const Preset& preset, const Bank& bank, std::string& text);
