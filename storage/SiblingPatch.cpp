/*
 * Converts presets to and from the XML patches of a sibling product whose parameter names, filter
 * numbering and value scales differ. Import resets the preset to the bank's defaults, then
 * translates each known property's name and scales its value into 0 to 1. Export runs the opposite
 * way over the preset's parameters and appends the finished document to a string. Both directions
 * share the constant name tables, so a change to a row affects reading and writing alike. File
 * import passes through text import, which in turn passes the parsed document to
 * importSiblingPatch.
 */
#include "storage/SiblingPatch.h"

#include "core/ParameterIndexes.h"
#include "platform/kit/NumberText.h"
#include "platform/kit/PathParts.h"
#include "platform/kit/XmlDocument.h"
#include "storage/Bank.h"
#include "storage/DataHolder.h"
#include "storage/Preset.h"
#include "storage/StorageText.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <exception>
#include <vector>

namespace {

// Export writes this id and import searches for it, so changing it would stop earlier exports from
// being read.
constexpr const char* kProductId = "com.tovlinDarir.Orvanta";
constexpr const char* kObjectName = "custom_properties";

// Each filter has separate type and mode parameters here but one combined property in the patch.
// Import and export reach the mode as the type's index plus one, so a mode must directly follow
// its type.
constexpr int kFilter1Type = P::flt1_type, kFilter1Mode = P::flt1_mode, kFilter2Type = P::flt2_type, kFilter2Mode = P::flt2_mode;
// The wheels (bend_wheel, mod_wheel) are skipped; anticlick, osc_all_pt and lfo_all_rt never written.
constexpr int kLastExported = P::mod_wheel;

// One row of a name table: a name, or a printf pattern expanded for 1..count.
struct NameRow {
    // With a count above 0 the pattern must hold exactly one %d, because snprintf is given a
    // single int.
    const char* pattern;
    int count;  // 0: the pattern is the name itself
    // The option count K, for indexes 0 to K - 1. It stays 0 in the special and boolean tables,
    // where nameSet uses the names alone.
    int options;
};

// Option counts of the parameters the sibling writes as option indexes. i = 1..4, j = 1..15,
// k = 1..2, n = 1..16.
constexpr NameRow kSteppedRows[] = {
    {"mode", 0, 6},
    {"poly", 0, 16},
    {"bend_up", 0, 37},
    {"bend_dn", 0, 37},
    {"eq_band", 0, 3},
    {"osc%d_type", 4, 7},
    {"osc%d_oct", 4, 9},
    {"osc%d_wave", 4, 49},
    {"osc%d_ucnt", 4, 9},
    {"osc%d_uoct", 4, 18},
    {"env%d_att_crv", 4, 3},
    {"env%d_dec_crv", 4, 3},
    {"env%d_slp_crv", 4, 3},
    {"env%d_rel_crv", 4, 3},
    {"env%d_target1", 4, 211},
    {"env%d_target2", 4, 211},
    {"lfo%d_time", 4, 21},
    {"lfo%d_form", 4, 52},
    {"lfo%d_target1", 4, 221},
    {"lfo%d_target2", 4, 221},
    {"shp_mode", 0, 11},
    {"phs_stages", 0, 9},
    {"chr_mode", 0, 7},
    {"del_stimeL", 0, 21},
    {"del_stimeR", 0, 21},
    {"rev_pretimeS", 0, 21},
    {"rev_mode", 0, 2},
    {"slot%d_Src1", 15, 30},
    {"slot%d_Src2", 15, 30},
    {"slot%d_Trg1", 15, 30},
    {"slot%d_Trg2", 15, 30},
    {"slot%d_Trg3", 15, 30},
    {"slot%d_Trg4", 15, 30},
    {"stp%d_time", 2, 21},
    {"stp%d_mode", 2, 3},
    {"stp%d_start", 2, 16},
    {"stp%d_stop", 2, 16},
    {"arp_speed", 0, 21},
    {"arp_mode", 0, 10},
    {"arp_octave", 0, 10},
    {"arp_velocity", 0, 5},
    {"arp_wrap", 0, 17},
    {"arp_note%d", 16, 49},
    {"pitch_shift", 0, 129},
    {"pitch_fine", 0, 129},
};

// Stepped parameters that store index/(K - 1) rather than index/999.
constexpr NameRow kSpecialRows[] = {
    {"eq_band", 0, 0},
    {"osc%d_oct", 4, 0},
    {"env%d_att_crv", 4, 0},
    {"env%d_dec_crv", 4, 0},
    {"env%d_slp_crv", 4, 0},
    {"env%d_rel_crv", 4, 0},
    {"arp_note%d", 16, 0},
    {"pitch_shift", 0, 0},
    {"pitch_fine", 0, 0},
};

// Only export consults these names, to choose between true/false and a number; import goes by the
// type attribute in the patch.
constexpr NameRow kBooleanRows[] = {
    {"osc%d_mute", 4, 0},
    {"osc%d_ana", 4, 0},
    {"osc%d_inv", 4, 0},
    {"osc%d_key", 4, 0},
    {"lfo%d_sync", 4, 0},
    {"lfo%d_mono", 4, 0},
    {"flt_link", 0, 0},
    {"shp_mute", 0, 0},
    {"phs_mute", 0, 0},
    {"phs_pre", 0, 0},
    {"chr_mute", 0, 0},
    {"del_mute", 0, 0},
    {"del_pingpong", 0, 0},
    {"del_sync", 0, 0},
    {"rev_mute", 0, 0},
    {"rev_sync", 0, 0},
    {"glide_log", 0, 0},
    {"drift", 0, 0},
    {"eq_power", 0, 0},
    {"shp_band", 0, 0},
    {"shp_hq", 0, 0},
    {"stp%d_mono", 2, 0},
    {"stp%d_rtrg", 2, 0},
    {"stp%d_loop", 2, 0},
    {"stp1_hold%d", 16, 0},
    {"stp2_hold%d", 16, 0},
    {"arp_on", 0, 0},
    {"arp_hold%d", 16, 0},
    {"warm", 0, 0},
    {"boost", 0, 0},
    {"soft", 0, 0},
};

// Filter types and the combined indexes of their modes: type index, mode count, first combined index.
struct FilterTypeRow {
    // A type with modes owns the combined indexes from first to first + modes - 1.
    int type, modes, first;
};
// combinedFilterIndex uses the type as an array position, so the row of type t must stay at
// position t. The ranges follow each other without gaps: type 4 covers 13 to 18 and type 5 starts
// at 19.
constexpr FilterTypeRow kFilterTypes[] = {
    {0, 0, 0},   // off
    {1, 4, 1},   // Perfecto
    {2, 4, 5},   // Acido
    {3, 4, 9},   // Infecto
    {4, 6, 13},  // Scorpio
    {5, 4, 19},  // Combo
    {6, 2, 23},  // Shaper
};
// The end of the last row, 23 + 2 - 1. It must follow any change to the table, since
// splitFilterIndex treats larger values as off.
constexpr int kLastCombinedIndex = 24;

// Names that differ between the two products: sibling name, this synthesizer's name.
struct RenameRow {
    const char* sibling;
    const char* ours;
};
// siblingName searches the right column and ourName the left, so a name may appear only once in
// its column for a patch to survive export and import.
constexpr RenameRow kRenames[] = {
    {"x_comp", "x-comp"},
    {"out_vel", "velocity"},
    {"flt_routing", "flt_rout"},
};

// Calls visit once per name, in table order. The row {"osc%d_oct", 4, 9} yields osc1_oct to
// osc4_oct, each with 9 options.
template <typename Visit>
void expandRows(const NameRow* rows, std::size_t count, Visit visit) {
    char name[64];
    for (std::size_t r = 0; r < count; ++r) {
        if (rows[r].count == 0) {
            visit(std::string(rows[r].pattern), rows[r].options);
            continue;
        }
        for (int i = 1; i <= rows[r].count; ++i) {
            std::snprintf(name, sizeof name, rows[r].pattern, i);
            visit(std::string(name), rows[r].options);
        }
    }
}

std::set<std::string> nameSet(const NameRow* rows, std::size_t count) {
    std::set<std::string> names;
    expandRows(rows, count, [&](std::string name, int) { names.insert(std::move(name)); });
    return names;
}

// The number the text begins with; 0 when it does not begin with one. Locale-independent, and
// infinities and NaN spellings are not numbers here.
double leadingNumber(const std::string& text) {
    const char* begin = text.data();
    const char* end = begin + text.size();
    // from_chars accepts a minus sign but no plus sign, so a leading plus is stepped over first.
    if (begin != end && *begin == '+') ++begin;
    double value = 0.0;
    const auto result = std::from_chars(begin, end, value, std::chars_format::general);
    // A number outside double's range also sets ec and gives 0. Text after the number is ignored,
    // so "12abc" gives 12.
    if (result.ec != std::errc() || !std::isfinite(value)) return 0.0;
    return value;
}

float clampUnit(double value) {
    if (!(value > 0.0)) return 0.0f;  // also NaN
    return value >= 1.0 ? 1.0f : static_cast<float>(value);
}

// The sibling's name of one of ours, for names other than the filter pairs.
std::string siblingName(const std::string& ours) {
    for (const auto& row : kRenames)
        if (ours == row.ours) return row.sibling;
    std::string name = ours;
    // The first eight characters are swapped and the rest is kept, so stp1_rep3 becomes
    // stp1_repeat3.
    if (name.find("stp1_rep") != std::string::npos) return name.replace(0, 8, "stp1_repeat");
    if (name.find("stp2_rep") != std::string::npos) return name.replace(0, 8, "stp2_repeat");
    return name;
}

std::string ourName(const std::string& sibling) {
    for (const auto& row : kRenames)
        if (sibling == row.sibling) return row.ours;
    std::string name = sibling;
    // Undoes siblingName by shortening the eleven-character prefix: stp1_repeat3 becomes stp1_rep3
    // again. Names without a counterpart pass through unchanged.
    if (name.find("stp1_repeat") != std::string::npos) return name.replace(0, 11, "stp1_rep");
    if (name.find("stp2_repeat") != std::string::npos) return name.replace(0, 11, "stp2_rep");
    return name;
}

// Types outside 1 to 6 give 0, meaning off, and the mode is clamped to those the type has. Type 2
// with mode 3 gives 5 + 3 = 8; type 6 with mode 5 is clamped to mode 1 and gives 24.
int combinedFilterIndex(int type, int mode) {
    if (type <= 0 || type > 6) return 0;
    const FilterTypeRow& row = kFilterTypes[type];
    if (mode < 0) mode = 0;
    if (mode > row.modes - 1) mode = row.modes - 1;
    return row.first + mode;
}

// Inverse of combinedFilterIndex: finds the row whose range holds the index. 8 lies in 5 to 8, so
// it gives type 2 and mode 3; anything outside 1 to 24 gives off.
void splitFilterIndex(int combined, int& type, int& mode) {
    type = 0;
    mode = 0;
    if (combined < 1 || combined > kLastCombinedIndex) return;
    for (const auto& row : kFilterTypes) {
        if (row.modes > 0 && combined >= row.first && combined < row.first + row.modes) {
            type = row.type;
            mode = combined - row.first;
            return;
        }
    }
}

}  // namespace

std::map<std::string, int> siblingSteppedParameters() {
    std::map<std::string, int> table;
    expandRows(kSteppedRows, std::size(kSteppedRows),
               [&](std::string name, int options) { table.emplace(std::move(name), options); });
    return table;
}

std::set<std::string> siblingSpecialParameters() { return nameSet(kSpecialRows, std::size(kSpecialRows)); }

std::set<std::string> siblingBooleanParameters() { return nameSet(kBooleanRows, std::size(kBooleanRows)); }

bool importSiblingPatchFile(const std::string& path, Preset& preset, const Bank& bank, std::string* errorText) {
    std::string text;
    if (!readFileWithin(path, kMaxSiblingPatchBytes, text)) {
        if (errorText) *errorText = "Cannot read the patch file (missing, unreadable or too large): " + path;
        return false;
    }
    // The path's stem serves as the preset name, because import takes no name from the document
    // itself.
    return importSiblingPatchText(text, kit::splitPath(path).stem, preset, bank, errorText);
}

// The try block spans the whole function, so a standard exception from parsing or from
// importSiblingPatch also ends as false with an error text.
bool importSiblingPatchText(std::string_view text, const std::string& name, Preset& preset, const Bank& bank,
                            std::string* errorText) try {
    // Checked again because a text can arrive here without the size limit that
    // importSiblingPatchFile applies while reading.
    if (text.size() > kMaxSiblingPatchBytes) {
        if (errorText) *errorText = "The patch is too large: " + name;
        return false;
    }
    kit::XmlDocument document;
    if (!document.loadText(text) || !document.root()) {
        if (errorText) *errorText = "The patch is not well-formed XML: " + name;
        return false;
    }
    return importSiblingPatch(document, name, preset, bank, errorText);
} catch (const std::exception&) {
    if (errorText) *errorText = "The patch could not be read: " + name;
    return false;
}

bool importSiblingPatch(const kit::XmlDocument& document, const std::string& name, Preset& preset,
                        const Bank& bank, std::string* errorText) {
    // Parameters the patch does not mention keep these defaults. The reset comes before the
    // product check, so a document refused below also leaves the preset at its defaults.
    for (int i = 0; i < Bank::kParameterCount; ++i) preset.setParameter(i, bank.getDefaultValue(i));

    std::map<std::string, int> indexOf;
    for (int i = 0; i < Bank::kParameterCount; ++i) {
        // The four separate filter parameters are left out, so a patch can reach them only through
        // the two combined names added below.
        if (i == kFilter1Type || i == kFilter1Mode || i == kFilter2Type || i == kFilter2Mode) continue;
        indexOf.emplace(bank.getParameterName(i), i);
    }
    indexOf["flt1_type_mode"] = kFilter1Type;
    indexOf["flt2_type_mode"] = kFilter2Type;

    const kit::XmlNode properties = document.root().findChild("Properties", "deviceProductID", kProductId);
    if (!properties) {
        if (errorText) *errorText = "The file is not a patch of the sibling product: " + name;
        return false;
    }
    const kit::XmlNode object = properties.findChild("Object", "name", kObjectName);
    // A patch of the right product without this object counts as one without values: the import
    // succeeds with the defaults and leaves the preset's name alone.
    if (!object) return true;

    preset.setNameString(name);
    const auto stepped = siblingSteppedParameters();
    const auto special = siblingSpecialParameters();
    for (const kit::XmlNode& child : object.children()) {
        // Translated first, because indexOf and the stepped and special tables are all searched by
        // this synthesizer's names.
        const std::string key = ourName(child.attribute("property"));
        const std::string type = child.attribute("type");
        const std::string text = trimText(child.text());
        const auto mapped = indexOf.find(key);
        // Unknown properties are passed over rather than failing the import, as are values whose
        // type is neither boolean nor number.
        if (mapped == indexOf.end()) continue;

        double value;
        if (type == "boolean")
            value = text == "true" ? 1.0 : 0.0;
        else if (type == "number")
            value = leadingNumber(text);
        else
            continue;

        if (key == "flt1_type_mode" || key == "flt2_type_mode") {
            int filterType = 0, filterMode = 0;
            // Truncation toward zero; values beyond int's range are out of the table anyway.
            const int combined = std::fabs(value) < 1e9 ? static_cast<int>(value) : 0;
            splitFilterIndex(combined, filterType, filterMode);
            const float step = 1.0f / 999.0f;
            // Type and mode are stored as index/999. A combined 8 splits into type 2 and mode 3,
            // stored as about 0.002002 and 0.003003.
            preset.setParameter(mapped->second, clampUnit(filterType * step));
            preset.setParameter(mapped->second + 1, clampUnit(filterMode * step));
            continue;
        }
        if (const auto options = stepped.find(key); options != stepped.end()) {
            const int k = options->second;
            // Special parameters spread their options over the full range: option 4 of 9 becomes
            // 4/8 = 0.5. An index past the end exceeds 1 and is clamped to the last option by
            // clampUnit. The division relies on K being above 1, as it is in each special row.
            if (special.count(key)) {
                value = value / (k - 1);
            } else {
                // index/999 stays far below 1 for these tables, so clampUnit would not catch an
                // excessive index and it is limited here. With 7 options, 9 becomes 6 and is
                // stored as 6/999.
                if (value >= k) value = k - 1;
                value = static_cast<float>(value) * (1.0f / 999.0f);
            }
        }
        preset.setParameter(mapped->second, clampUnit(value));
    }
    return true;
}

// Writes the parameters in index order up to kLastExported, each as one Value element, with the
// filter pairs merged. The scaling mirrors importSiblingPatch, so a stepped index read from a
// patch is written back as the same index.
bool exportSiblingPatch(const Preset& preset, const Bank& bank, std::string& text) {
    kit::XmlDocument document;
    kit::XmlNode root = document.createRoot("JukeboxPatch");
    root.setAttribute("version", "1.0");
    root.appendChild("DeviceNameInEnglish").setText("Orvanta Synthesizer");
    kit::XmlNode properties = root.appendChild("Properties");
    properties.setAttribute("deviceProductID", kProductId);
    properties.setAttribute("deviceVersion", "1.0.5");
    kit::XmlNode object = properties.appendChild("Object");
    object.setAttribute("name", kObjectName);

    const auto stepped = siblingSteppedParameters();
    const auto special = siblingSpecialParameters();
    const auto booleans = siblingBooleanParameters();
    const float* values = preset.getParameters();
    for (int i = 0; i <= kLastExported; ++i) {
        // A filter mode has no element of its own; it is written together with the type just
        // before it.
        if (i == kFilter1Mode || i == kFilter2Mode || i == P::bend_wheel || i == P::mod_wheel) continue;
        double x = values[i];
        const std::string name = bank.getParameterName(i);
        std::string property;
        if (i == kFilter1Type || i == kFilter2Type) {
            // The factor lies slightly above 999 so that float rounding cannot push an index below
            // its whole number before truncation: 2/999 times 999.99 is about 2.002, giving 2.
            const int type = static_cast<int>(x * 999.99);
            const int mode = static_cast<int>(double(values[i + 1]) * 999.99);
            x = combinedFilterIndex(type, mode);
            property = i == kFilter1Type ? "flt1_type_mode" : "flt2_type_mode";
        } else {
            property = siblingName(name);
        }

        // Searched by name, not property, because the tables hold this synthesizer's names.
        const auto options = stepped.find(name);
        // K - 0.01 undoes index/(K - 1) after truncation and keeps the top in range. With 9
        // options, 0.5 gives 4.495 and so 4, and 1.0 gives 8.99 and so 8; a factor of 9 would give
        // the invalid index 9.
        if (options != stepped.end()) x = special.count(name) ? x * (options->second - 0.01) : x * 999.99;

        const bool isBoolean = booleans.count(name) > 0;
        std::string valueText;
        if (isBoolean)
            valueText = x != 0.0 ? "true" : "false";
        else if (options != stepped.end())
            valueText = std::to_string(static_cast<long long>(x));
        else
            valueText = doubleToText(static_cast<float>(x));

        kit::XmlNode element = object.appendChild("Value");
        element.setAttribute("property", property);
        element.setAttribute("type", isBoolean ? "boolean" : "number");
        element.setText(valueText);
    }
    // Appends, so whatever text already holds stays in front of the document.
    text += document.toText();
    return true;
}
