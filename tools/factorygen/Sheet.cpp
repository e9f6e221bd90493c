// zelvo-factory-sheet <Factory Presets folder> <out.png>: plays every preset of a library as its
// category is played (Tryout.h), prints one line of measures a preset, and draws one picture of them
// all: per preset its spectrogram on its category's phrase (time across, 30 Hz to 16 kHz up, log
// scale), its level over time and its loudness. Made to be looked at while designing sounds; no test
// depends on it. Names after the picture's file try only those presets (the others are played only on
// the compared phrase, for the nearest neighbour).
#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "core/ParameterTable.h"
#include "storage/Bank.h"
#include "storage/Preset.h"
#include "storage/PresetFile.h"
#include "tools/factorygen/Audition.h"
#include "tools/factorygen/SoundMeasures.h"
#include "tools/factorygen/Tryout.h"

namespace {

// A cell stacks the name (baseline at 15), the spectrogram (20 to 130), the level curve (132 to
// 162) and the line of measures (baseline at 176), which together fit the 190 pixels. Changing one
// height means checking the others.
constexpr int kCellW = 300, kCellH = 190, kSpecH = 110, kColumns = 6;
// The frame length has to be a power of two for audition::fft.
constexpr int kFft = 2048, kHop = 512;

// With a single preset in the library there is no neighbour, so nearest stays empty and the
// distance stays 1e9.
struct Entry {
    std::string category, name;
    audition::Tryout t;
    std::string nearest;          // the preset closest by sound on the compared phrase
    double nearestDistance = 1e9;  // dB
};

// dB (-100..0) to a colour from dark blue through red to pale yellow.
void heat(double db, unsigned char* px) {
    // For example -50 dB gives t = 0.5 and so red 1.0, green 0.2 and blue about 0.49.
    const double t = std::clamp((db + 100.0) / 100.0, 0.0, 1.0);
    // The two branches for blue meet at t = 0.4, both giving 0.65, so the scale has no visible
    // step there. The last term brings blue back above 0.85, which turns the yellow pale.
    const double r = std::clamp(t * 2.0, 0.0, 1.0), g = std::clamp(t * 2.0 - 0.8, 0.0, 1.0),
                 b = t < 0.4 ? 0.25 + t : std::clamp(1.0 - (t - 0.4) * 2.5, 0.0, 1.0) * 0.65 + std::clamp(t - 0.85, 0.0, 1.0) * 4.0;
    px[0] = static_cast<unsigned char>(std::clamp(b, 0.0, 1.0) * 255);   // cairo RGB24 is BGRx in memory
    px[1] = static_cast<unsigned char>(g * 255);
    px[2] = static_cast<unsigned char>(r * 255);
    px[3] = 255;
}

// Writes pixels straight into the surface's memory, so the caller has to flush the surface before
// and mark it dirty after, and the rectangle must lie inside the picture.
void drawSpectrogram(cairo_surface_t* surface, int x0, int y0, int w, int h, const audition::Stereo& s) {
    unsigned char* data = cairo_image_surface_get_data(surface);
    const int stride = cairo_image_surface_get_stride(surface);
    const int frames = static_cast<int>(s.left.size());
    // A render shorter than one frame would give a negative count; it still gets one column,
    // filled up with zeros below. 48000 frames give (48000 - 2048) / 512 = 89 columns.
    const int columns = std::max(1, (frames - kFft) / kHop);
    std::vector<std::vector<double>> spec;
    std::vector<std::complex<double>> buf(kFft);
    for (int c = 0; c < columns; ++c) {
        for (int i = 0; i < kFft; ++i) {
            const size_t k = size_t(c * kHop + i);
            // Hann window; this w hides the pixel width inside the loop.
            const double w = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kFft);
            buf[size_t(i)] = k < s.left.size() ? 0.5 * (s.left[k] + s.right[k]) * w : 0.0;
        }
        audition::fft(buf);
        std::vector<double> mag(kFft / 2);
        // A sine of amplitude 1 reaches a quarter of kFft in its bin, half lost to the window's
        // mean and half to the negative frequency. The factor 4 / kFft brings it back to 1, which
        // is 0 dB.
        for (int k = 0; k < kFft / 2; ++k) mag[size_t(k)] = std::abs(buf[size_t(k)]) * 4.0 / kFft;
        spec.push_back(std::move(mag));
    }
    for (int x = 0; x < w; ++x) {
        // Takes the nearest earlier column without averaging, so when there are more columns than
        // pixels some are not shown.
        const auto& col = spec[size_t(std::min(columns - 1, x * columns / w))];
        for (int y = 0; y < h; ++y) {
            // Row 0 is 16 kHz and the bottom row 30 Hz; equal steps in y are equal frequency
            // ratios.
            const double f = 30.0 * std::pow(16000.0 / 30.0, double(h - 1 - y) / (h - 1));
            const double bin = f * kFft / audition::kRate;
            // The upper limit leaves room for the k + 1 of the interpolation, and the lower one
            // keeps bin 0 out.
            const int k = std::clamp(static_cast<int>(bin), 1, kFft / 2 - 2);
            // Low rows lie closer together than the bins, so without interpolation they would show
            // as blocks.
            const double a = col[size_t(k)] + (col[size_t(k + 1)] - col[size_t(k)]) * (bin - k);
            heat(a > 0.0 ? 20.0 * std::log10(a) : -200.0, data + size_t(y0 + y) * size_t(stride) + size_t(x0 + x) * 4);
        }
    }
}

// Draws the RMS level of both channels on a scale from -60 dB at the bottom to 0 dB at the top; at
// a height of 30 one pixel is 2 dB.
void drawLevel(cairo_t* cr, int x0, int y0, int w, int h, const audition::Stereo& s) {
    const int frames = static_cast<int>(s.left.size());
    cairo_set_source_rgb(cr, 0.1, 0.1, 0.12);
    cairo_rectangle(cr, x0, y0, w, h);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, 0.45, 0.85, 0.55);
    cairo_set_line_width(cr, 1.0);
    for (int x = 0; x < w; ++x) {
        // Each pixel covers at least one frame, so the division below never sees an empty span
        // even when the render has fewer frames than the curve has pixels.
        const int a = x * frames / w, b = std::max(a + 1, (x + 1) * frames / w);
        double e = 0.0;
        for (int i = a; i < b; ++i) e += double(s.left[size_t(i)]) * s.left[size_t(i)] + double(s.right[size_t(i)]) * s.right[size_t(i)];
        // The mean runs over both channels, hence the factor 2. A full-scale sine on both reads
        // about -3 dB.
        const double db = e > 0.0 ? 10.0 * std::log10(e / (2.0 * (b - a))) : -200.0;
        const double y = y0 + h - std::clamp((db + 60.0) / 60.0, 0.0, 1.0) * h;
        if (x == 0) cairo_move_to(cr, x0 + x, y);
        else cairo_line_to(cr, x0 + x, y);
    }
    cairo_stroke(cr);
    // -12 dBFS and -24 dBFS guides.
    cairo_set_source_rgba(cr, 1, 1, 1, 0.18);
    for (double db : {-12.0, -24.0}) {
        // At a height of 30 the guides lie 6 and 12 pixels below the top edge.
        const double y = y0 + h - (db + 60.0) / 60.0 * h;
        cairo_move_to(cr, x0, y);
        cairo_line_to(cr, x0 + w, y);
    }
    cairo_stroke(cr);
}

}  // namespace

// Renders everything first, because the nearest neighbours and the median need the whole library
// before the first line can be printed. Returns 2 for wrong usage and 1 when no presets are found,
// one can't be read or the picture can't be written.
int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "usage: zelvo-factory-sheet <Factory Presets folder> <out.png> [preset name...]\n");
        return 2;
    }
    namespace fs = std::filesystem;
    std::vector<fs::path> files;
    std::error_code ec;
    // The error code ends the walk instead of throwing when a folder can't be opened, so a wrong
    // path ends in the "no presets" message below.
    for (fs::recursive_directory_iterator it(fs::u8path(argv[1]), ec), end; !ec && it != end; it.increment(ec))
        if (it->is_regular_file() && it->path().extension() == ".zvp2") files.push_back(it->path());
    // Directory order is unspecified; sorting makes runs comparable and sets the order of the
    // categories and cells.
    std::sort(files.begin(), files.end());
    if (files.empty()) {
        std::fprintf(stderr, "zelvo-factory-sheet: no presets below %s\n", argv[1]);
        return 1;
    }
    Bank bank;
    bank.initPresets();
    std::vector<Entry> entries, others;
    // Without names the range is empty, and an empty set means that every preset is drawn.
    const std::set<std::string> only(argv + 3, argv + argc);
    for (const fs::path& file : files) {
        std::string error;
        std::unique_ptr<Preset> preset = readPresetFile(file.string(), bank, &error);
        if (!preset) {
            std::fprintf(stderr, "zelvo-factory-sheet: %s: %s\n", file.c_str(), error.c_str());
            return 1;
        }
        std::vector<float> values(preset->getParameters(), preset->getParameters() + kParameterCount);
        Entry e;
        // The category is the name of the folder the file lies in, while the name comes from the
        // preset itself, so names on the command line must match the stored name and not the
        // file's.
        e.category = file.parent_path().filename().string();
        e.name = preset->getName();
        // Presets left out still serve as possible neighbours and count towards the median, but
        // get no line and no cell.
        if (!only.empty() && !only.count(e.name)) {
            e.t = audition::tryoutPhrases(values.data(), e.category);
            others.push_back(std::move(e));
            continue;
        }
        e.t = audition::tryout(values.data(), e.category, true);
        entries.push_back(std::move(e));
        // Progress goes to stderr and overwrites itself, which keeps the table on stdout fit for
        // redirecting.
        std::fprintf(stderr, "\r%zu/%zu", entries.size() + others.size(), files.size());
    }
    std::fprintf(stderr, "\n");
    for (Entry& a : entries)
        for (const std::vector<Entry>* list : {&entries, &others})
            for (const Entry& b : *list) {
                // Identity is tested by address, so two presets with the same name are still
                // compared. Both lists must stay unchanged during this loop.
                if (&a == &b) continue;
                const double d = audition::soundDistance(a.t.compared, b.t.compared);
                // The strict comparison keeps the first of equally close presets.
                if (d < a.nearestDistance) a.nearestDistance = d, a.nearest = b.name;
            }
    // Taken over both lists, so naming a few presets still measures them against the whole
    // library.
    std::vector<double> levels;
    for (const std::vector<Entry>* list : {&entries, &others})
        for (const Entry& e : *list) levels.push_back(e.t.rest.loudness);
    // Only the middle element has to be in its sorted place. With an even count it is the upper of
    // the two middle ones: of four levels the third smallest.
    std::nth_element(levels.begin(), levels.begin() + long(levels.size() / 2), levels.end());
    const double median = levels[levels.size() / 2];
    // loud: LUFS on the category's phrase, and its distance from the median; lo/hi: % of the energy
    // below 250 Hz / 1 kHz and above 1.5 / 3 kHz; S/M: side against mid, dB; whl and m1..m4: the
    // change each makes (dB, soundChange) and the loudness step (LU); vel: 40 -> 120 loudness step
    // and centroid change; near: the closest preset by sound on the Keys phrase.
    std::printf("%-8s %-16s %6s %5s %5s %6s %3s %3s %3s %3s %4s | %-9s %-9s %-9s %-9s %-9s | %-9s | %s\n", "category",
                "name", "loud", "+-", "peak", "cent", "<25", "<1k", ">1k", ">3k", "S/M", "whl", "m1", "m2", "m3", "m4",
                "vel LU/c%", "near dB");
    for (const Entry& e : entries) {
        const audition::Tryout& t = e.t;
        // The text is nine characters wide for usual values, such as " 3.2/-1.5", to match the
        // %-9s columns.
        auto change = [&](const audition::Heard& h) {
            char out[32];
            std::snprintf(out, sizeof out, "%4.1f/%+4.1f", audition::soundChange(t.rest, h), h.loudness - t.rest.loudness);
            return std::string(out);
        };
        // The print below shows the centroid change in percent: 1000 Hz soft and 1250 Hz hard give
        // +25. Its divisor is at least 1 Hz, because a silent render has a centroid of 0.
        const double softC = audition::centroidHz(t.soft), hardC = audition::centroidHz(t.hard);
        std::printf("%-8s %-16s %6.1f %+5.1f %5.1f %6.0f %3.0f %3.0f %3.0f %3.0f %4.0f | %-9s %-9s %-9s %-9s %-9s | %+4.1f/%+3.0f | %4.1f %s\n",
                    e.category.c_str(), e.name.c_str(), t.rest.loudness, t.rest.loudness - median, t.rest.peakDb,
                    audition::centroidHz(t.rest), 100.0 * audition::shareBelow(t.rest, 250.0),
                    100.0 * audition::shareBelow(t.rest, 1000.0), 100.0 * (1.0 - audition::shareBelow(t.rest, 1500.0)),
                    100.0 * (1.0 - audition::shareBelow(t.rest, 3000.0)), std::max(-99.0, t.rest.sideToMidDb), change(t.wheel).c_str(),
                    change(t.macro[0]).c_str(), change(t.macro[1]).c_str(), change(t.macro[2]).c_str(), change(t.macro[3]).c_str(),
                    t.hard.loudness - t.soft.loudness, 100.0 * (hardC / std::max(1.0, softC) - 1.0), e.nearestDistance,
                    e.nearest.c_str());
    }
    std::printf("median loudness %.1f LUFS\n", median);

    // One row per category.
    std::vector<std::string> categories;
    for (const Entry& e : entries)
        if (std::find(categories.begin(), categories.end(), e.category) == categories.end()) categories.push_back(e.category);
    int rows = 0;
    std::map<std::string, int> perCategory;
    for (const Entry& e : entries) perCategory[e.category]++;
    // Rounds up to full rows: 7 presets give (7 + 5) / 6 = 2, and 6 give 1. The drawing loop must
    // wrap the same way or cells would land outside the picture.
    for (const auto& c : categories) rows += (perCategory[c] + kColumns - 1) / kColumns;
    // The extra 100 pixels hold the category labels at the left, the extra 50 the title at the
    // top.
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
    std::snprintf(title, sizeof title, "Zelvo-1.5 factory library: %zu presets, each played as its category, median loudness %.1f LUFS",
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
            // Wraps only when another preset follows; wrapping after the sixth cell would leave an
            // empty row behind a category of exactly six.
            if (column == kColumns) column = 0, ++row;
            const int x = 100 + column * kCellW, y = 45 + row * kCellH;
            // Pending cairo drawing must reach the memory before the pixels are written by hand,
            // and cairo must be told of the change before it draws on.
            cairo_surface_flush(surface);
            drawSpectrogram(surface, x, y + 20, kCellW - 10, kSpecH, e.t.restSamples);
            cairo_surface_mark_dirty(surface);
            drawLevel(cr, x, y + 22 + kSpecH, kCellW - 10, 30, e.t.restSamples);
            cairo_set_source_rgb(cr, 0.95, 0.95, 0.95);
            cairo_set_font_size(cr, 13);
            cairo_move_to(cr, x, y + 15);
            cairo_show_text(cr, e.name.c_str());
            char line[160];
            const double off = e.t.rest.loudness - median;
            std::snprintf(line, sizeof line, "%.1f LUFS (%+.1f)  peak %.1f  centroid %.0f Hz", e.t.rest.loudness, off,
                          e.t.rest.peakDb, audition::centroidHz(e.t.rest));
            // Red marks a preset more than 3 LU from the median or peaking above -1 dB.
            if (std::fabs(off) > 3.0 || e.t.rest.peakDb > -1.0) cairo_set_source_rgb(cr, 1.0, 0.4, 0.35);
            else cairo_set_source_rgb(cr, 0.7, 0.75, 0.8);
            cairo_set_font_size(cr, 11);
            cairo_move_to(cr, x, y + 22 + kSpecH + 30 + 14);
            cairo_show_text(cr, line);
            ++column;
        }
        // Closes the category's last row, full or not, so the next one starts at the left.
        ++row;
    }
    cairo_destroy(cr);
    // The surface outlives its drawing context and is released only after the file is written.
    const cairo_status_t status = cairo_surface_write_to_png(surface, argv[2]);
    cairo_surface_destroy(surface);
    if (status != CAIRO_STATUS_SUCCESS) {
        std::fprintf(stderr, "zelvo-factory-sheet: cannot write %s\n", argv[2]);
        return 1;
    }
    std::printf("sheet written to %s\n", argv[2]);
    return 0;
}
