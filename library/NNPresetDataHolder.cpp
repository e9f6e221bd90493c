/*
 * Turns the AI generator's parameters into JSON text and back, and brings the numbers into range
 * on the way. aiParametersText builds the text from plain strings; the holder takes such a text
 * through setJsonText or a file's bytes through loadData, and saveData emits what it holds.
 * readAIParameters reads the fields from a parsed document. Both directions use readInteger, and
 * the four seed bytes that one splits off are joined by the other with combineSeed.
 */
#include "library/NNPresetDataHolder.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>

NNPresetDataHolder::NNPresetDataHolder() {
    descriptor.description = "Zelvo AI Parameters";
    descriptor.extension = "json";
}

bool NNPresetDataHolder::setJsonText(const std::string& text) {
    json.clear();
    return json.load(text);
}

bool NNPresetDataHolder::loadData(const char* bytes, std::size_t length, int, int, const std::string& path) {
    json.clear();
    // The old document is already emptied here, while the loaded name and folder change only after
    // a successful parse.
    if (path.empty() || !bytes || !json.load(std::string_view(bytes, length))) return false;
    const std::filesystem::path p(path);
    loadedName = p.stem().string();
    loadedFolder = p.parent_path().string();
    return true;
}

const char* NNPresetDataHolder::saveData(const std::string& path, std::size_t* outLength) {
    // The text is kept in a member because the caller receives a bare pointer into it; a local
    // string would be gone on return.
    savedText = json.emit(false);
    savedName = std::filesystem::path(path).stem().string();
    if (outLength) *outLength = savedText.size();
    return savedText.c_str();
}

namespace aidialog {

int64_t readInteger(const std::string& text) {
    const char* s = text.c_str();
    char* end = nullptr;
    double v = std::strtod(s, &end);
    // strtod also accepts "inf" and "nan", which have no integer value, so they read as 0 like a
    // text without a number.
    if (end == s || !std::isfinite(v)) return 0;
    // Converting a double outside the int64 range is undefined, so both ends are cut off a little
    // inside that range before the cast.
    if (v > 9.0e18) return INT64_MAX;
    if (v < -9.0e18) return INT64_MIN;
    return int64_t(v);  // truncates towards zero: 75.9 reads as 75
}

uint64_t combineSeed(int64_t seed0, int64_t seed1, int64_t seed2, int64_t seed3) {
    return (uint64_t(seed0) << 24) + (uint64_t(seed1) << 16) + (uint64_t(seed2) << 8) + uint64_t(seed3);
}

}  // namespace aidialog

std::string aiParametersText(const std::string& net, const std::string& model, const std::string& corrector,
                             const std::string& countText, const std::string& seedText, const std::string& timbre,
                             const std::string& mode, const std::string& weightText) {
    // The mask wraps instead of clamping: "-1" becomes 4294967295, and "4294967296" becomes 0.
    const uint64_t seed = uint64_t(aidialog::readInteger(seedText)) & 0xFFFFFFFFu;
    kit::JsonDocument doc;
    doc.updateString("version", "1.0");
    doc.updateString("net", net);
    doc.updateString("model", model);
    doc.updateString("corrector", corrector);
    doc.updateInt("count", aidialog::readInteger(countText));
    // Seed 16909060 is written as 1, 2, 3 and 4, since 1 x 16777216 + 2 x 65536 + 3 x 256 + 4
    // gives it back.
    doc.updateInt("seed0", int64_t(seed >> 24));
    doc.updateInt("seed1", int64_t((seed >> 16) & 0xFF));
    doc.updateInt("seed2", int64_t((seed >> 8) & 0xFF));
    doc.updateInt("seed3", int64_t(seed & 0xFF));
    doc.updateString("timbre", timbre);
    doc.updateString("mode", mode);
    doc.updateInt("weight", aidialog::readInteger(weightText));
    return doc.emit(false);
}

namespace {
std::string textOf(const kit::JsonDocument& json, const char* name) { return json.stringOf(name).value_or(std::string()); }
int64_t clampTo(int64_t v, int64_t lo, int64_t hi) { return v < lo ? lo : v > hi ? hi : v; }
}  // namespace

ImportedAIParameters readAIParameters(const kit::JsonDocument& json) {
    ImportedAIParameters in;
    in.net = textOf(json, "net");
    in.model = textOf(json, "model");
    in.corrector = textOf(json, "corrector");
    in.timbre = textOf(json, "timbre");
    in.mode = textOf(json, "mode");
    int64_t bytes[4];
    const char* const names[4] = {"seed0", "seed1", "seed2", "seed3"};
    for (int i = 0; i < 4; ++i) {
        const auto text = json.stringOf(names[i]);
        const int64_t v = text ? aidialog::readInteger(*text) : int64_t(std::rand());
        // % keeps the sign of its left side, so 256 is added and the remainder taken again: -1
        // gives 255, and 300 gives 44.
        bytes[i] = ((v % 256) + 256) % 256;
    }
    in.seed = aidialog::combineSeed(bytes[0], bytes[1], bytes[2], bytes[3]);
    if (const auto count = json.stringOf("count")) in.count = clampTo(aidialog::readInteger(*count), 0, 128);
    if (const auto weight = json.stringOf("weight")) in.weight = clampTo(aidialog::readInteger(*weight), 0, 100);
    return in;
}
