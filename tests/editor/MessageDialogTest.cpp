// The message box: showing a request, the buttons of each button set and where they sit, the
// answers of buttons and keys in publishing order, close and update requests, the progress box,
// and the backdrop that keeps clicks from the editor.
#include <gtest/gtest.h>

#include <signal.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "DialogTestRig.h"
#include "editor/FileOps.h"
#include "editor/PanelLayout.h"
#include "editor/dialogs/ConfigDialog.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "editor/dialogs/TextEditDialog.h"
#include "platform/gui/Animator.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/CTextLabel.h"
#include "platform/os/UserWaits.h"
#include "support/HangBound.h"

using namespace edtest;

namespace {

struct MessageRig : DialogRig {
    MessageBoxDialog* dialog = nullptr;
    explicit MessageRig(int32_t si = 1) : DialogRig(si) {
        dialog = new MessageBoxDialog(&effect, MessageBoxDialog::kSectionId, editorRect(), frame, nullptr);
        frame->addView(dialog);
    }
    void show(ShowMessageDialogEvent& e) { effect.bus.publish(&e); }
    void showBox(int32_t buttonSet, int32_t id, const std::string& text = "Body", const std::string& title = "Title") {
        ShowMessageDialogEvent e(&text, buttonSet, id, title);
        show(e);
    }
    std::vector<int32_t> visibleTags() const {
        std::vector<int32_t> v;
        for (int32_t t = 0; t < MessageBoxDialog::kButtonCount; ++t)
            if (dialog->getButton(t) && dialog->getButton(t)->isVisible()) v.push_back(t);
        return v;
    }
};

std::string pageOpened;
bool recordPage(const std::string& url, std::string*) {
    pageOpened = url;
    return true;
}

TEST(MessageDialog, ShowRequestFillsTheBoxAndTakesTheFocus) {
    MessageRig rig;
    EXPECT_FALSE(rig.dialog->isVisible());
    rig.showBox(DialogButtons::OkSet, 4, "Something went wrong", "Workspace action error");
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->getTitleLabel()->getText(), "Workspace action error");
    EXPECT_EQ(rig.dialog->getMessageLabel()->getText(), "Something went wrong");
    EXPECT_EQ(rig.dialog->getDialogId(), 4);
    EXPECT_EQ(rig.frame->getFocusView(), rig.dialog);
    EXPECT_EQ(rig.log->joined(), "show 4 1 Something went wrong | opened 4");
    // The panel is the 908 image, centred.
    CRect p = rig.dialog->getPanel()->getViewSize();
    EXPECT_EQ(p.getWidth(), 480);
    EXPECT_EQ(p.getHeight(), 220);
    EXPECT_EQ(p.left, (912 - 480) / 2);
    EXPECT_EQ(p.top, (535 - 220) / 2);
}

TEST(MessageDialog, EachButtonSetShowsItsButtons) {
    struct Row { int32_t set; std::vector<int32_t> tags; };
    const Row rows[] = {
        {1, {0}},            // Ok
        {2, {1}},            // progress: Cancel only
        {10, {1, 2}},        // Retry, Cancel
        {20, {3, 4}},        // Yes, No
        {48, {4, 5}},        // No, Save As
        {52, {3, 4, 5}},     // Yes, No, Save As
        {64, {6}},           // Open Web Page
    };
    MessageRig rig;
    for (const Row& r : rows) {
        rig.showBox(r.set, 1);
        EXPECT_EQ(rig.visibleTags(), r.tags) << "set " << r.set;
        EXPECT_EQ(rig.dialog->getButtonMask(), r.set);
    }
}

TEST(MessageDialog, ButtonsSitOnOneRowAtTheirColumns) {
    struct Row { int32_t si; int32_t tag; CCoord x; CCoord width; };
    // W = 480, H = 220 at scale 1: y = 185, centre 208, right 400, left 16, wide right 364.
    const Row rows[] = {
        {1, 0, 208, 64}, {1, 2, 208, 64}, {1, 3, 208, 64}, {1, 1, 400, 64}, {1, 4, 400, 64}, {1, 5, 16, 64}, {1, 6, 364, 100},
        {3, 2, 416, 128}, {3, 1, 800, 128}, {3, 6, 728, 200},
    };
    for (const Row& r : rows) {
        MessageRig rig(r.si);
        CRect b = rig.dialog->getButton(r.tag)->getViewSize();
        EXPECT_EQ(b.left, r.x) << "tag " << r.tag << " scale index " << r.si;
        EXPECT_EQ(b.getWidth(), r.width) << "tag " << r.tag;
        EXPECT_EQ(b.top, 185 * rig.scale) << "tag " << r.tag;
        EXPECT_EQ(b.getHeight(), 23 * rig.scale);
    }
}

TEST(MessageDialog, EveryButtonAnswersItsResultThenTheClosedNotice) {
    struct Row { int32_t set; int32_t tag; std::string log; };
    const Row rows[] = {
        {1, 0, "close 0 9 | closed 9"},  {10, 1, "close 1 9 | closed 9"}, {10, 2, "close 5 9 | closed 9"},
        {20, 3, "close 2 9 | closed 9"}, {20, 4, "close 3 9 | closed 9"}, {48, 5, "close 4 9 | closed 9"},
        {64, 6, "close 6 9 | closed 9"},
    };
    MessageBoxDialog::setPageOpener(&recordPage);
    for (const Row& r : rows) {
        MessageRig rig;
        pageOpened.clear();
        rig.showBox(r.set, 9);
        rig.log->lines.clear();
        rig.clickView(rig.dialog->getButton(r.tag));  // press and release: one answer only
        EXPECT_EQ(rig.log->joined(), r.log) << "tag " << r.tag;
        EXPECT_FALSE(rig.dialog->isVisible());
        EXPECT_EQ(rig.dialog->getDialogId(), 0);
        EXPECT_EQ(pageOpened, r.tag == 6 ? MessageBoxDialog::kHomePage : "") << "tag " << r.tag;
    }
    MessageBoxDialog::setPageOpener(nullptr);
}

// The web page button's page cannot be handed on (no opener, or none can be started): once the box has
// closed, another says so, with the cause.
TEST(MessageDialog, AWebPageThatCannotBeOpenedIsSaidWithItsCause) {
    MessageBoxDialog::setPageOpener([](const std::string&, std::string* cause) {
        *cause = "cannot start xdg-open: No such file or directory";
        return false;
    });
    MessageRig rig;
    rig.showBox(64, 9);
    rig.clickView(rig.dialog->getButton(6));
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->getMessage(), "The page cannot be opened: cannot start xdg-open: No such file or directory.");
    EXPECT_EQ(rig.dialog->getButtonMask(), 1) << "an Ok box";
    MessageBoxDialog::setPageOpener(nullptr);
}

TEST(MessageDialog, AnswerCarriesOwnerAndRequestValue) {
    MessageRig rig;
    int owner = 0;
    struct Catch : IEventProcessor {
        void* owner = nullptr;
        int32_t value = 0;
        void process(IEvent* e) override {
            auto* r = static_cast<MessageDialogCloseResultEvent*>(e);
            owner = r->getOwner();
            value = r->resultValue;
        }
    } c;
    rig.effect.bus.subscribe(EventIds::MessageDialogCloseResult, &c);
    std::string text = "Save changes?";
    ShowMessageDialogEvent e(&text, 52, 3, "", &owner);
    e.setResult(17);
    rig.show(e);
    rig.clickView(rig.dialog->getButton(5));
    EXPECT_EQ(c.owner, &owner);
    EXPECT_EQ(c.value, 17);
    rig.effect.bus.unsubscribeAll(&c);
}

TEST(MessageDialog, KeysAnswerWhileShown) {
    MessageRig rig;
    EXPECT_EQ(rig.key(VKEY_RETURN), -1);  // hidden: not for the dialog
    EXPECT_TRUE(rig.log->lines.empty());

    rig.showBox(DialogButtons::OkSet, 2);
    EXPECT_EQ(rig.key(0, 'x'), -1);
    EXPECT_TRUE(rig.dialog->isVisible());
    rig.log->lines.clear();
    EXPECT_EQ(rig.key(VKEY_RETURN), 1);
    EXPECT_EQ(rig.log->joined(), "close 2 2 | closed 2");

    rig.showBox(DialogButtons::OkSet, 2);
    rig.log->lines.clear();
    EXPECT_EQ(rig.key(VKEY_ESCAPE), 1);
    EXPECT_EQ(rig.log->joined(), "close 3 2 | closed 2");

    // Without the accept flag Return is only swallowed.
    rig.showBox(DialogButtons::OkSet, 2);
    rig.dialog->setAcceptFlag(false);
    rig.log->lines.clear();
    EXPECT_EQ(rig.key(VKEY_RETURN), 1);
    EXPECT_TRUE(rig.log->lines.empty());
    EXPECT_TRUE(rig.dialog->isVisible());
}

TEST(MessageDialog, CloseUpdateAndReplaceRequests) {
    MessageRig rig;
    rig.showBox(DialogButtons::OkSet, 5, "first");
    MessageDialogUpdateTextEvent text("second");
    rig.effect.bus.publish(&text);
    EXPECT_EQ(rig.dialog->getMessageLabel()->getText(), "second");
    UpdateDialogButtonsEvent buttons(DialogButtons::Cancel);
    rig.effect.bus.publish(&buttons);
    EXPECT_EQ(rig.visibleTags(), std::vector<int32_t>{1});

    // A second request replaces the first without answering it.
    rig.log->lines.clear();
    rig.showBox(DialogButtons::YesNoSet, 6, "third");
    EXPECT_EQ(rig.log->joined(), "show 6 20 third | opened 6");
    EXPECT_EQ(rig.dialog->getDialogId(), 6);

    rig.log->lines.clear();
    CloseMessageDialogEvent close;
    rig.effect.bus.publish(&close);
    EXPECT_EQ(rig.log->joined(), "closed 6");
    EXPECT_FALSE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->getDialogId(), 0);
    EXPECT_NE(rig.frame->getFocusView(), rig.dialog);
}

TEST(MessageDialog, ProgressBoxAnimatesShowsItsProgressAndCancels) {
    MessageRig rig;
    std::string text = "Rescanning workspace...";
    ShowProgressDialogEvent e(&text, DialogButtons::ProgressSet, 11, "Rescan");
    e.setAnimation("progress", nullptr, nullptr);
    size_t before = Animator::instance().running();
    rig.show(e);
    EXPECT_EQ(Animator::instance().running(), before + 1);
    EXPECT_EQ(rig.visibleTags(), std::vector<int32_t>{1});
    MessageDialogUpdateTextEvent step("Rescanning workspace... 120 presets");
    rig.effect.bus.publish(&step);
    EXPECT_EQ(rig.dialog->getMessageLabel()->getText(), "Rescanning workspace... 120 presets");
    rig.png("message_dialog_progress.png");
    rig.log->lines.clear();
    rig.clickView(rig.dialog->getButton(1));
    EXPECT_EQ(rig.log->joined(), "close 1 11 | closed 11");
    EXPECT_EQ(Animator::instance().running(), before);
}

// The browser's refresh asks for the progress box to close at the next idle. By then a report may
// have taken its place, or none was shown and the open box is an answer the user has not read: those
// must stay until answered.
TEST(MessageDialog, ACloseCarriedToTheNextIdleClosesOnlyTheProgressBoxOpenWhenItWasAsked) {
    enum class Open { Progress, Report };
    struct Case {
        const char* what;
        Open openWhenAsked;
        bool reportShownBeforeTheIdle;
        bool closes;
    };
    const Case cases[] = {
        {"progress box, nothing shown since", Open::Progress, false, true},
        {"progress box, then a report", Open::Progress, true, false},
        {"a report open when asked", Open::Report, false, false},
        {"a report, then another report", Open::Report, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MessageRig rig;
        std::string text = "Reindexing ...";
        if (c.openWhenAsked == Open::Progress) {
            ShowProgressDialogEvent e(&text, DialogButtons::ProgressSet, 21, "Reindexing workspace");
            rig.show(e);
        } else {
            rig.showBox(DialogButtons::OkSet, 0, "Failed import preset Bad into selected directory");
        }
        CloseAsyncMessageDialogEvent asked;
        rig.effect.bus.publish(&asked);
        if (c.reportShownBeforeTheIdle) rig.showBox(DialogButtons::OkSet, 0, "Imported, but not in the library index yet");
        CloseMessageDialogEvent atIdle(true);
        rig.effect.bus.publish(&atIdle);
        EXPECT_EQ(rig.dialog->isVisible(), !c.closes);
        // A direct close request still closes whatever is open.
        CloseMessageDialogEvent direct;
        rig.effect.bus.publish(&direct);
        EXPECT_FALSE(rig.dialog->isVisible());
    }
}

TEST(MessageDialog, BackdropKeepsClicksFromTheEditor) {
    MessageRig rig;
    Recorder rec;
    auto* below = new CKickButton(CRect(5, 5, 60, 40), &rec, 1, 35, nullptr);
    rig.frame->removeView(rig.dialog, false);
    rig.frame->addView(below);
    rig.frame->addView(rig.dialog);
    rig.click(CPoint(20, 20));
    EXPECT_EQ(rec.count("change"), 2) << "hidden dialog: the click reaches the control";
    rig.showBox(DialogButtons::OkSet, 1);
    rig.click(CPoint(20, 20));
    EXPECT_EQ(rec.count("change"), 2) << "shown dialog: the backdrop takes the click";
    EXPECT_TRUE(rig.dialog->isVisible());
}

// A wheel notch on the shown box's backdrop must not turn a knob of the editor under it either.
TEST(MessageDialog, BackdropKeepsTheWheelFromTheEditor) {
    MessageRig rig;
    auto* knob = new CKnob(CRect(5, 5, 60, 60), nullptr, 1);
    knob->setValue(0.5f);
    rig.frame->removeView(rig.dialog, false);
    rig.frame->addView(knob);
    rig.frame->addView(rig.dialog);
    rig.frame->onWheel(CPoint(30, 30), 1.f, CButtonState());
    const float turned = knob->getValue();
    EXPECT_NE(turned, 0.5f) << "hidden dialog: the wheel reaches the knob";
    rig.showBox(DialogButtons::OkSet, 1);
    rig.frame->onWheel(CPoint(30, 30), 1.f, CButtonState());
    EXPECT_EQ(knob->getValue(), turned) << "shown dialog: the backdrop takes the wheel";
}

TEST(MessageDialog, RendersTheBoxOverTheEditor) {
    MessageRig rig(2);
    rig.showBox(DialogButtons::RetryCancelSet, 1, "Workspace is locked by another Zelvo. Please try later.", "Workspace action error");
    rig.png("message_dialog_retry_cancel.png");
    // Backdrop over the editor's colour, panel fill inside.
    CColor outside = pixelAt(rig.frame, 5, 5);
    EXPECT_LT(outside.green, 120);
    EXPECT_GT(outside.green, 40);
    rig.showBox(52, 1, "The preset was changed. Save it?", "Save changes");
    rig.png("message_dialog_yes_no_save.png");
}

// A text longer than the panel is wide breaks into lines inside the message area: its first and
// last words both show, and nothing is drawn beyond the area's sides.
TEST(MessageDialog, LongTextsWrapToTheBoxWidth) {
    MessageRig rig;
    const std::string text =
        "Invalid scl file: the line after the description must hold the number of notes, and every following line one pitch in "
        "cents or as a ratio. END";
    rig.showBox(DialogButtons::OkSet, 1, text, "Error");
    CBitmap* shot = rig.frame->renderToBitmap();
    const CRect label = rig.dialog->getMessageLabel()->getViewSize();
    const CPoint at = rig.dialog->getPanel()->getViewSize().getTopLeft();
    // Rows of the message area that hold ink (the text is light on the dark panel).
    int inkRows = 0, inkOutside = 0;
    for (int y = int(at.y + label.top); y < int(at.y + label.bottom); ++y) {
        bool ink = false;
        for (int x = int(at.x + label.left); x < int(at.x + label.right); ++x) ink |= shot->getPixel(x, y).green > 150;
        inkRows += ink;
        for (int x : {int(at.x + label.left) - 3, int(at.x + label.right) + 2}) inkOutside += shot->getPixel(x, y).green > 150;
    }
    shot->forget();
    // One line of 12-pixel text inks at most 14 rows; this text takes two lines.
    EXPECT_GT(inkRows, 20) << "the text stays on one line";
    EXPECT_EQ(inkOutside, 0);
    rig.png("message_dialog_long_text.png");
}

// A report of several items (an import's left-out files) puts each on a line of its own, up to the
// longest an import's report gets.
TEST(MessageDialog, LinesOfAReportStartLinesOfTheirOwn) {
    MessageRig rig;
    // Bands of rows that hold ink in the message area, one per line of text.
    const auto lines = [&](const std::string& text) {
        rig.showBox(DialogButtons::OkSet, 1, text, "Workspace action error");
        CBitmap* shot = rig.frame->renderToBitmap();
        const CRect label = rig.dialog->getMessageLabel()->getViewSize();
        const CPoint at = rig.dialog->getPanel()->getViewSize().getTopLeft();
        int bands = 0;
        bool inBand = false;
        for (int y = int(at.y + label.top); y < int(at.y + label.bottom); ++y) {
            bool ink = false;
            for (int x = int(at.x + label.left); x < int(at.x + label.right); ++x) ink |= shot->getPixel(x, y).green > 150;
            bands += ink && !inBand;
            inBand = ink;
        }
        shot->forget();
        return bands;
    };
    EXPECT_EQ(lines("Failed import preset Sub/Broken into selected directory\nFailed import preset Pad into selected "
                    "directory\nWorkspace index file error (8). Please rescan workspace."),
              3);
    rig.png("message_dialog_report_lines.png");
    // Three names, how many more, and the index's failure with the first three files it missed: the
    // names keep their lines, the last sentence wraps (three lines), nothing runs on.
    EXPECT_EQ(lines("Failed import preset Sub/Deep/Warm Strings into selected directory\nFailed import preset Bass into "
                    "selected directory\nFailed import preset Keys into selected directory\nand 12 more\nWorkspace index "
                    "file error (8). Please rescan workspace.\nImported, but not in the library index yet: Warm "
                    "Strings.zvp2, Lead (1).zvp2, Pluck.zvp2, and 3 more. The files stay in the workspace folder; a "
                    "rescan adds them."),
              8);
    rig.png("message_dialog_report_longest.png");
}

// DELETE's box of two thousand presets no trash took, at each scale: the text is laid out a few times
// to find how many lines of the list fit (halving), not once for every line it could keep, which held
// the editor's thread for seconds. The box still names the first presets and keeps the last sentence.
TEST(MessageDialog, TheBoxOfThousandsOfNamesIsLaidOutAFewTimes) {
    std::string text = "Failed to delete 2000 presets: ";
    for (int i = 0; i < 2000; ++i) text += std::string(i ? ", '" : "'") + "Preset number " + std::to_string(i) + " of the bank'";
    text += "\nCannot move to the trash: Read-only file system\nThey were not deleted.";
    // However the text wraps it has fewer lines than characters: halving over them takes at most
    // log2 of that many layouts, besides the one of the whole text.
    const uint64_t bound = uint64_t(std::ceil(std::log2(double(text.size())))) + 1;
    for (int32_t scale : {1, 2, 3}) {
        MessageRig rig(scale);
        rig.showBox(DialogButtons::RetryCancelSet, 1, text, "Workspace action error");
        const uint64_t before = CTextLabel::wrapLayouts();
        CBitmap* shot = rig.frame->renderToBitmap();
        const uint64_t layouts = CTextLabel::wrapLayouts() - before;
        EXPECT_GE(layouts, 2u) << "scale " << scale << ": the text was not cut";
        EXPECT_LE(layouts, bound) << "scale " << scale;
        // Ink at the top of the message (the list's first line) and in its last rows (the last sentence).
        const CRect label = rig.dialog->getMessageLabel()->getViewSize();
        const CPoint at = rig.dialog->getPanel()->getViewSize().getTopLeft();
        std::vector<bool> ink(size_t(label.getHeight()), false);
        for (int y = 0; y < int(label.getHeight()); ++y)
            for (int x = int(at.x + label.left); x < int(at.x + label.right); ++x)
                ink[size_t(y)] = ink[size_t(y)] || shot->getPixel(x, int(at.y + label.top) + y).green > 150;
        shot->forget();
        const size_t third = ink.size() / 3;
        EXPECT_NE(std::find(ink.begin(), ink.begin() + third, true), ink.begin() + third) << "scale " << scale << ": no list";
        EXPECT_NE(std::find(ink.end() - third, ink.end(), true), ink.end()) << "scale " << scale << ": no last sentence";
        if (scale == 3) rig.png("message_dialog_thousands_of_names.png");
    }
}

}  // namespace

namespace {

// The layout factory places each dialog over the whole editor: 2048 x 1070 at scale 2 with the
// performance panel, 1368 x 802 at scale 1.5 without it; the panel stays centred.
TEST(MessageDialog, LayoutFactoryCoversTheWholeEditor) {
    struct Row { int32_t si; bool perf; CRect rect; };
    const Row rows[] = {{3, true, CRect(0, 0, 2048, 1070)}, {2, false, CRect(0, 0, 1368, 802)}};
    for (const Row& r : rows) {
        DialogRig rig(r.si);
        // The editor images are rounded to whole pixels (802.5 -> 803 at scale 1.5).
        rig.effect.giveBitmap(1, new CBitmap(int(912 * rig.scale + 0.5), int(535 * rig.scale + 0.5)));
        rig.effect.giveBitmap(28, new CBitmap(int(1024 * rig.scale + 0.5), int(535 * rig.scale + 0.5)));
        Section* table[PanelLayout::kSectionCount] = {};
        struct Id { int32_t id; PanelLayout::SectionMaker maker; };
        for (const Id& d : {Id{35, &TextEditDialog::create}, Id{36, &MessageBoxDialog::create}, Id{38, &ConfigDialog::create}}) {
            Section* s = PanelLayout::create(d.id, table, &rig.effect, rig.frame, rig.scale, r.perf, d.maker);
            ASSERT_NE(s, nullptr);
            EXPECT_EQ(table[d.id], s);
            EXPECT_EQ(s->getSectionId(), d.id);
            EXPECT_EQ(s->getViewSize(), r.rect) << "section " << d.id << " scale index " << r.si;
            EXPECT_EQ(s->getParentView(), rig.frame);
            CViewContainer* panel = d.id == 38 ? static_cast<ConfigDialog*>(s)->getPanel() : static_cast<MessageBoxDialog*>(s)->getPanel();
            const CRect& p = panel->getViewSize();
            EXPECT_NEAR(p.left + p.getWidth() / 2, r.rect.getWidth() / 2, 1) << "section " << d.id;
            EXPECT_NEAR(p.top + p.getHeight() / 2, r.rect.getHeight() / 2, 1) << "section " << d.id;
        }
    }
}

}  // namespace

// Without zenity, file choosers and questions cannot be shown by the desktop: the editor's own box
// says so (the question answers No, never silently), and a chooser returns nothing.
TEST(MessageBoxDialog, SaysSoWhenTheDesktopDialogProgramIsMissing) {
    MessageRig rig;
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", testing::TempDir().c_str(), 1);   // no zenity there
    const bool yes = FileOps::showMessageBox(FileOps::MessageKind::YesNoQuestion, "Warning!", "Delete it?", rig.frame);
    EXPECT_FALSE(yes);
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_EQ(rig.dialog->getButtonMask(), 1) << "an Ok box";
    EXPECT_EQ(rig.dialog->getMessage().rfind("Delete it?", 0), 0u) << rig.dialog->getMessage();
    EXPECT_NE(rig.dialog->getMessage().find("zenity"), std::string::npos);
    rig.dialog->close(0);

    EXPECT_FALSE(FileOps::desktopDialogsAvailable(rig.frame));
    EXPECT_TRUE(rig.dialog->isVisible());
    EXPECT_NE(rig.dialog->getMessage().find("zenity, which is not installed"), std::string::npos);
    rig.dialog->close(0);

    // A warning shows its own text.
    FileOps::showMessageBox(FileOps::MessageKind::Warning, "Warning!", "Failed to copy file.", rig.frame);
    EXPECT_EQ(rig.dialog->getMessage(), "Failed to copy file.");
    setenv("PATH", path.c_str(), 1);
}

// A question box the desktop shows, ended by the user's stop while it is up (the host ends every wait,
// and the stop's signal may reach zenity as well, as Ctrl-C reaches the whole process group): it was
// shown, so it answers No and nothing is printed as if it could not be shown. (A signal that reaches
// zenity alone is no stop of ours: said as the box's failure, RefusedStartWindow.)
TEST(MessageBoxDialog, AQuestionBoxEndedByAStopIsNoBoxThatCouldNotBeShown) {
    namespace fs = std::filesystem;
    const fs::path bin = fs::path(testing::TempDir()) / "zenity-held", pidFile = bin / "pid";
    fs::create_directories(bin);
    std::ofstream(bin / "zenity") << "#!/bin/sh\necho $$ > '" << pidFile.string() << ".part'\nmv '" << pidFile.string() << ".part' '"
                                  << pidFile.string() << "'\nexec sleep 100000\n";
    fs::permissions(bin / "zenity", fs::perms::owner_all);
    const std::string path = getenv("PATH") ? getenv("PATH") : "";
    setenv("PATH", (bin.string() + ":" + path).c_str(), 1);
    struct Stop {
        const char* what;
        std::function<void(pid_t)> stop;
    } const stops[] = {
        {"every wait ended", [](pid_t) { os::endUserWaits(); }},
        {"the stop's signal at zenity too", [](pid_t box) {
             os::endUserWaits();
             ::kill(box, SIGINT);
         }},
    };
    MessageRig rig;
    for (const Stop& s : stops) {
        SCOPED_TRACE(s.what);
        fs::remove(pidFile);
        std::thread user([&] {
            for (int i = 0; i < zelvo::test::kHangSeconds * 100 && !fs::exists(pidFile); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
            std::ifstream in(pidFile);
            pid_t box = 0;
            in >> box;
            if (box > 0) s.stop(box);
        });
        testing::internal::CaptureStderr();
        const bool yes = FileOps::showMessageBox(FileOps::MessageKind::YesNoQuestion, "Warning!", "Delete it?", rig.frame);
        const std::string printed = testing::internal::GetCapturedStderr();
        user.join();
        os::resumeUserWaits();
        EXPECT_FALSE(yes);
        EXPECT_EQ(printed, "");
        EXPECT_FALSE(rig.dialog->isVisible()) << rig.dialog->getMessage();
    }
    setenv("PATH", path.c_str(), 1);
}
