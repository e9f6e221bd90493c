// The oscillator panel: places at three scales, control -> parameter, parameter -> controls, the
// menus with their displays and overlay knobs, the tuning displays, and the wave preview.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "OscPanelRig.h"
#include "editor/OscGUI.h"
#include "editor/OscGUIPreview.h"
#include "editor/controls/CWaveDisplay.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CRockerSwitch.h"

using namespace edtest;

namespace {

// A menu parameter stores its choice as a multiple of this step.
constexpr float kStep = Section::kMenuStep;
// The panel under test edits oscillator 2, and the tests name a parameter as this index plus an
// offset inside the block.
constexpr int32_t kFirst = P::osc2_type;

// `effect` comes before `rig`, which is constructed from it. The constructor fills the parameter
// block before it builds the panel. Tests write `effect.parameters` directly when the panel should
// find a value there without a write being logged.
struct OscRig {
    FakeEffect effect;
    PanelRig rig;
    OscGUI* panel;
    explicit OscRig(float scale = 1.f, int32_t first = kFirst) : rig(effect, scale) {
        rig.loadImages({2, 201, 301, 302, 401, 404, 405, 422, 601, 701, 702});
        // A plain saw with no wave mixed in unless a test says otherwise.
        for (int32_t i = 0; i < OscGUI::kParameterCount; ++i) effect.parameters[first + i] = 0.f;
        effect.parameters[first + OscGUI::kPhase] = 0.5f;
        panel = rig.build<OscGUI>(4, first, 2);
    }
    // As the editor's build does: every parameter, then the pictures.
    void deliverAll() {
        // The values come from the effect, so a test sets `effect.parameters` first and then calls
        // this. A preview request is still pending afterwards and needs one idle tick to clear.
        for (int32_t i = 0; i < OscGUI::kParameterCount; ++i)
            panel->parameterChanged(panel->getFirstParameter() + i, effect.getParameter(panel->getFirstParameter() + i));
        panel->refreshGraphics();
    }
    // Returns a copy, so a picture can be kept and compared after the panel has redrawn into its
    // own buffer. A view w pixels wide has w + 1 points: 78 for 77 pixels.
    std::vector<float> preview() const {
        int32_t w = int32_t(panel->getWaveDisplay(OscGUI::kWaveView)->getWidth());
        return std::vector<float>(panel->getPreview(), panel->getPreview() + w + 1);
    }
};

}  // namespace

TEST(OscGUI, ControlsSitAtTheirPlacesAtEveryScale) {
    struct Spot { const char* what; int32_t tag; int kind; double x, y; };  // kind 0 knob, 1 menu, 2 display, 3 movie, 4 button
    const Spot spots[] = {
        {"type menu", OscGUI::kTypeMenu, 1, 82, 18},        {"type overlay knob", OscGUI::kTypeKnob, 0, 134, 18},
        {"type display", OscGUI::kTypeDisplay, 2, 87, 27},  {"octave display", OscGUI::kOctaveDisplay, 2, 82, 103},
        {"semitone display", OscGUI::kNoteDisplay, 2, 103, 103}, {"fine display", OscGUI::kFineDisplay, 2, 132, 103},
        {"pan LED", OscGUI::kPanLed, 3, 406, 196},          {"wave menu", OscGUI::kWaveMenu, 1, 82, 46},
        {"note knob", OscGUI::kNoteKnob, 0, 180, 88},       {"analog button", OscGUI::kAnalogButton, 4, 415, 22},
    };
    for (float scale : {1.f, 1.5f, 2.f}) {
        OscRig r(scale);
        OscGUI* p = r.panel;
        for (const Spot& s : spots) {
            // `kind` picks the getter. A display is measured by its first cell, and a missing
            // display becomes null here so that the assertion below can name it.
            const CView* v = s.kind == 0 ? static_cast<CView*>(p->getKnob(s.tag))
                           : s.kind == 1 ? static_cast<CView*>(p->getOptionMenu(s.tag))
                           : s.kind == 2 ? (p->getSymbolDisplay(s.tag) ? p->getSymbolDisplay(s.tag)->getCell(0) : nullptr)
                           : s.kind == 3 ? static_cast<CView*>(p->getMovieBitmap(s.tag))
                                         : static_cast<CView*>(p->getOnOffButton(s.tag));
            // This has to be an ASSERT, because the next lines go on to use the pointer.
            ASSERT_NE(v, nullptr) << s.what << " at scale " << scale;
            // Positions are cut, not rounded: 87 at scale 1.5 is 130.5 and must give 130.
            EXPECT_EQ(corner(v).x, int(s.x * scale)) << s.what << " at scale " << scale;
            EXPECT_EQ(corner(v).y, int(s.y * scale)) << s.what << " at scale " << scale;
        }
        const CRect wave = p->getWaveDisplay(OscGUI::kWaveView)->getViewSize();
        // Each edge is scaled and cut by itself: at 1.5 the left and right edges are 120 and 235,
        // which makes the view 115 wide.
        EXPECT_EQ(wave, CRect(int(80 * scale), int(115 * scale), int(157 * scale), int(156 * scale)));
        // Strictly less, because the preview holds one point more than the view has pixels: 155
        // points for the 154 pixels at scale 2.
        EXPECT_LT(wave.getWidth(), OscGUI::kPreviewCapacity);
        // Every tag of the table exists.
        for (int32_t tag = 0; tag <= 14; ++tag) EXPECT_NE(p->getKnob(tag), nullptr) << tag;
        for (int32_t tag = 15; tag <= 17; ++tag) EXPECT_NE(p->getOnOffButton(tag), nullptr) << tag;
        EXPECT_NE(p->getRockerSwitch(OscGUI::kOctaveRocker), nullptr);
        for (int32_t tag = 19; tag <= 22; ++tag) EXPECT_NE(p->getOptionMenu(tag), nullptr) << tag;
        for (int32_t tag = 23; tag <= 29; ++tag) EXPECT_NE(p->getSymbolDisplay(tag), nullptr) << tag;
        EXPECT_EQ(p->getSymbolDisplay(OscGUI::kWaveDisplayText)->getCellCount(), 8);
        EXPECT_EQ(p->getSymbolDisplay(OscGUI::kNoteDisplay)->getCellCount(), 3);
    }
}

TEST(OscGUI, MenusHoldTheirEntriesInColumns) {
    OscRig r;
    struct M { int32_t tag; int32_t entries; int32_t perColumn; const char* last; };
    // Entry counts include the separators, which is why the wave menu has 61 entries for the waves
    // 0 to 48. At 21 entries to a column it needs three columns.
    const M menus[] = {{OscGUI::kTypeMenu, 7, 8, "Vowel"}, {OscGUI::kWaveMenu, 61, 21, "Alarm 2"},
                       {OscGUI::kCountMenu, 9, 9, "9 Voices"}, {OscGUI::kChordMenu, 18, 9, "Perfect4th"}};
    for (const M& m : menus) {
        COptionMenu* menu = r.panel->getOptionMenu(m.tag);
        EXPECT_EQ(menu->getNbEntries(), m.entries) << m.tag;
        EXPECT_EQ(menu->getNbItemsPerColumn(), m.perColumn) << m.tag;
        EXPECT_EQ(menu->getEntry(m.entries - 1)->getTitle(), m.last) << m.tag;
    }
}

TEST(OscGUI, PlainControlsStoreTheirValueAtTheirOffset) {
    OscRig r;
    struct Case { int32_t tag; int32_t offset; };
    // Pairs a control's tag with its parameter's offset. The two numberings are not parallel: up
    // to tag 12 the offset here is the tag plus 1, tag 14 jumps to 18, and the buttons 15 to 17
    // have equal numbers.
    const Case cases[] = {{1, 2}, {2, 3}, {3, 4}, {4, 5}, {5, 6}, {7, 8}, {8, 9}, {9, 10}, {12, 13}, {14, 18}, {15, 15}, {16, 16}, {17, 17}};
    for (const Case& c : cases) {
        // Both logs are emptied for each case, so the checks below prove that one movement makes
        // one write and shows one status.
        r.effect.setParameters.clear();
        r.effect.statusShown.clear();
        // getKnob gives null for the button tags 15 to 17, which sends those cases to
        // getOnOffButton.
        CControl* control = r.panel->getKnob(c.tag) ? static_cast<CControl*>(r.panel->getKnob(c.tag))
                                                     : static_cast<CControl*>(r.panel->getOnOffButton(c.tag));
        // Buttons are switched fully on, while knobs get a value away from both ends and the
        // centre.
        PanelRig::move(control, c.tag >= 15 ? 1.f : 0.37f);
        ASSERT_EQ(r.effect.setParameters.size(), 1u) << "tag " << c.tag;
        EXPECT_EQ(r.effect.setParameters[0].first, kFirst + c.offset) << "tag " << c.tag;
        EXPECT_FLOAT_EQ(r.effect.setParameters[0].second, c.tag >= 15 ? 1.f : 0.37f) << "tag " << c.tag;
        EXPECT_EQ(r.effect.statusShown, std::vector<int32_t>{kFirst + c.offset});
        EXPECT_TRUE(r.panel->wantsIdle());
    }
}

TEST(OscGUI, PanSnapsToTheCentreAndLightsItsLed) {
    OscRig r;
    CMovieBitmap* led = r.panel->getMovieBitmap(OscGUI::kPanLed);
    struct Case { float dragged; float stored; int frame; };
    // A drag snaps to 0.5 when it comes close enough. 0.48 itself stays as it is and 0.481 snaps,
    // so the lower limit is exclusive. The LED shows frame 1 only for a stored value of exactly
    // 0.5.
    const Case cases[] = {{0.49f, 0.5f, 1}, {0.53f, 0.53f, 0}, {0.481f, 0.5f, 1}, {0.48f, 0.48f, 0}, {0.1f, 0.1f, 0}};
    for (const Case& c : cases) {
        PanelRig::move(r.panel->getKnob(OscGUI::kPanKnob), c.dragged);
        EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kPan), c.stored) << c.dragged;
        EXPECT_EQ(led->getFrameIndex(), c.frame) << c.dragged;
    }
    r.panel->parameterChanged(kFirst + OscGUI::kPan, 0.5f);
    EXPECT_EQ(led->getFrameIndex(), 1);
    // Incoming values are not snapped: 0.50001 is as good as centred for a drag, yet here it turns
    // the LED off.
    r.panel->parameterChanged(kFirst + OscGUI::kPan, 0.50001f);
    EXPECT_EQ(led->getFrameIndex(), 0);
}

TEST(OscGUI, OverlayKnobsAndMenusStoreEntriesAndNameThem) {
    OscRig r;
    OscGUI* p = r.panel;
    // The wave knob's top stores 48 steps: entry 47, the second-last wave.
    PanelRig::move(p->getKnob(OscGUI::kWaveKnob), 1.f);
    EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kWave), 0.048f);
    EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kWaveDisplayText)), "Alarm 1");
    // The last wave only through the menu (61 entries with the separators; the last is Alarm_2).
    PanelRig::choose(p->getOptionMenu(OscGUI::kWaveMenu), 60);
    // Entry 60 is not stored as 60 steps, since separators take a place in the menu but have no
    // value. The last wave is number 48.
    EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kWave), 48 * kStep);
    EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kWaveDisplayText)), "Alarm 2");
    // A menu choice moves the overlay knob too. The knob undoes its own scaling of 48 steps over
    // the full turn, so 0.048 * 1000 / 48 puts it at the top.
    EXPECT_FLOAT_EQ(p->getKnob(OscGUI::kWaveKnob)->getValue(), 48 * kStep * 1000.f / 48.f);

    struct Case { int32_t knob; float f; int32_t offset; float stored; int32_t display; const char* shown; };
    // `f` is the knob position and `stored` the parameter it must produce. The type knob covers 0
    // to 0.007, so 0.3 stores 0.0021. That lies between two steps, and the display still has to
    // name an entry.
    const Case cases[] = {
        {OscGUI::kTypeKnob, 1.f, OscGUI::kType, 0.007f, OscGUI::kTypeDisplay, "Vowel"},
        {OscGUI::kTypeKnob, 0.3f, OscGUI::kType, 0.0021f, OscGUI::kTypeDisplay, "FM"},
        {OscGUI::kCountKnob, 1.f, OscGUI::kUnisonCount, 0.009f, OscGUI::kCountDisplay, "9 Voices"},
        {OscGUI::kChordKnob, 0.5f, OscGUI::kUnisonChord, 0.009f, OscGUI::kChordDisplay, "Minor7th"},
    };
    for (const Case& c : cases) {
        PanelRig::move(p->getKnob(c.knob), c.f);
        // The product of position and range carries rounding, so the comparison allows a small
        // error that is far below one step.
        EXPECT_NEAR(r.rig.lastSet(kFirst + c.offset), c.stored, 1e-7) << c.shown;
        EXPECT_EQ(shownText(p->getSymbolDisplay(c.display)), c.shown);
    }
    // The type menu's third entry.
    PanelRig::choose(p->getOptionMenu(OscGUI::kTypeMenu), 3);
    // Entries are counted from 0, so choosing 3 stores three steps.
    EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kType), 3 * kStep);
    EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kTypeDisplay)), "AMSync");
}

TEST(OscGUI, ParameterChangesReachKnobsDisplaysAndButtons) {
    OscRig r;
    OscGUI* p = r.panel;
    // Only the panel is told and the effect's own wave stays 0, so the text and the knob must
    // follow the value passed in.
    p->parameterChanged(kFirst + OscGUI::kWave, 20 * kStep);
    EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kWaveDisplayText)), "Bayan 1");
    EXPECT_NEAR(p->getKnob(OscGUI::kWaveKnob)->getValue(), 20 * kStep * 1000.f / 48.f, 1e-6);
    p->parameterChanged(kFirst + OscGUI::kUnisonChord, 17 * kStep);
    // The menu entry reads "Perfect4th"; the display cuts it to the cells it has.
    EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kChordDisplay)), "Perfect4") << "eight cells";

    struct Fine { float v; const char* shown; };
    // The range is -99 to +99 around the centre, and zero is shown without a sign.
    for (const Fine& f : {Fine{0.5f, "0"}, Fine{1.f, "+99"}, Fine{0.f, "-99"}}) {
        p->parameterChanged(kFirst + OscGUI::kFine, f.v);
        EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kFineDisplay)), f.shown) << f.v;
        EXPECT_FLOAT_EQ(p->getKnob(OscGUI::kFineKnob)->getValue(), f.v);
    }
    struct Semi { float v; const char* shown; };
    // Semitones run over 22 steps: 0.5 * 22 - 11 = 0, and the ends give -11 and +11.
    for (const Semi& s : {Semi{0.f, "-11"}, Semi{0.5f, "0"}, Semi{1.f, "+11"}}) {
        p->parameterChanged(kFirst + OscGUI::kNote, s.v);
        EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kNoteDisplay)), s.shown) << s.v;
    }
    struct Oct { float v; int32_t counter; const char* shown; };
    // The octave is (v - 0.5) * 8, so 0.625 gives +1. The counter is checked as well as the text,
    // because the rocker steps from the current octave.
    for (const Oct& o : {Oct{0.f, -4, "-4"}, Oct{0.5f, 0, "0"}, Oct{1.f, 4, "+4"}, Oct{0.625f, 1, "+1"}}) {
        p->parameterChanged(kFirst + OscGUI::kOctave, o.v);
        EXPECT_EQ(p->getOctave(), o.counter) << o.v;
        EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kOctaveDisplay)), o.shown) << o.v;
    }
    p->parameterChanged(kFirst + OscGUI::kCtrlB, 0.25f);
    EXPECT_FLOAT_EQ(p->getKnob(OscGUI::kCtrlBKnob)->getValue(), 0.25f);
    p->parameterChanged(kFirst + OscGUI::kMixTo, 0.75f);
    EXPECT_FLOAT_EQ(p->getKnob(OscGUI::kMixToKnob)->getValue(), 0.75f);
    p->parameterChanged(kFirst + OscGUI::kInvert, 1.f);
    EXPECT_FLOAT_EQ(p->getOnOffButton(OscGUI::kInvertButton)->getValue(), 1.f);
    // Another oscillator's parameter is not this panel's.
    p->parameterChanged(kFirst + OscGUI::kParameterCount + OscGUI::kCtrlB, 0.9f);
    EXPECT_FLOAT_EQ(p->getKnob(OscGUI::kCtrlBKnob)->getValue(), 0.25f);
}

TEST(OscGUI, OctaveRockerStepsWithinFourOctaves) {
    OscRig r;
    OscGUI* p = r.panel;
    CRockerSwitch* rocker = p->getRockerSwitch(OscGUI::kOctaveRocker);
    p->parameterChanged(kFirst + OscGUI::kOctave, 0.875f);  // +3
    PanelRig::move(rocker, 1.f);
    // One octave is an eighth of the parameter's range, so +3 at 0.875 goes to +4 at 1.
    EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kOctave), 0.875f + 0.125f);
    PanelRig::move(rocker, 0.f);  // release: nothing stored
    size_t writes = r.effect.setParameters.size();
    PanelRig::move(rocker, 1.f);  // already at +4
    // A press at the limit still writes once, with the value held at 1 instead of going past it.
    EXPECT_EQ(r.effect.setParameters.size(), writes + 1);
    EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kOctave), 1.f);
    EXPECT_EQ(shownText(p->getSymbolDisplay(OscGUI::kOctaveDisplay)), "+4");
    p->parameterChanged(kFirst + OscGUI::kOctave, 0.f);
    // Returns the rocker to rest, so that the -1 after it is a new press. At -4 that press stores
    // 0 again.
    PanelRig::move(rocker, 0.f);
    PanelRig::move(rocker, -1.f);
    EXPECT_FLOAT_EQ(r.rig.lastSet(kFirst + OscGUI::kOctave), 0.f);
    EXPECT_EQ(p->getOctave(), -4);
}

TEST(OscGUI, PreviewInputsRaiseTheIdleRequestAndTheIdleTickAnswersIt) {
    OscRig r;
    OscGUI* p = r.panel;
    r.deliverAll();
    EXPECT_TRUE(p->wantsIdle()) << "drawn at once and once more on the next tick";
    p->onIdle();
    EXPECT_FALSE(p->wantsIdle());
    for (int32_t offset = 0; offset < OscGUI::kParameterCount; ++offset) {
        // The value handed over is the one the effect already holds, so the request depends on
        // which parameter arrives and not on whether its value changed.
        p->parameterChanged(kFirst + offset, r.effect.getParameter(kFirst + offset));
        // The offsets the preview is computed from. A parameter that newly affects the picture has
        // to be added here as well as in the panel.
        const bool input = offset == 0 || offset == 4 || offset == 5 || offset == 6 || offset == 7 || offset == 8 || offset == 17;
        EXPECT_EQ(p->wantsIdle(), input) << "offset " << offset;
        // Clears the request, so that the next offset starts from false. Without this, an input's
        // request would still stand when the following offset is checked.
        p->regeneratePreview(false, true);
    }
}

TEST(OscGUI, PreviewFollowsTheWaveAndTheMode) {
    OscRig r;
    OscGUI* p = r.panel;
    // Set before deliverAll because the preview reads its inputs from the effect.
    r.effect.parameters[kFirst + OscGUI::kWtMix] = 1.f;  // the table alone
    r.deliverAll();
    const std::vector<float> sine = r.preview();
    ASSERT_EQ(sine.size(), 78u);
    // Classic with the sine table fully mixed in and b = 0: -0.5 x sin from offset 0.02 x 4096.
    EXPECT_NEAR(sine[0], -0.5f * oscpreview::tableValue(0, int32_t(0.02f * 4096.f)), 1e-6);
    float peak = 0;
    for (float s : sine) peak = std::max(peak, std::fabs(s));
    EXPECT_NEAR(peak, 0.5f, 0.02f);

    CBitmap* before = r.rig.frame->renderToBitmap();
    // Both steps are needed: the preview takes the wave from the effect, while parameterChanged
    // updates the panel and raises the request.
    r.effect.parameters[kFirst + OscGUI::kWave] = 1 * kStep;  // Tri
    p->parameterChanged(kFirst + OscGUI::kWave, 1 * kStep);
    p->onIdle();
    const std::vector<float> tri = r.preview();
    EXPECT_NE(sine, tri);
    CBitmap* after = r.rig.frame->renderToBitmap();
    const CRect box = p->getWaveDisplay(OscGUI::kWaveView)->getViewSize();
    // Counts the pixels inside the wave view that differ by more than the tolerance of 8, so
    // slight differences in shade do not pass for a new curve.
    int differing = 0;
    for (int y = int(box.top); y < int(box.bottom); ++y)
        for (int x = int(box.left); x < int(box.right); ++x) differing += !near(before->getPixel(x, y), after->getPixel(x, y), 8);
    EXPECT_GT(differing, 20) << "the drawn curve changes with the wave";
    // The test holds a reference to each rendered bitmap and has to give it back.
    before->forget();
    after->forget();

    // Every mode draws something of its own; an undecodable mode keeps the last picture.
    std::vector<std::vector<float>> pictures;
    // parameterChanged is not called in this loop. A direct onIdle recomputes the picture from the
    // effect even when no request is pending.
    for (int32_t mode = 0; mode < 7; ++mode) {
        r.effect.parameters[kFirst + OscGUI::kType] = float(mode) * kStep;
        r.effect.parameters[kFirst + OscGUI::kWtMix] = 0.3f;
        r.effect.parameters[kFirst + OscGUI::kCtrlA] = 0.3f;
        r.effect.parameters[kFirst + OscGUI::kCtrlB] = 0.4f;
        p->onIdle();
        pictures.push_back(r.preview());
        for (float s : pictures.back()) ASSERT_TRUE(std::isfinite(s)) << "mode " << mode;
        // Compares with every earlier mode, not just the one before, so two modes that share a
        // picture are found wherever they stand.
        for (size_t k = 0; k + 1 < pictures.size(); ++k) EXPECT_NE(pictures[k], pictures.back()) << mode << " vs " << k;
    }
    // Modes run from 0 to 6, so 9 cannot be decoded and the buffer must still hold the picture of
    // mode 6.
    r.effect.parameters[kFirst + OscGUI::kType] = 9 * kStep;
    p->onIdle();
    EXPECT_EQ(r.preview(), pictures.back());
}

TEST(OscPreview, MarkerAndEdgeCases) {
    // The low end has two special results, exactly 0 at 0.02 and a tiny positive value at 0.04,
    // and the top is held at 0.95. In between the result is scaled: 0.5 gives 0.44 * 1.0738, about
    // 0.4725.
    EXPECT_EQ(oscpreview::marker(0.02f), 0.f);
    EXPECT_EQ(oscpreview::marker(0.04f), 0.0001f);
    EXPECT_FLOAT_EQ(oscpreview::marker(1.f), 0.95f);
    EXPECT_NEAR(oscpreview::marker(0.5f), 0.44f * 1.0738f, 1e-6);

    // The 7 lies outside the range of a preview point, so it shows whether compute has written
    // anything. 200 elements leave room for the 155 points of the widest run below.
    std::vector<float> out(200, 7.f);
    oscpreview::Inputs in;
    in.mode = 7;
    // An unknown mode has to return false before it touches the output; the panel relies on this
    // to keep its last picture.
    EXPECT_FALSE(oscpreview::compute(in, 77, out.data()));
    EXPECT_EQ(out[0], 7.f);
    // Deepest FM and HardFM with the last wave (its neighbour is wave 0): reads stay in the table.
    for (int32_t mode : {oscpreview::kFm, oscpreview::kHardFm}) {
        // Both ends of A are tried with B at its top, to push the read position as far as it goes
        // in either direction.
        for (float a : {0.f, 1.f}) {
            in = oscpreview::Inputs{};
            in.mode = mode;
            in.wave = 48;
            in.ctrlA = a;
            in.ctrlB = 1.f;
            in.wtMix = 0.5f;
            // 154 is the width of the wave view at scale 2, and compute fills the points 0 to 154
            // inclusive.
            ASSERT_TRUE(oscpreview::compute(in, 154, out.data()));
            for (int i = 0; i <= 154; ++i) ASSERT_TRUE(std::isfinite(out[i]) && std::fabs(out[i]) <= 1.f) << mode << " " << i;
        }
    }
    // HardFM's second table is the next wave, wave 0 after the last one.
    in = oscpreview::Inputs{};
    in.mode = oscpreview::kHardFm;
    in.wave = 48;
    in.ctrlA = 0.5f;
    in.wtMix = 1.f;
    ASSERT_TRUE(oscpreview::compute(in, 77, out.data()));
    // Table entries per pixel: 4096 / 77 is about 53.2.
    const float step = (1.f / 77.f) * 4096.f;
    for (int i : {1, 20, 50}) {
        // The modulator reads wave 0 at a quarter of the carrier's speed. For i = 20 that is 20 *
        // 53.19 / 4, about 265.97, cut to index 265.
        float mod = 0.5f * oscpreview::tableValue(0, int32_t(0.25f * (float(i) * step)) % 4096);
        // The modulator moves the position in pixels, scaled by the width, and only then is the
        // sum turned into a table position.
        float c = (mod * 77.f + float(i)) * step;
        // A position before the start of the table comes round from its end. The constant has to
        // match the one compute uses, or the expected index is off by one.
        if (c < 0.f) c += 4095.f;
        EXPECT_FLOAT_EQ(out[i], -0.5f * oscpreview::tableValue(48, int32_t(c))) << i;
    }
    // Vowel ignores A and B.
    in = oscpreview::Inputs{};
    in.mode = oscpreview::kVowel;
    in.wtMix = 0.5f;
    std::vector<float> a(78), b(78);
    oscpreview::compute(in, 77, a.data());
    in.ctrlA = 0.9f;
    in.ctrlB = 0.9f;
    // The two runs differ only in A and B, so the points can be compared for exact equality.
    oscpreview::compute(in, 77, b.data());
    EXPECT_EQ(a, b);
    // Noise eases from its start to start + rise: A < 0.5 with key sync on starts at 0 and ends at the after value.
    in = oscpreview::Inputs{};
    in.mode = oscpreview::kNoise;
    in.keySync = true;
    in.ctrlB = 0.5f;
    oscpreview::compute(in, 77, a.data());
    // Index 77 is the last point of a 77 pixel view, which is why the vector has 78 elements.
    EXPECT_NEAR(a[0], 0.f, 1e-6);
    EXPECT_NEAR(a[77], 0.5f, 1e-6);
}

TEST(OscGUI, PictureReadsAsThePanel) {
    for (float scale : {1.f, 2.f}) {
        OscRig r(scale);
        // The settings are chosen to make the controls show something: octave 0.625 reads +1, pan
        // 0.5 lights the LED, and the menus stand away from their first entries except for the
        // type.
        r.effect.parameters[kFirst + OscGUI::kType] = 0.f;
        r.effect.parameters[kFirst + OscGUI::kWave] = 9 * kStep;
        r.effect.parameters[kFirst + OscGUI::kWtMix] = 0.4f;
        r.effect.parameters[kFirst + OscGUI::kCtrlA] = 0.2f;
        r.effect.parameters[kFirst + OscGUI::kCtrlB] = 0.3f;
        r.effect.parameters[kFirst + OscGUI::kPan] = 0.5f;
        r.effect.parameters[kFirst + OscGUI::kOctave] = 0.625f;
        r.effect.parameters[kFirst + OscGUI::kNote] = 0.7f;
        r.effect.parameters[kFirst + OscGUI::kFine] = 0.6f;
        r.effect.parameters[kFirst + OscGUI::kUnisonCount] = 2 * kStep;
        r.effect.parameters[kFirst + OscGUI::kUnisonChord] = 3 * kStep;
        r.effect.parameters[kFirst + OscGUI::kAnalog] = 1.f;
        r.deliverAll();
        // The test only checks that the picture could be produced; its contents are not compared
        // with anything.
        EXPECT_TRUE(r.rig.png(scale == 1.f ? "panel_osc_100.png" : "panel_osc_200.png"));
    }
}

TEST(OscGUI, MenusWithDisplaysLeaveTheEntryToTheDisplay) {
    OscRig r;
    OscGUI* p = r.panel;
    r.deliverAll();
    // These four menus have a symbol display that names the choice, so their own title has to stay
    // off or the text would appear twice.
    for (int32_t tag : {OscGUI::kTypeMenu, OscGUI::kWaveMenu, OscGUI::kCountMenu, OscGUI::kChordMenu})
        EXPECT_FALSE(p->getOptionMenu(tag)->isTextVisible()) << "menu " << tag;
    // The hidden title really draws nothing: showing it again changes pixels of the menu.
    COptionMenu* menu = p->getOptionMenu(OscGUI::kTypeMenu);
    CBitmap* hidden = r.rig.frame->renderToBitmap();
    // This is the only change between the two renderings, so a differing pixel inside the menu's
    // box comes from the title.
    menu->setTextVisible(true);
    CBitmap* shown = r.rig.frame->renderToBitmap();
    const CRect box = menu->getViewSize();
    int differing = 0;
    for (int y = int(box.top); y < int(box.bottom); ++y)
        for (int x = int(box.left); x < int(box.right); ++x) differing += !near(hidden->getPixel(x, y), shown->getPixel(x, y), 8);
    EXPECT_GT(differing, 0);
    hidden->forget();
    shown->forget();
}

TEST(OscGUI, FrameIdleRedrawsThePreviewAfterAWaveChange) {
    OscRig r;
    OscGUI* p = r.panel;
    r.effect.parameters[kFirst + OscGUI::kWtMix] = 1.f;  // the table alone
    r.deliverAll();
    // Goes through the frame instead of calling onIdle on the panel, so it also covers the frame
    // passing its idle call on to the panel.
    r.rig.frame->idle();
    EXPECT_FALSE(p->wantsIdle()) << "the frame's idle pass answered the request";
    CBitmap* before = r.rig.frame->renderToBitmap();
    r.effect.parameters[kFirst + OscGUI::kWave] = 1 * kStep;  // Tri
    p->parameterChanged(kFirst + OscGUI::kWave, 1 * kStep);
    EXPECT_TRUE(p->wantsIdle());
    // A single pass has to be enough: the request must be gone and the new curve visible in the
    // next rendering, with no direct call to the panel.
    r.rig.frame->idle();
    EXPECT_FALSE(p->wantsIdle());
    CBitmap* after = r.rig.frame->renderToBitmap();
    const CRect box = p->getWaveDisplay(OscGUI::kWaveView)->getViewSize();
    int differing = 0;
    for (int y = int(box.top); y < int(box.bottom); ++y)
        for (int x = int(box.left); x < int(box.right); ++x) differing += !near(before->getPixel(x, y), after->getPixel(x, y), 8);
    EXPECT_GT(differing, 20) << "one idle pass of the frame redraws the curve";
    before->forget();
    after->forget();
}
