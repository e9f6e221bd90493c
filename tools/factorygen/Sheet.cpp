// zelvo-factory-sheet <Factory Presets folder> <out.png>: plays every preset of a library the
// standard phrase, prints one line of measures a preset, and draws one picture of them all: per
// preset its spectrogram (time across, 30 Hz to 16 kHz up, log scale), its level over time and its
// numbers. Made to be looked at while designing sounds; no test depends on it.
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "core/ParameterTable.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "tools/factorygen/Audition.h"

namespace {

constexpr int kCellW = 300, kCellH = 190, kSpecH = 110, kColumns = 6;
constexpr int kFft = 2048, kHop = 512;

struct Entry {
    std::string category, name;
    audition::Stereo phrase;
    audition::Measures m;
    double loudness = 0.0;
};

void fft(std::vector<std::complex<double>>& a) {
    const int n = static_cast<int>(a.size());
    for (int i = 1, j = 0; i < n; ++i) {
        int bit = n >> 1;
        for (; j & bit; bit >>= 1) j ^= bit;
        j ^= bit;
        if (i < j) std::swap(a[size_t(i)], a[size_t(j)]);
    }
    for (int len = 2; len <= n; len <<= 1) {
        const std::complex<double> wl = std::polar(1.0, -2.0 * M_PI / len);
        for (int i = 0; i < n; i += len) {
            std::complex<double> w(1.0);
            for (int k = 0; k < len / 2; ++k, w *= wl) {
                const auto u = a[size_t(i + k)], v = a[size_t(i + k + len / 2)] * w;
                a[size_t(i + k)] = u + v;
                a[size_t(i + k + len / 2)] = u - v;
            }
        }
    }
}

// dB (-100..0) to a colour from dark blue through red to pale yellow.
void heat(double db, unsigned char* px) {
    const double t = std::clamp((db + 100.0) / 100.0, 0.0, 1.0);
    const double r = std::clamp(t * 2.0, 0.0, 1.0), g = std::clamp(t * 2.0 - 0.8, 0.0, 1.0),
                 b = t < 0.4 ? 0.25 + t : std::clamp(1.0 - (t - 0.4) * 2.5, 0.0, 1.0) * 0.65 + std::clamp(t - 0.85, 0.0, 1.0) * 4.0;
    px[0] = static_cast<unsigned char>(std::clamp(b, 0.0, 1.0) * 255);   // cairo RGB24 is BGRx in memory
    px[1] = static_cast<unsigned char>(g * 255);
    px[2] = static_cast<unsigned char>(r * 255);
    px[3] = 255;
}

void drawSpectrogram(cairo_surface_t* surface, int x0, int y0, int w, int h, const audition::Stereo& s) {
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int frames = static_cast<int>(s.left.size());
    const int columns = std::max(1, (frames - kFft) / kHop);
    std::vector<std::vector<double>> spec;
    std::vector<std::complex<double>> buf(kFft);
    for (int c = 0; c < columns; ++c) {
        for (int i = 0; i < kFft; ++i) {
            const size_t k = size_t(c * kHop + i);
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFft);
            buf[size_t(i)] = k < s.left.size() ? 0.5 * (s.left[k] + s.right[k]) * w : 0.0;
        }
        fft(buf);
        std::vector<double> mag(kFft / 2);
        for (int k = 0; k < kFft / 2; ++k) mag[size_t(k)] = std::abs(buf[size_t(k)]) * 4.0 / kFft;
        spec.push_back(std::move(mag));
    }
    for (int x = 0; x < w; ++x) {
        const auto& col = spec[size_t(std::min(columns - 1, x * columns / w))];
        for (int y = 0; y < h; ++y) {
            const double f = 30.0 * std::pow(16000.0 / 30.0, double(h - 1 - y) / (h - 1));
            const double bin = f * kFft / audition::kRate;
            const int k = std::clamp(static_cast<int>(bin), 1, kFft / 2 - 2);
            const double a = col[size_t(k)] + (col[size_t(k + 1)] - col[size_t(k)]) * (bin - k);
            heat(a > 0.0 ? 20.0 * std::log10(a) : -200.0, data + size_t(y0 + y) * size_t(stride) + size_t(x0 + x) * 4);
        }
    }
}

void drawLevel(cairo_t* cr, int x0, int y0, int w, int h, const audition::Stereo& s) {
    const int frames = static_cast<int>(s.left.size());
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.45, 0.85, 0.55);
    cairo_set_line_width(cr, 1.0);
    for (int x = 0; x < w; ++x) {
        const int a = x * frames / w, b = std::max(a + 1, (x + 1) * frames / w);
        double e = 0.0;
        for (int i = a; i < b; ++i) e += double(s.left[size_t(i)]) * s.left[size_t(i)] + double(s.right[size_t(i)]) * s.right[size_t(i)];
        const double db = e > 0.0 ? 10.0 * std::log10(e / (2.0 * (b - a))) : -200.0;
        const double y = y0 + h - std::clamp((db + 60.0) / 60.0, 0.0, 1.0) * h;
        if (x == 0) cairo_move_to(cr, x0 + x, y);
        else cairo_line_to(cr, x0 + x, y);
    }
    cairo_stroke(cr);
    // -12 dBFS and -24 dBFS guides.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    for (double db : {-12.0, -24.0}) {
        const double y = y0 + h - (db + 60.0) / 60.0 * h;
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x0 + w, y);
    }
    cairo_stroke(cr);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: zelvo-factory-sheet <Factory Presets folder> <out.png>\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(fs::u8path(argv[1]), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".zvp2") files.push_back(it->path());
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "zelvo-factory-sheet: no presets below %s\n", argv[1]);
        return 1;
    }
    Bank bank;
    bank.initPresets();
    std::vector<Entry> entries;
    std::printf("%-10s %-22s %7s %7s %7s %7s | %6s %6s | %6s %6s | %s\n", "category", "name", "loud", "peak", "dc",
                "cent", "vel dB", "vel c%", "whl dB", "whl c%", "voices/starts");
    for (const fs::path& file : files) {
        std::string error;
        std::unique_ptr<Preset> preset = readPresetFile(file.string(), bank, &error);
        if (!preset) {
            std::fprintf(stderr, "zelvo-factory-sheet: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        std::vector<float> values(preset->getParameters(), preset->getParameters() + kParameterCount);
        Entry e;
        e.category = file.parent_path().filename().string();
        e.name = preset->getName();
        e.phrase = audition::render(values.data(), audition::standardPhrase());
        e.m = audition::measure(e.phrase);
        e.loudness = audition::playingLoudnessDb(e.phrase);
        const auto soft = audition::measure(audition::render(values.data(), audition::velocityProbe(40)));
        const auto hard = audition::measure(audition::render(values.data(), audition::velocityProbe(120)));
        const auto dry = audition::measure(audition::render(values.data(), audition::wheelProbe(0)));
        const auto wet = audition::measure(audition::render(values.data(), audition::wheelProbe(127)));
        const auto six = audition::render(values.data(), audition::chord(audition::sixNoteChord(), 100, 0.5, 0.2));
        std::printf("%-10s %-22s %7.1f %7.1f %7.4f %7.0f | %6.1f %6.0f | %6.1f %6.0f | %d/%zu\n", e.category.c_str(),
                    e.name.c_str(), e.loudness, e.m.peakDb, e.m.dc, e.m.centroidHz, hard.rmsDb - soft.rmsDb,
                    100.0 * (hard.centroidHz / std::max(1.0, soft.centroidHz) - 1.0), wet.rmsDb - dry.rmsDb,
                    100.0 * (wet.centroidHz / std::max(1.0, dry.centroidHz) - 1.0), six.mostKeysVoiced, e.phrase.noteStarts.size());
        std::fflush(stdout);
        entries.push_back(std::move(e));
    }
    std::vector<double> levels;
    for (const Entry& e : entries) levels.push_back(e.loudness);
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    const double median = levels[levels.size() / 2];
    std::printf("median loudness %.1f dBFS\n", median);

    // One row per category.
    std::vector<std::string> categories;
    for (const Entry& e : entries)
        if (std::find(categories.begin(), categories.end(), e.category) == categories.end()) categories.push_back(e.category);
    int rows = 0;
    std::map<std::string, int> perCategory;
    for (const Entry& e : entries) perCategory[e.category]++;
    for (const auto& c : categories) rows += (perCategory[c] + kColumns - 1) / kColumns;
    const int width = kColumns * kCellW + 100, height = rows * kCellH + 50;
    cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
    cairo_t* cr = cairo_create(surface);
    cairo_set_source_rgb(cr, 0.06, 0.06, 0.07);
    cairo_paint(cr);
    cairo_select_font_face(cr, "Liberation Sans", CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_BOLD);
    cairo_set_font_size(cr, 18);
    cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
    cairo_move_to(cr, 12, 30);
    char title[200];
    std::snprintf(title, sizeof title, "Zelvo-1.5 factory library: %zu presets, standard phrase, median loudness %.1f dBFS",
                  entries.size(), median);
    cairo_show_text(cr, title);
    int row = 0;
    for (const std::string& category : categories) {
        int column = 0;
        cairo_set_source_rgb(cr, 0.8, 0.8, 0.85);
        cairo_set_font_size(cr, 15);
        cairo_move_to(cr, 10, 50 + row * kCellH + kCellH / 2);
        cairo_show_text(cr, category.c_str());
        for (const Entry& e : entries) {
            if (e.category != category) continue;
            if (column == kColumns) column = 0, ++row;
            const int x = 100 + column * kCellW, y = 45 + row * kCellH;
            cairo_surface_flush(surface);
            drawSpectrogram(surface, x, y + 20, kCellW - 10, kSpecH, e.phrase);
            cairo_surface_mark_dirty(surface);
            drawLevel(cr, x, y + 22 + kSpecH, kCellW - 10, 30, e.phrase);
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
            cairo_set_font_size(cr, 13);
            cairo_move_to(cr, x, y + 15);
            cairo_show_text(cr, e.name.c_str());
            char line[160];
            const double off = e.loudness - median;
            std::snprintf(line, sizeof line, "loud %.1f dB (%+.1f)  peak %.1f  centroid %.0f Hz", e.loudness, off, e.m.peakDb,
                          e.m.centroidHz);
            if (std::fabs(off) > 3.0 || e.m.peakDb > -1.0) cairo_set_source_rgb(cr, 1.0, 0.4, 0.35);
            else cairo_set_source_rgb(cr, 0.7, 0.75, 0.8);
            cairo_set_font_size(cr, 11);
            cairo_move_to(cr, x, y + 22 + kSpecH + 30 + 14);
            cairo_show_text(cr, line);
            ++column;
        }
        ++row;
    }
    cairo_destroy(cr);
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "zelvo-factory-sheet: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("sheet written to %s\n", argv[2]);
    return 0;
}
