// The browser panel's category switch, default-preset menu, on-screen keyboard and master volume knob,
// driven through the controls as the frame hands them on.
#include <gtest/gtest.h>

#include <filesystem>

#include "BrowserPanelRig.h"
#include "core/DialogEvents.h"
#include "core/ParameterIndexes.h"
#include "core/UIMessages.h"
#include "editor/controls/MIDIKeyboard.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CSwitchBase.h"
#include "platform/gui/CTextLabel.h"
#include "storage/Preset.h"
#include "support/TestProcess.h"

namespace zelvo::test {
namespace {

using PM = PresetManager;

// Folder buttons 2 to 8: mouse-enabled state and alpha of each.
std::vector<std::pair<bool, float>> folderButtons(PresetManager& panel) {
    // The entries follow the tag order, so index 0 is kCreateFolderTag. The pairs compare by
    // value, which lets a caller check the state of the whole row of buttons with one ==.
    std::vector<std::pair<bool, float>> out;
    for (int32_t tag = PM::kCreateFolderTag; tag <= PM::kImportTag; ++tag)
        out.emplace_back(panel.getKickButton(tag)->getMouseEnabled(), panel.getKickButton(tag)->getAlphaValue());
    return out;
}

TEST(BrowserPanelControls, CategorySwitchPicksTheListAndTheButtonsFollow) {
    BrowserPanelRig rig({"Leads/Lead.zvp2", "Pads/Warm.zvp2"});
    rig.selectFolder("Leads");
    CHorizontalSwitch* category = rig.panel->getHorizontalSwitch(PM::kCategoryTag);
    ASSERT_NE(category, nullptr);
    COnOffButton* ai = rig.panel->getAiButton();
    ASSERT_TRUE(ai->getMouseEnabled());
    // Recorded before the switch is touched, with "Leads" selected. The state that must come back
    // later is taken from the panel itself, so it holds whatever this folder allows.
    const auto inFolderView = folderButtons(*rig.panel);
    ASSERT_TRUE(inFolderView[0].first) << "a user folder can take a new folder";

    const struct {
        float value;
        int32_t kind;
    } cases[] = {{1.0f, 3}, {0.5f, 1}, {0.66f, 2}, {0.f, 0}};
    // Kind 0 comes last on purpose: the folder view is then entered from a view that had switched
    // the buttons off, and equality with the recorded state proves they were restored, not just
    // left alone.
    for (const auto& c : cases) {
        category->setValue(c.value);
        rig.panel->valueChanged(nullptr, category);
        EXPECT_EQ(rig.panel->getCategoryKind(), c.kind) << c.value;
        EXPECT_EQ(rig.panel->getDelegateHolder()->getSelectedIndex(), c.kind) << c.value;
        EXPECT_EQ(rig.model->leftViewIndex, c.kind) << c.value;
        // The switch is moved to the exact position of its kind, whatever value came in: 0.5 picks
        // kind 1 and ends at 0.333, 0.66 picks kind 2 and ends at 0.667. The minimum caps kind 3
        // at 1.
        EXPECT_FLOAT_EQ(category->getValue(), std::min(1.f, float(c.kind) * 0.33333334f)) << c.value;
        if (c.kind == 0) {
            EXPECT_EQ(folderButtons(*rig.panel), inFolderView) << "the folder's own buttons come back";
            EXPECT_TRUE(ai->getMouseEnabled()) << "a folder is selected";
        } else {
            for (auto [enabled, alpha] : folderButtons(*rig.panel)) {
                EXPECT_FALSE(enabled) << c.value;
                EXPECT_FLOAT_EQ(alpha, 0.5f) << c.value;
            }
            EXPECT_FALSE(ai->getMouseEnabled()) << c.value;
        }
    }

    // While something else holds the workspace database, the list changes but the switch and the
    // buttons stay as they were.
    ASSERT_FALSE(rig.w.storage.beginExclusive(false).isError());
    // The loop ended on kind 0, so the switch stands at 0 and the folder buttons are in their
    // recorded state. Asking for kind 3 must change the list index alone.
    rig.panel->showCategory(3, true, true);
    // Ends the exclusive hold once the call under test has run; the checks below only read what
    // the panel kept.
    rig.w.storage.rollback();
    EXPECT_EQ(rig.panel->getDelegateHolder()->getSelectedIndex(), 3);
    EXPECT_FLOAT_EQ(category->getValue(), 0.f);
    EXPECT_EQ(folderButtons(*rig.panel), inFolderView);
}

TEST(BrowserPanelControls, DefaultPresetMenuMakesTheWorkingPresetTheDefault) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    rig.selectFolder("Leads");
    BrowserPanelRig::click(rig.panel->getTableBrowser(), 0);
    ASSERT_EQ(rig.workingName(), "Lead");
    // Moves one working value away from its default. The assertion below makes sure the two
    // differ, since otherwise the comparison after the menu command would hold even if the command
    // did nothing.
    rig.effect->setParameter(P::glide, 0.77f);
    const float glideValue = rig.w.bank->getParameterInfo(P::glide)->value;
    ASSERT_NE(rig.w.bank->getDefaultValue(P::glide), glideValue);

    COptionMenu* menu = rig.panel->getOptionMenu(PM::kDefaultPresetMenuTag);
    ASSERT_NE(menu, nullptr);
    ASSERT_EQ(menu->getNbEntries(), 1);
    EXPECT_EQ(menu->getEntry(0)->getTitle(), "Mark as default preset");
    menu->setValue(0.f);
    rig.panel->valueChanged(nullptr, menu);

    EXPECT_FLOAT_EQ(rig.w.bank->getDefaultValue(P::glide), glideValue);
    // This parameter was not edited here. Its default must agree with the working value too, as
    // the command takes over the preset and not just the last change.
    EXPECT_FLOAT_EQ(rig.w.bank->getDefaultValue(P::mode), rig.w.bank->getParameterInfo(P::mode)->value);
    // What the next instance reads from the configuration file.
    Config reread;
    ASSERT_TRUE(reread.load(true));
    EXPECT_EQ(reread.getDefaultPresetName(), "Lead");
    EXPECT_FLOAT_EQ(reread.defaultPresetValues[P::glide], glideValue);
}

TEST(BrowserPanelControls, KeyboardPlaysThroughTheNotesLaidOverItAndHidesThem) {
    // Its place at every scale: the left edge one pixel further left at 150 %. The notes label
    // covers the keyboard's area from x 587 on.
    const struct {
        // Settings 1, 2 and 3 draw at 100, 150 and 200 %, and fractions are cut. At 150 % the
        // keyboard's 585 becomes 877.5, then 877, less the one pixel 876; the notes' 587 becomes
        // 880.5, then 880. At 200 % both simply double.
        int32_t scale;
        CRect rect;
        CRect notes;
        const char* picture;
    } places[] = {{1, CRect(585, 380, 894, 442), CRect(587, 380, 894, 442), "browser_keyboard_scale1"},
                  {2, CRect(876, 570, 1341, 663), CRect(880, 570, 1341, 663), "browser_keyboard_scale1.5"},
                  {3, CRect(1170, 760, 1788, 884), CRect(1174, 760, 1788, 884), "browser_keyboard_scale2"}};
    for (const auto& p : places) {
        SCOPED_TRACE(p.picture);
        BrowserPanelRig rig({"Leads/Lead.zvp2"}, p.scale);
        MIDIKeyboard* keyboard = rig.panel->getKeyboard();
        ASSERT_NE(keyboard, nullptr);
        EXPECT_EQ(keyboard->getViewSize(), p.rect);
        EXPECT_EQ(keyboard->getVeilAlpha(), 245);

        Preset preset;
        preset.setNotes("Soft pad for the intro.\nMacro 1 opens the filter, macro 2 adds drive, macro 3 slows the sweep and "
                        "macro 4 widens the stereo image.\nPlays best in the middle octaves.");
        rig.panel->showPresetInfo(&preset);
        CTextLabel* notes = rig.panel->getNotesLabel();
        ASSERT_NE(notes, nullptr);
        EXPECT_EQ(notes->getText(), preset.getNotes());
        EXPECT_EQ(notes->getViewSize(), p.notes);
        EXPECT_TRUE(notes->getStyle() & kWordWrapStyle);
        // The label lies on top of the keyboard, so it must not take the mouse: the hover and the
        // click further down reach the keys only because of this.
        EXPECT_FALSE(notes->getMouseEnabled());
        // Above the keyboard, so it is drawn over the keys.
        int32_t keyboardIndex = -1, notesIndex = -1;
        // Children are drawn in index order, a later one over an earlier one, so the label needs
        // the higher index.
        for (int32_t i = 0; i < rig.panel->getNbViews(); ++i) {
            if (rig.panel->getView(i) == keyboard) keyboardIndex = i;
            if (rig.panel->getView(i) == notes) notesIndex = i;
        }
        EXPECT_GT(notesIndex, keyboardIndex);
        // The notes show over the keys at rest.
        CBitmap* noted = rig.frame->renderToBitmap();
        rig.frame->renderToPng(zelvo::test::screenshotPath(std::string(p.picture) + "_rest.png").string());

        // Under the mouse the veil lightens and the notes hide; a click plays through them.
        const MIDIKeyboard::Key& e = keyboard->getKeys()[4];
        ASSERT_EQ(e.note, 40);
        // The centre of one of the key's own rectangles, so the point follows the scale and no
        // pixel position has to be written out.
        CPoint where = e.rects[0].getCenter();
        CButtonState left(kLButton);
        rig.frame->onMouseMoved(where, CButtonState());
        EXPECT_FALSE(notes->isTextVisible());
        // The veil goes from 245 to 200 of 255, from about 96 % to 78 % cover, so the keys show
        // through more clearly.
        EXPECT_EQ(keyboard->getVeilAlpha(), 200);
        // Taken after the move but before the press, so the picture differs from the one at rest
        // by the hover alone and shows no key held down.
        CBitmap* hovered = rig.frame->renderToBitmap();
        rig.frame->renderToPng(zelvo::test::screenshotPath(std::string(p.picture) + "_hover.png").string());
        rig.frame->onMouseDown(where, left);
        rig.frame->onMouseUp(where, left);
        std::vector<std::pair<int32_t, double>> notesSent;
        for (const FromUIMessage& m : rig.editor.sent)
            if (m.type == FromUIType::Note) notesSent.emplace_back(m.index, m.value);
        // One press and one release of the same note: value 127 on the way down, 0 on the way up.
        // Other message types are filtered out above, so they cannot upset the comparison.
        EXPECT_EQ(notesSent, (std::vector<std::pair<int32_t, double>>{{40, 127.0}, {40, 0.0}}));

        // The notes' text is what tells the two pictures apart in the label's first line: the
        // text's light pixels are there at rest only.
        auto lightPixels = [&](CBitmap* shot) {
            int n = 0;
            // Only the top third of the label is searched. At scale setting 1 that is 62 / 3 =
            // 20.67 units, so the rows run from 380 up to, but not including, 400.
            const CRect line(p.notes.left, p.notes.top, p.notes.right, p.notes.top + p.notes.getHeight() / 3);
            for (int y = int(line.top); y < int(line.bottom); ++y)
                for (int x = int(line.left); x < int(line.right); ++x) {
                    const CColor c = shot->getPixel(x, y);
                    // A pixel counts as light when its channels average more than 120: (130, 130,
                    // 130) sums to 390 and counts, (120, 120, 120) sums to exactly 360 and does
                    // not.
                    n += c.red + c.green + c.blue > 3 * 120 ? 1 : 0;
                }
            return n;
        };
        EXPECT_GT(lightPixels(noted), 20);
        // Zero here also shows that the keys themselves stay below the threshold even under the
        // lighter veil, so the pixels counted at rest belong to the text.
        EXPECT_EQ(lightPixels(hovered), 0);
        // Each rendered picture is owned by the caller and is given back once both have been
        // counted.
        noted->forget();
        hovered->forget();

        // Leaving the keyboard shows the notes again under the darker veil.
        CPoint away(10, 10);
        rig.frame->onMouseMoved(away, CButtonState());
        EXPECT_TRUE(notes->isTextVisible());
        EXPECT_EQ(keyboard->getVeilAlpha(), 245);
    }
}

TEST(BrowserPanelControls, VolumeKnobSetsTheMasterVolumeAndFollowsIt) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    CKnob* knob = rig.panel->getKnob(PM::kVolumeKnobTag);
    ASSERT_NE(knob, nullptr);
    EXPECT_FLOAT_EQ(knob->getDefaultValue(), rig.w.bank->getDefaultValue(PM::kVolumeParameter));
    EXPECT_EQ(knob->getViewSize(), CRect(796, 458, 822, 484));

    knob->setValue(0.3f);
    rig.panel->valueChanged(nullptr, knob);
    EXPECT_FLOAT_EQ(rig.w.bank->getParameterInfo(PM::kVolumeParameter)->value, 0.3f);
    // Exactly one message for one turn of the knob. The count is checked again at the end of the
    // test.
    ASSERT_EQ(rig.editor.sent.size(), 1u);
    EXPECT_EQ(rig.editor.sent[0].type, FromUIType::SetParameter);
    EXPECT_EQ(rig.editor.sent[0].index, PM::kVolumeParameter);
    EXPECT_FLOAT_EQ(float(rig.editor.sent[0].value), 0.3f);
    EXPECT_EQ(rig.editor.statusShown, std::vector<int32_t>{PM::kVolumeParameter});

    // The opposite direction: a change reported to the panel moves the knob and nothing else. The
    // bank keeps 0.3 and no second message is sent, so a reported change is not echoed back as a
    // new edit.
    rig.panel->parameterChanged(PM::kVolumeParameter, 0.8f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    // Any other parameter leaves the panel alone, the knob's own tag included.
    for (int32_t other : {int32_t(P::mode), int32_t(P::velocity), int32_t(P::eq_band), int32_t(PM::kVolumeKnobTag), kParameterCount - 1})
        rig.panel->parameterChanged(other, 0.1f);
    EXPECT_FLOAT_EQ(knob->getValue(), 0.8f);
    EXPECT_FLOAT_EQ(rig.w.bank->getParameterInfo(PM::kVolumeParameter)->value, 0.3f);
    EXPECT_EQ(rig.editor.sent.size(), 1u);
}

// The preferences button opens the preferences (dialog 8) on its press only, and pops out when that
// dialog closes.
TEST(BrowserPanelControls, PreferencesButtonOpensThePreferencesAndPopsOutWhenTheyClose) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    COnOffButton* preferences = rig.panel->getOnOffButton(PM::kPreferencesTag);
    ASSERT_NE(preferences, nullptr);
    EXPECT_EQ(preferences->getViewSize().getTopLeft(), CPoint(832, 4));
    struct DialogIds : IEventProcessor {
        std::vector<int32_t> ids;
        // The cast is unchecked. It holds because this listener is subscribed to ShowConfigDialog
        // alone; subscribing it to another event would make the cast invalid.
        void process(IEvent* e) override { ids.push_back(static_cast<ShowConfigDialogEvent*>(e)->dialogId); }
    } shown;
    rig.w.bus.subscribe(EventIds::ShowConfigDialog, &shown);
    // A press followed by a release. Both reach valueChanged, yet a single dialog id may be
    // recorded.
    for (float value : {1.f, 0.f}) {
        preferences->setValue(value);
        rig.panel->valueChanged(nullptr, preferences);
    }
    EXPECT_EQ(shown.ids, std::vector<int32_t>{8});
    // The loop left the button at 0, so it is pressed in again; without this the check after the
    // closing event would pass with no work done.
    preferences->setValue(1.f);
    ModalDialogClosedEvent closed(8);
    rig.w.bus.publish(&closed);
    EXPECT_EQ(preferences->getValue(), 0.f);
    // The listener is a local declared after the rig and is destroyed before it, so the bus has to
    // drop its pointer first.
    rig.w.bus.unsubscribeAll(&shown);
}

// The hidden favourites-only toggle limits the authors and tags views; the folder trees ignore it.
TEST(BrowserPanelControls, FavouritesOnlyActsInTheAuthorsAndTagsViewsOnly) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    COnOffButton* favouritesOnly = rig.panel->getOnOffButton(PM::kFavoritesOnlyTag);
    ASSERT_NE(favouritesOnly, nullptr);
    EXPECT_FALSE(favouritesOnly->isVisible());
    CHorizontalSwitch* category = rig.panel->getHorizontalSwitch(PM::kCategoryTag);
    const struct {
        float category;
        bool taken;
    } cases[] = {{0.f, false}, {1.f, false}, {0.34f, true}, {0.67f, true}};
    // The two outer positions of the switch must refuse the toggle and the two inner ones accept
    // it. Each position is tried with on and then off, so the next one starts with the filter off.
    for (const auto& c : cases) {
        category->setValue(c.category);
        rig.panel->valueChanged(nullptr, category);
        for (float value : {1.f, 0.f}) {
            favouritesOnly->setValue(value);
            rig.panel->valueChanged(nullptr, favouritesOnly);
            EXPECT_EQ(rig.panel->getMetadataFavoritesOnly(), c.taken && value > 0.f) << c.category;
        }
    }
}

// The folder context menu's "open in the file manager" on a folder that has gone says so instead.
TEST(BrowserPanelControls, OpeningAFolderThatIsGoneSaysSo) {
    BrowserPanelRig rig({"Leads/Lead.zvp2"});
    COptionMenu* menu = rig.panel->getOptionMenu(PM::kFolderContextMenuTag);
    ASSERT_NE(menu, nullptr);
    EventRecorder boxes;
    rig.w.bus.subscribe(EventIds::ShowMessageDialog, &boxes);
    // The path is set straight in the model and points to a folder that was never created, which
    // stands for one deleted behind the panel's back.
    rig.model->selectedFolderPath = (rig.w.workspace / "gone").string();
    rig.panel->valueChanged(nullptr, menu);
    // Comparing the whole list checks the wording and also that the box is shown just once.
    EXPECT_EQ(boxes.messages, std::vector<std::string>{"Error: Folder was deleted or unavailable"});
    rig.w.bus.unsubscribeAll(&boxes);
}

}  // namespace
}  // namespace zelvo::test
