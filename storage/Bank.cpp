#include "storage/Bank.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "core/ParameterInfo.h"
#include "platform/kit/FileStream.h"
#include "platform/kit/Files.h"
#include "platform/os/Environment.h"
#include "storage/Preset.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string_view>
#include <system_error>

namespace {

// sin(pi x f) for 0 <= f < 1 from the 1024-point half-sine table (entries rounded to three
// decimals) with linear interpolation, the point after the last entry being entry 0.
float halfSine(float f) {
    auto entry = [](int k) {
        k &= 1023;
        return static_cast<float>(std::round(std::sin(3.14159265358979323846 * k / 1024.0) * 1000.0) / 1000.0);
    };
    if (!(f > 0.0f)) return 0.0f;
    if (f >= 1.0f) f = 0.0f;
    const float x = f * 1023.0f;
    const int j = static_cast<int>(x);
    const float frac = x - static_cast<float>(j);
    return entry(j) + (entry(j + 1) - entry(j)) * frac;
}

}  // namespace

Bank::Bank()
    : presets_(new Preset[kPresetCount]), working_(new Preset[kPresetCount]),
      records_(new ParameterInfo[kParameterCount]) {
    defineParameters(records_.get());
}

Bank::~Bank() = default;

ParameterInfo* Bank::getParameterInfo(int i) { return &records_[i]; }
const ParameterInfo* Bank::getParameterInfo(int i) const { return &records_[i]; }
std::string Bank::getParameterName(int i) const { return records_[i].name; }

void Bank::smoothParameters(int sampleCount, float sampleRateHz) {
    const int n = std::clamp(sampleCount, 0, ParameterInfo::kMaxBlockSamples);
    const float rate = sampleRateHz > 0.0f ? sampleRateHz : 44100.0f;
    for (int i = 0; i < kParameterCount; ++i) {
        ParameterInfo& p = records_[i];
        // Only smoothed parameters get a sample buffer: 8192 floats for each of the 725 records
        // would be 23 MB of constant values.
        if (p.smoothing <= 0.0f) continue;
        if (!p.smoothingPending && p.sampleCount == n) continue;
        if (!p.samples) p.samples = new float[ParameterInfo::kMaxBlockSamples]();
        if (!p.smoothingPending) {
            p.sampleCount = n;
            std::fill(p.samples, p.samples + n, p.heldValue);
            continue;
        }
        const float target = p.words ? (p.wordCount > 1 ? static_cast<float>(p.index) / static_cast<float>(p.wordCount - 1) : 0.0f)
                                     : p.value.load();
        if (std::fabs(target - p.smoothedValue) >= 0.001f) {
            p.coefficient = halfSine(p.smoothing / rate);
            for (int s = 0; s < n; ++s) {
                p.smoothedValue += (target - p.smoothedValue) * p.coefficient;
                p.samples[s] = p.smoothedValue;
            }
            p.sampleCount = n;
        } else {
            std::fill(p.samples, p.samples + n, target);
            p.heldValue = target;
            p.sampleCount = n;
            p.smoothingPending = false;
        }
    }
}

bool Bank::writeFile(const std::string& path, const void* bytes, std::size_t length) {
    if (!bytes && length) return false;
    return kit::writeFileAtomic(path, std::string_view(static_cast<const char*>(bytes), length));
}

bool Bank::readFile(const std::string& path, void* buffer, std::size_t capacity, std::size_t* outSize) {
    kit::FileStream file;
    if (!file.open(path, kit::FileStream::Mode::Read)) return false;
    if (capacity && (!buffer || file.read(buffer, capacity) < 0)) return false;
    const int64_t size = file.size();
    if (outSize && size >= 0) *outSize = static_cast<std::size_t>(size);
    return true;
}

bool Bank::loadPreset(const Preset* preset, bool keepWheels) {
    Preset* w = getCurrentWorkingPreset();
    if (preset && preset != w) {
        w->setName(preset->getName());
        const int count = preset->getParameterCount();
        const float* values = preset->getParameters();
        for (int i = 0; i < kParameterCount; ++i) {
            if (keepWheels && (i == P::bend_wheel || i == P::mod_wheel)) continue;
            w->setParameter(i, i < count ? values[i] : defaults_[i]);
        }
        w->setAuthor(preset->getAuthor());
        w->setVendor(preset->getVendor());
        w->setNotes(preset->getNotes());
        w->setIcon(preset->getIcon());
        w->setTags(preset->getTags());
        w->setLocationJson(preset->getLocationJson());
        w->setBank(preset->getBank());
        w->setDatabaseId(preset->getDatabaseId());
        w->setFilePath(preset->getFilePath());
        w->setSourceType(preset->getSourceType());
    }
    applyCurrentPreset();
    return true;
}

void Bank::initPresets() {
    captureDefaults();
    std::copy(std::begin(defaults_), std::end(defaults_), savedDefaults_);
    // Every preset holds the defaults: one copy of them, shared until a preset is written.
    presets_[0].setAllParameters(defaults_);
    for (int i = 0; i < kPresetCount; ++i) {
        const std::string name = i == 0 ? "init" : "init" + std::to_string(i + 1);
        for (Preset* p : {&presets_[i], &working_[i]}) {
            p->shareParameters(presets_[0]);
            p->setNameString(name);
        }
    }
}

void Bank::captureDefaults() {
    for (int i = 0; i < kParameterCount; ++i) defaults_[i] = records_[i].value;
}

void Bank::restoreDefaults() { std::copy(std::begin(savedDefaults_), std::end(savedDefaults_), defaults_); }

void Bank::applyDefaults(float* previousValues) {
    for (int i = 0; i < kParameterCount; ++i) {
        if (previousValues) previousValues[i] = records_[i].value;
        if (i != P::bend_wheel) records_[i].setValue(defaults_[i]);
    }
    records_[P::warm].setValue(1.0f);
    records_[P::boost].setValue(1.0f);
}

void Bank::setParameterValues(const float* values) {
    if (!values) return;
    for (int i = 0; i < kParameterCount; ++i) records_[i].setValue(values[i]);
}

void Bank::setCurrentPresetName(const std::string& name) { getCurrentWorkingPreset()->setNameString(name); }
const char* Bank::getPresetName(int i) const { return working_[i].getName(); }
const char* Bank::getCurrentPresetName() const { return working_[currentIndex_].getName(); }

void Bank::selectPreset(int i) {
    if (i == currentIndex_ || i < 0 || i >= kPresetCount) return;
    storeParametersToCurrent();
    currentIndex_ = i;
    applyCurrentPreset();
}

int Bank::getCurrentPresetIndex() const { return currentIndex_; }

void Bank::storeParametersToCurrent() {
    float* values = getCurrentWorkingPreset()->getParameters();
    for (int i = 0; i < kParameterCount; ++i) values[i] = records_[i].value;
}

void Bank::applyCurrentPreset() {
    float* values = getCurrentWorkingPreset()->getParameters();
    for (int i = 0; i < kParameterCount; ++i) values[i] = records_[i].setValue(values[i]);
}

float Bank::getDefaultValue(int i) const { return defaults_[i]; }
const float* Bank::getDefaultValues() const { return defaults_; }
const float* Bank::getSavedDefaultValues() const { return savedDefaults_; }

void Bank::copyDefaultsFrom(const Bank& other) {
    if (&other != this) std::copy(std::begin(other.defaults_), std::end(other.defaults_), defaults_);
}

std::string Bank::getFileName() const { return fileName_; }

void Bank::setFileNameFromPath(const std::string& path) {
    std::size_t cut = path.rfind('/');
    if (cut == std::string::npos) cut = path.rfind('\\');
    fileName_ = cut == std::string::npos ? path : path.substr(cut + 1);
}

Preset* Bank::getWorkingPreset(int i) { return &working_[i < 0 ? currentIndex_ : i]; }
Preset* Bank::getCurrentWorkingPreset() { return &working_[currentIndex_]; }
Preset* Bank::getStoredPreset(int i) { return &presets_[i]; }

void defineParameters(Bank& bank) {
    for (int i = 0; i < kParameterCount; ++i) defineParameter(*bank.getParameterInfo(i), i);
}

std::string factoryPresetsDir() {
    // The library lives in <bundle>/Contents/<platform folder>/; the factory folder sits beside
    // that folder.
    std::string path = os::modulePathOf(reinterpret_cast<const void*>(&factoryPresetsDir));
    for (int up = 0; up < 2; ++up) {
        const std::size_t cut = path.find_last_of('/');
        if (cut == std::string::npos) return {};
        path.erase(cut);
    }
    path += "/Factory Presets/";
    return path;
}

std::string factoryPresetsDirWrapper() { return factoryPresetsDir(); }

namespace {

// Whether path is folder or lies below it, part by part ("Factory Presets 2" is not inside "Factory Presets").
bool liesIn(std::filesystem::path path, std::filesystem::path folder) {
    path = path.lexically_normal();
    folder = folder.lexically_normal();
    if (!path.has_filename()) path = path.parent_path();
    if (!folder.has_filename()) folder = folder.parent_path();
    if (folder.empty() || !path.is_absolute()) return false;
    return std::mismatch(folder.begin(), folder.end(), path.begin(), path.end()).first == folder.end();
}

// Whether the folder whose identity is library is the one path names or one of those above it, each
// compared by its device and inode as the kernel reaches it: a second way to the library (a bind mount of it
// or of a folder above it, a link) has no name in common with it. The last parts of the path that do not
// exist yet (what a writer is about to make) are passed over; a file's folder is the one that takes it.
bool reachesLibrary(const std::string& path, const struct stat& library) {
    std::filesystem::path part(path);
    int fd = -1;
    for (;;) {
        fd = ::open(part.c_str(), O_PATH | O_CLOEXEC);
        struct stat found {};
        if (fd >= 0 && ::fstat(fd, &found) == 0 && S_ISDIR(found.st_mode)) break;
        if (fd >= 0) ::close(fd);
        fd = -1;
        const std::filesystem::path up = part.parent_path();
        if (up.empty() || up == part) return false;
        part = up;
    }
    bool reached = false;
    for (struct stat here {}; ::fstat(fd, &here) == 0;) {
        if (here.st_dev == library.st_dev && here.st_ino == library.st_ino) {
            reached = true;
            break;
        }
        const int up = ::openat(fd, "..", O_PATH | O_DIRECTORY | O_CLOEXEC);
        struct stat above {};
        const bool climbed = up >= 0 && ::fstat(up, &above) == 0 && (above.st_dev != here.st_dev || above.st_ino != here.st_ino);
        ::close(fd);
        fd = up;
        if (!climbed) break;   // the root, or a folder whose parent cannot be reached
    }
    if (fd >= 0) ::close(fd);
    return reached;
}

}  // namespace

std::string factoryLibraryRefusal(const std::string& path, const std::string& factoryFolder) {
    const std::string library = factoryFolder.empty() ? factoryPresetsDir() : factoryFolder;
    if (library.empty() || path.empty()) return std::string();
    // By name first: a library that cannot be looked at (missing, say) is still never written.
    bool inside = liesIn(path, library);
    struct stat identity {};
    if (!inside && ::stat(library.c_str(), &identity) == 0 && S_ISDIR(identity.st_mode)) inside = reachesLibrary(path, identity);
    return inside ? "'" + path + "' is in the factory library, which is never written." : std::string();
}
