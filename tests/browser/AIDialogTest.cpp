// The AI generator dialog over the browser panel's rig: its layout, how it opens, the account status it
// shows, its catalogue menus, the AI parameters file, and a submission that reaches a TLS server on the
// loopback address through the panel and the instance's AI client.
#include <atomic>
#include <chrono>
#include <functional>
#include <cstring>
#include <mutex>
#include <nlohmann/json.hpp>
#include <ctime>
#include <filesystem>
#include <thread>

#include "BrowserPanelRig.h"
#include "browser/NNCreatePresetDialog.h"
#include "browser/OnlinePresetStoreLink.h"
#include "browser/PresetManagerOnline.h"
#include "core/AIEvents.h"
#include "core/AITokenInfo.h"
#include "editor/dialogs/MessageBoxDialog.h"
#include "kit/HttpTestServer.h"
#include "library/NNPresetDataHolder.h"
#include "online/AI.h"
#include "online/CredentialStore.h"
#include "online/InMemoryCredentialBackend.h"
#include "online/OnlineTestUtil.h"
#include "online/TestSigner.h"
#include "platform/gui/Animator.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CKnob.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextButton.h"
#include "platform/gui/CTextEdit.h"
#include "support/HangBound.h"
#include "platform/gui/CVSTGUITimer.h"
#include "support/TestProcess.h"
#include "support/TlsTestAuthority.h"

namespace zelvo::test {
namespace {

using namespace std::chrono_literals;
using testsupport::HttpTestReply;
using testsupport::HttpTestRequest;
using testsupport::HttpTestServer;

// U+2009 takes three bytes in UTF-8, so code that cuts a label by bytes can end inside this
// character. The submission test below counts on that.
const std::string kThin = "\u2009";

// Tests act on the dialog in two ways: by publishing events on the rig's bus, as show() and
// status() do, and by calling valueChanged() directly, as press() and type() do. What the dialog
// sends out is read back from the recorder, and what it shows is read from its labels and fields.
struct DialogRig {
    // The credential backend is replaced before the dialog is built, so IDs that a test stores
    // stay in memory and each rig starts with none. The view is 1024 by 535 times the factor of
    // the scale, cut to whole pixels.
    explicit DialogRig(int32_t guiScale = 1) : rig({"Lead/One.zpreset"}, guiScale) {
        setCredentialBackend(std::make_unique<InMemoryCredentialBackend>());
        const float s = BitmapIds::scaleFactor(guiScale);
        dialog = new NNCreatePresetDialog(rig.effect, CRect(0, 0, int(1024 * s), int(535 * s)), rig.frame, nullptr);
        rig.frame->addView(dialog);
        for (int32_t id : {EventIds::ModalDialogOpened, EventIds::ModalDialogClosed, EventIds::GetAISubscriptionInfo,
                           EventIds::StartAIRequest, EventIds::UpdateFolderPendingAnimation})
            rig.w.bus.subscribe(id, &recorder);
    }
    // The recorder is declared after the rig and so is destroyed before it. Unsubscribing here
    // keeps the bus from holding a pointer to a dead recorder while the rig is taken down.
    ~DialogRig() {
        rig.w.bus.unsubscribeAll(&recorder);
        setCredentialBackend(nullptr);
    }
    // Writes past the dialog, straight to the credential store. It has to come before show(),
    // because the dialog chooses its tab and whether to ask for the status by the ID it finds when
    // it opens.
    void storeId(const std::string& id) {
        int32_t kind = 0;
        saveStoredAIAccountId(id, kind);
    }
    void show(const AIParams& params = AIParams()) {
        ShowNNGeneratePresetDialogEvent e(params, "", "");
        rig.w.bus.publish(&e);
    }
    // Plays the part of the answer to a status request, with code as its HTTP status. The event
    // points at the local code and copy, so this relies on publish() delivering before it returns;
    // the tests also read the labels right afterwards. With save set, the dialog stores the ID
    // that was typed.
    void status(int32_t code, const AITokenInfo& info, bool save = false) {
        AITokenInfo copy = info;
        GetAISubscriptionInfoResponse e(&code, &copy, save);
        rig.w.bus.publish(&e);
    }
    // Finds the control by trying each typed getter in turn, then reports the change to the dialog
    // itself. No mouse event is involved, so a disabled button is pressed all the same. For a menu
    // the value is the index of the entry: 1.f picks the second. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void press(int32_t tag, float value = 1.f) {
        CControl* c = dialog->getTextButton(tag);
        if (!c) c = dialog->getKickButton(tag);
        if (!c) c = dialog->getOptionMenu(tag);
        if (!c) c = dialog->getTextField(tag);
        if (!c) c = dialog->getKnob(tag);
        ASSERT_NE(c, nullptr) << "tag " << tag;
        c->setValue(value);
        dialog->valueChanged(nullptr, c);
    }
    // Opens with a stored ID whose account is active with presets left today.
    void openActive(const std::string& id) {
        // The order matters: the ID must be stored before the dialog opens, and the status must
        // come after it, since opening leaves Submit disabled until an answer arrives.
        storeId(id);
        show();
        AITokenInfo info;
        info.status = "active";
        // Must be above zero: an active account with nothing left today keeps Submit disabled.
        info.presets_left_today = 4;
        status(200, info);
    }
    std::string field(int32_t tag) { return dialog->getTextField(tag)->getText(); }
    // The dialog may rewrite the field while it handles the change, for example by trimming
    // blanks, so tests read the result back with field() instead of assuming the text they typed.
    void type(int32_t tag, const std::string& text) {
        dialog->getTextField(tag)->setText(text);
        dialog->valueChanged(nullptr, dialog->getTextField(tag));
    }
    std::vector<std::string> titles(int32_t tag) {
        std::vector<std::string> out;
        COptionMenu* m = dialog->getOptionMenu(tag);
        for (int32_t i = 0; i < m->getNbEntries(); ++i) out.push_back(m->getEntry(i)->getTitle());
        return out;
    }
    // An empty string stands for a menu without a current entry, so that a comparison fails
    // instead of a null pointer being read.
    std::string current(int32_t tag) {
        CMenuItem* item = dialog->getOptionMenu(tag)->getCurrent();
        return item ? item->getTitle() : std::string();
    }
    // A button counts as enabled when it accepts the mouse; the dialog shows its state through
    // that flag.
    bool submitEnabled() { return dialog->getTextButton(NNCreatePresetDialog::kSubmit)->getMouseEnabled(); }
    bool validateEnabled() { return dialog->getTextButton(NNCreatePresetDialog::kValidate)->getMouseEnabled(); }

    BrowserPanelRig rig;
    NNCreatePresetDialog* dialog = nullptr;  // owned by the frame
    // Keeps the type of each event received, in order, and for some types a copy of what the event
    // carried. Copies are needed because the events are gone by the time a test looks.
    struct Recorder : IEventProcessor {
        std::vector<int32_t> ids;
        std::vector<int32_t> dialogIds;
        std::vector<bool> reportFailures;
        std::vector<AIParams> requests;
        std::vector<std::string> pendingFolders;
        void process(IEvent* e) override {
            ids.push_back(e->getType());
            if (e->getType() == EventIds::ModalDialogOpened) dialogIds.push_back(static_cast<ModalDialogOpenedEvent*>(e)->dialogId);
            if (e->getType() == EventIds::GetAISubscriptionInfo)
                reportFailures.push_back(static_cast<GetAISubscriptionInfoEvent*>(e)->reportFailures);
            if (e->getType() == EventIds::StartAIRequest) requests.push_back(*static_cast<StartAIRequestEvent*>(e)->getParam());
            if (e->getType() == EventIds::UpdateFolderPendingAnimation)
                pendingFolders.push_back(static_cast<UpdateFolderPendingAnimationEvent*>(e)->folderKey);
        }
        // Counts only the types that the DialogRig constructor subscribed to; for any other type
        // the answer is 0, whatever was published.
        int count(int32_t id) const { return int(std::count(ids.begin(), ids.end(), id)); }
    } recorder;
};

// The dialog lies over the browser and the editor: a click or a wheel notch on its backdrop reaches
// nothing under it while it is shown, and everything once it is hidden.
TEST(AIDialog, ItsBackdropKeepsClicksAndTheWheelFromWhatLiesUnder) {
    DialogRig r;
    struct Counter : IControlListener {
        int changes = 0;
        void valueChanged(CControl*) override { ++changes; }
    } counter;
    // The knob covers 2 to 40 in both directions, so the point (20, 20) used below lies on it and
    // also on the dialog's backdrop.
    auto* knob = new CKnob(CRect(2, 2, 40, 40), &counter, 1);
    knob->setValue(0.5f);
    // Taking the dialog out and adding it again after the knob puts it on top, where it has to be
    // to cover the knob. The false argument matters because the same dialog object is used again
    // two lines later.
    r.rig.frame->removeView(r.dialog, false);
    r.rig.frame->addView(knob);
    r.rig.frame->addView(r.dialog);
    // One click and one wheel notch at the same spot. The point is set afresh before the release,
    // so the release lands there even if handling the press changed it.
    auto poke = [&] {
        CPoint at(20, 20);
        r.rig.frame->onMouseDown(at, CButtonState(kLButton));
        at = CPoint(20, 20);
        r.rig.frame->onMouseUp(at, CButtonState(kLButton));
        r.rig.frame->onWheel(CPoint(20, 20), 1.f, CButtonState());
    };
    poke();
    // Without this check the later one would prove nothing: a knob that never reacts would also
    // leave the counter unchanged.
    ASSERT_GT(counter.changes, 0) << "hidden dialog: the knob under it takes the click and the wheel";
    const int before = counter.changes;
    // The value is compared as well as the counter, which would miss a change made without telling
    // the listener.
    const float value = knob->getValue();
    r.show();
    ASSERT_TRUE(r.dialog->isVisible());
    poke();
    EXPECT_EQ(counter.changes, before) << "shown dialog: its backdrop takes them";
    EXPECT_EQ(knob->getValue(), value);
}

TEST(AIDialog, BuiltHiddenWithTheMainTabInFrontAtEveryScale) {
    // The panel is 480 by 408 at the first scale and grows by 1.5 and 2 at the next two: 480 * 1.5
    // = 720 and 408 * 1.5 = 612.
    struct Case { int32_t scale; CCoord width, height; };
    for (const Case c : {Case{1, 480, 408}, Case{2, 720, 612}, Case{3, 960, 816}}) {
        DialogRig r(c.scale);
        SCOPED_TRACE(c.scale);
        EXPECT_FALSE(r.dialog->isVisible());
        const CRect panel = r.dialog->getPanel()->getViewSize();
        EXPECT_EQ(panel.getWidth(), c.width);
        EXPECT_EQ(panel.getHeight(), c.height);
        const CRect all = r.dialog->getViewSize();
        // The panel is centred with whole-number halves. In a view of 1024 by 535, left is 512 -
        // 240 = 272 and top is 267 - 204 = 63, the half pixel of the odd height being dropped.
        EXPECT_EQ(panel.left, int(all.getWidth()) / 2 - c.width / 2);
        EXPECT_EQ(panel.top, int(all.getHeight()) / 2 - c.height / 2);
        EXPECT_TRUE(r.dialog->getMainContainer()->isVisible());
        EXPECT_FALSE(r.dialog->getConfigContainer()->isVisible());
        CTextButton* mainTab = r.dialog->getTextButton(NNCreatePresetDialog::kMainTab);
        EXPECT_EQ(mainTab->getValue(), 1.f);
        // The tab in front does not take the mouse, so it cannot be clicked off and leave no tab
        // selected.
        EXPECT_FALSE(mainTab->getMouseEnabled());
        EXPECT_EQ(r.dialog->getTextButton(NNCreatePresetDialog::kSubmit)->getText(),
                  "S" + kThin + "U" + kThin + "B" + kThin + "M" + kThin + "I" + kThin + "T");
        // Ten characters are just enough for the largest 32-bit seed, 4294967295. The count field,
        // in contrast, lets numbers above the limit of 128 be typed; they are clamped when the
        // request is submitted.
        EXPECT_EQ(r.dialog->getTextField(NNCreatePresetDialog::kSeedField)->getMaxLength(), 10);
        EXPECT_EQ(r.dialog->getTextField(NNCreatePresetDialog::kPresetCount)->getMaxLength(), 4);
        EXPECT_EQ(r.dialog->getTextField(NNCreatePresetDialog::kWeightField)->getMaxLength(), 3);
        EXPECT_EQ(r.dialog->getTextField(NNCreatePresetDialog::kIdField)->getMaxLength(), 32);
    }
}

TEST(AIDialog, ShowingWithoutAnIdLandsOnConfigAndAsksNothing) {
    DialogRig r;
    r.show();
    EXPECT_TRUE(r.dialog->isVisible());
    // Comparing the whole list also shows that the dialog announced its opening exactly once.
    EXPECT_EQ(r.recorder.dialogIds, std::vector<int32_t>{9});
    // With no ID there is no account to ask about, so the dialog sends no status request and leads
    // the user to the Config tab instead.
    EXPECT_EQ(r.recorder.count(EventIds::GetAISubscriptionInfo), 0);
    EXPECT_TRUE(r.dialog->getConfigContainer()->isVisible());
    EXPECT_FALSE(r.dialog->getMainContainer()->isVisible());
    EXPECT_EQ(r.dialog->getDescriptionLabel()->getText(), "Switch to 'Config' tab to activate TS AI.");
    EXPECT_EQ(r.dialog->getMessageLabel()->getText(), "Copy ID from online account page to activate TS AI.");
    EXPECT_FALSE(r.submitEnabled());
    EXPECT_FALSE(r.validateEnabled());
}

TEST(AIDialog, ShowingWithAStoredIdMasksItAndAsksForTheStatus) {
    DialogRig r;
    r.storeId("ABCDEFGHIJKLMNOP");
    AIParams p;
    p.presetCount = 12;
    // The four parts are the bytes of one number, seed0 being the highest: 1 * 16777216 + 2 *
    // 65536 + 3 * 256 + 4 = 16909060, which is the text expected in the seed field.
    p.seed0 = 1, p.seed1 = 2, p.seed2 = 3, p.seed3 = 4;
    // The fraction is dropped, not rounded: 75.9 shows as 75 in the field and as 0.75 on the knob.
    p.weight = 75.9;
    r.show(p);
    EXPECT_EQ(r.field(NNCreatePresetDialog::kIdField), maskAccountId("ABCDEFGHIJKLMNOP"));
    // The comparison above would also hold if maskAccountId() returned the ID unchanged; the
    // asterisk shows that something is really hidden.
    EXPECT_NE(r.field(NNCreatePresetDialog::kIdField).find('*'), std::string::npos);
    // The request sent on opening asks for failures to be reported. The one sent by the Validate
    // button carries false, as the validation test below checks.
    EXPECT_EQ(r.recorder.reportFailures, std::vector<bool>{true});
    EXPECT_TRUE(r.dialog->getMainContainer()->isVisible());
    EXPECT_EQ(r.dialog->getMessageLabel()->getText(), "Updating...");
    EXPECT_EQ(r.field(NNCreatePresetDialog::kSeedField), "16909060");
    EXPECT_EQ(r.field(NNCreatePresetDialog::kPresetCount), "12");
    EXPECT_EQ(r.field(NNCreatePresetDialog::kWeightField), "75");
    EXPECT_FLOAT_EQ(r.dialog->getKnob(NNCreatePresetDialog::kWeightKnob)->getValue(), 0.75f);
    // A stored ID is not enough to submit: the account's status is still unknown at this point.
    EXPECT_FALSE(r.submitEnabled());
    // It draws: the picture is kept for a look by eye.
    EXPECT_TRUE(r.rig.frame->renderToPng(zelvo::test::screenshotPath("ai_dialog_main.png").string()));
    r.press(NNCreatePresetDialog::kConfigTab);
    EXPECT_TRUE(r.rig.frame->renderToPng(zelvo::test::screenshotPath("ai_dialog_config.png").string()));
}

TEST(AIDialog, MenusComeFromTheCatalogueAndCascade) {
    DialogRig r;
    r.show();
    // All expectations are worked out from the dialog's own catalogue, so the test does not depend
    // on particular names and survives a change of the catalogue's content.
    const AIModelCatalogue& cat = r.dialog->getCatalogue();
    const auto nets = cat.catalogueNetNames();
    ASSERT_FALSE(nets.empty());
    EXPECT_EQ(r.titles(NNCreatePresetDialog::kNetMenu), nets);
    // Each level is looked up with the current entries of the menus above it, so the names must be
    // read from the top menu downwards.
    const std::string net = r.current(NNCreatePresetDialog::kNetMenu);
    const auto models = cat.catalogueModelNames(net);
    ASSERT_FALSE(models.empty());
    EXPECT_EQ(r.titles(NNCreatePresetDialog::kModelMenu), models);
    const std::string model = r.current(NNCreatePresetDialog::kModelMenu);
    const auto timbres = cat.catalogueTimbreNames(net, model);
    EXPECT_EQ(r.titles(NNCreatePresetDialog::kTimbreMenu), timbres);
    const std::string timbre = r.current(NNCreatePresetDialog::kTimbreMenu);
    const auto modes = cat.catalogueModeNames(net, model, timbre);
    EXPECT_EQ(r.titles(NNCreatePresetDialog::kModeMenu), modes);
    const auto correctors = cat.catalogueCorrectorNames(net, model, timbre, r.current(NNCreatePresetDialog::kModeMenu));
    EXPECT_EQ(r.titles(NNCreatePresetDialog::kCorrectorMenu), correctors);

    // A corrector that is not on offer makes the first entry current.
    AIParams p;
    // The other four values are ones already on offer, so the unknown corrector is the only thing
    // that the dialog has to replace.
    p.net = net, p.model = model, p.timbre = timbre, p.mode = r.current(NNCreatePresetDialog::kModeMenu);
    p.corrector = "no such corrector";
    r.show(p);
    if (!correctors.empty()) { EXPECT_EQ(r.current(NNCreatePresetDialog::kCorrectorMenu), correctors[0]); }

    // Another model refills the lower menus from the catalogue; the corrector is the second entry when
    // there are two or more.
    if (models.size() > 1) {
        // Index 1 is the second model, hence the guard on the number of models and the use of
        // models[1] below.
        r.press(NNCreatePresetDialog::kModelMenu, 1.f);
        const auto t = cat.catalogueTimbreNames(net, models[1]);
        EXPECT_EQ(r.titles(NNCreatePresetDialog::kTimbreMenu), t);
        if (!t.empty()) { EXPECT_EQ(r.current(NNCreatePresetDialog::kTimbreMenu), t[0]); }
        // An empty level ends the chain: t[0] and m[0] are read only when they exist, and the
        // levels below then count as empty too.
        const auto m = t.empty() ? std::vector<std::string>() : cat.catalogueModeNames(net, models[1], t[0]);
        const auto c = m.empty() ? std::vector<std::string>() : cat.catalogueCorrectorNames(net, models[1], t[0], m[0]);
        if (c.size() >= 2) { EXPECT_EQ(r.current(NNCreatePresetDialog::kCorrectorMenu), c[1]); }
    }
}

TEST(AIDialog, AccountStatusTexts) {
    DialogRig r;
    r.storeId("ABCDEFGHIJKLMNOP");
    r.show();
    AITokenInfo info;
    info.status = "active";
    info.presets_left = 3;
    // Three presets are left in total but none for today; the daily figure alone is what keeps
    // Submit disabled below.
    info.presets_left_today = 0;
    r.status(200, info);
    EXPECT_EQ(r.dialog->getInformationLabel()->getText(),
              "ID status: active\nPresets left (total): 3\nPresets left (today): 0");
    const std::string description = r.dialog->getDescriptionLabel()->getText();
    // Only the last line of the description is compared. With no line break in it, rfind() gives
    // npos, and npos + 1 wraps to 0, so the whole text would be compared.
    EXPECT_EQ(description.substr(description.rfind('\n') + 1), "Presets left (today): 0");
    EXPECT_FALSE(r.submitEnabled());
    EXPECT_TRUE(r.validateEnabled());

    info.presets_left_today = 2;
    // 93784 seconds: one day, two hours, three minutes and four seconds. The text leaves out the
    // seconds because larger units are present. Submit is nevertheless enabled, since two presets
    // are left today.
    info.pause_until_generation = 86400 + 2 * 3600 + 3 * 60 + 4;
    r.status(200, info);
    EXPECT_TRUE(r.submitEnabled());
    EXPECT_NE(r.dialog->getInformationLabel()->getText().find(
                  "You have reached the limit. Service will be resumed in 1d 2h 03m"),
              std::string::npos);

    struct Case { const char* status; const char* message; };
    for (const Case c : {Case{"waiting", "You have sent too many requests. Service is paused and will be available later."},
                         Case{"blocked", "TS AI is blocked for this ID."},
                         Case{"unheard-of", ""}}) {
        info.status = c.status;
        // Presets are available in each of these cases, so the status must be what disables
        // Submit. A status that the dialog does not know also blocks submission, but with an empty
        // message, and each case brings the Config tab to the front.
        info.presets_left_today = 5;
        r.status(200, info);
        EXPECT_EQ(r.dialog->getMessageLabel()->getText(), c.message) << c.status;
        EXPECT_FALSE(r.submitEnabled()) << c.status;
        EXPECT_TRUE(r.dialog->getConfigContainer()->isVisible()) << c.status;
    }
    r.status(401, info);
    EXPECT_EQ(r.dialog->getMessageLabel()->getText(), "ID validation error: ");
    // A 200 answer leaves Validate enabled, as checked above, while a refused ID turns it off.
    EXPECT_FALSE(r.validateEnabled());
}

TEST(AIDialog, PauseTexts) {
    struct Case { int64_t seconds; const char* text; };
    // Units that are zero are left out, and seconds appear only when there is nothing larger: 3607
    // seconds is one hour and 7 seconds, shown as " 1h". Minutes and seconds are padded to two
    // digits, days and hours are not. A text without days starts with a blank.
    for (const Case c : {Case{86400 + 2 * 3600 + 3 * 60 + 4, "1d 2h 03m"}, Case{59, " 59s"}, Case{5, " 05s"},
                         Case{3 * 86400 + 4 * 3600 + 5 * 60, "3d 4h 05m"}, Case{3600 + 7, " 1h"}, Case{600, " 10m"}})
        EXPECT_EQ(aidialog::pauseText(c.seconds), c.text) << c.seconds;
}

TEST(AIDialog, ValidateSavesTheTypedIdOnlyWithTheSaveFlag) {
    DialogRig r;
    r.show();
    r.type(NNCreatePresetDialog::kIdField, "  abc  ");
    EXPECT_EQ(r.field(NNCreatePresetDialog::kIdField), "abc");
    EXPECT_TRUE(r.validateEnabled());
    r.press(NNCreatePresetDialog::kValidate);
    // The list holds a single entry because opening without a stored ID sent no request; this one
    // comes from the Validate button.
    EXPECT_EQ(r.recorder.reportFailures, std::vector<bool>{false});
    AITokenInfo info;
    info.status = "active";
    // The answer is good but does not carry the save flag, so the typed ID must not reach the
    // store.
    r.status(200, info, false);
    int32_t kind = 0;
    EXPECT_EQ(readStoredAIAccountId(kind), "");
    r.type(NNCreatePresetDialog::kIdField, "ACCOUNT-ID-0123456789");
    // The same answer with the flag set stores the full typed ID and then replaces the text in the
    // field with its mask.
    r.status(200, info, true);
    EXPECT_EQ(readStoredAIAccountId(kind), "ACCOUNT-ID-0123456789");
    EXPECT_EQ(r.field(NNCreatePresetDialog::kIdField), maskAccountId("ACCOUNT-ID-0123456789"));
    // A masked text other than the stored ID's mask cannot be validated.
    r.type(NNCreatePresetDialog::kIdField, "ABCD*******WXYZ");
    EXPECT_FALSE(r.validateEnabled());
    // Clear deletes the stored ID.
    r.press(NNCreatePresetDialog::kIdActionsMenu, 1.f);
    EXPECT_EQ(readStoredAIAccountId(kind), "");
    EXPECT_EQ(r.dialog->getMessageLabel()->getText(), "ID information is removed from Zelvo.");
    // Undo brings the text back.
    r.press(NNCreatePresetDialog::kIdActionsMenu, 2.f);
    // What comes back is the text that was in the field when Clear was chosen, here the masked one
    // that could not be validated, and not the ID that had been stored.
    EXPECT_EQ(r.field(NNCreatePresetDialog::kIdField), "ABCD*******WXYZ");
}

TEST(AIDialog, SubmissionClampsTheFieldsAndCreatesTheResultFolder) {
    DialogRig r;
    r.openActive("ACCOUNT42");
    ASSERT_TRUE(r.submitEnabled());
    struct Case { const char* count; int32_t submitted; };
    // The count is limited at submission, not while typing: -5 is raised to 1 and 500 is cut to
    // 128, while 0 goes through as 0. The field is then rewritten with the number actually
    // submitted.
    for (const Case c : {Case{"0", 0}, Case{"-5", 1}, Case{"500", 128}}) {
        r.type(NNCreatePresetDialog::kPresetCount, c.count);
        // The largest 32-bit number has all its bits set, so each of the four seed bytes must come
        // out as 255.
        r.type(NNCreatePresetDialog::kSeedField, "4294967295");
        r.press(NNCreatePresetDialog::kSubmit);
        ASSERT_FALSE(r.recorder.requests.empty());
        const AIParams& p = r.recorder.requests.back();
        EXPECT_EQ(p.presetCount, c.submitted) << c.count;
        EXPECT_EQ(r.field(NNCreatePresetDialog::kPresetCount), std::to_string(c.submitted));
        EXPECT_EQ(std::vector<int32_t>({p.seed0, p.seed1, p.seed2, p.seed3}), std::vector<int32_t>({255, 255, 255, 255}));
        const std::string folder = p.targetFolder.getRelativePath();
        // rfind() with position 0 can match only at the start, so this tests for a prefix.
        EXPECT_EQ(folder.rfind("AI_", 0), 0u) << folder;
        // The folder must exist as soon as the request has been made, before any answer, and the
        // pending animation must name that same folder.
        EXPECT_TRUE(std::filesystem::is_directory(r.rig.w.workspace / folder)) << folder;
        EXPECT_EQ(r.recorder.pendingFolders.back(), folder);
        EXPECT_FALSE(r.submitEnabled());
        // The label changes from SUBMIT to one that starts with P. The first two bytes are that
        // letter and the first byte of the thin space after it, which is why only one byte of
        // kThin is compared.
        EXPECT_EQ(r.dialog->getTextButton(NNCreatePresetDialog::kSubmit)->getText().substr(0, 2), "P" + kThin.substr(0, 1));
        // The submit result enables Submit again.
        AIDialogSubmitResultEvent result(nullptr, 0);
        r.rig.w.bus.publish(&result);
        EXPECT_TRUE(r.submitEnabled());
        EXPECT_EQ(r.dialog->getDescriptionLabel()->getText(), "Request is successfully submitted.");
    }
    std::tm t{};
    // The fields of std::tm count years from 1900 and months from 0, so 125 and 1 mean February
    // 2025, written as 25-02.
    t.tm_year = 125, t.tm_mon = 1, t.tm_mday = 1, t.tm_hour = 9, t.tm_min = 7, t.tm_sec = 5;
    EXPECT_EQ(aidialog::resultFolderName(t), "AI_25-02-01_09-07-05");
}

TEST(AIDialog, SubmissionWithoutAnIdShowsTheErrorAndSendsNothing) {
    DialogRig r;
    r.show();
    // press() calls the dialog directly, so this reaches the submission code although the button
    // is disabled, and shows that the code checks the ID for itself.
    r.press(NNCreatePresetDialog::kSubmit);
    EXPECT_TRUE(r.recorder.requests.empty());
    EXPECT_EQ(r.dialog->getDescriptionLabel()->getText(), "Error: ID is not valid.\nSwitch to 'Config' tab and configure ID.");
    EXPECT_TRUE(r.dialog->isErrorShown());
}

TEST(AIDialog, SubmittedRequestReachesTheServerWithItsMembersInOrder) {
    // Both are declared before the server, whose handler uses them, so that they outlive it. The
    // handler runs outside the test's thread, so each access goes through the lock.
    std::vector<std::string> bodies;
    std::mutex lock;
    HttpTestServer server(
        [&](const HttpTestRequest& q) {
            std::lock_guard<std::mutex> g(lock);
            if (q.method == "POST") bodies.push_back(q.body);
            return HttpTestReply{200, R"({"id":"task-1","token_info":{"status":"active","presets_left":"5"}})"};
        },
        HttpTestServer::Transport::Tls);
    // The settings are changed before the rig is built, so the instance's client finds the
    // loopback address and the test authority's certificate from the start. Without that
    // certificate the TLS connection would be refused.
    SettingsScope settings([&](OnlineSettings& s) {
        s.aiTokenBase = server.base() + "/api/v1/token/";
        s.caFile = testsupport::TlsTestAuthority::shared().caFile();
    });
    DialogRig r;
    r.openActive("ACCOUNT42");
    int results = 0;
    RecordingProcessor submitted(r.rig.w.bus, {EventIds::AIDialogSubmitResult}, [&](IEvent*) { ++results; });
    r.press(NNCreatePresetDialog::kSubmit);
    AI& ai = r.rig.model->getAiClient();
    // The client's timer is fired by hand, because no event loop runs here. Each round waits 5 ms,
    // so 200 rounds make one second and the loop gives up after about kHangSeconds.
    for (int i = 0; i < zelvo::test::kHangSeconds * 200 && results == 0; ++i) {
        ai.notify(&ai, AI::kTimerFired);
        if (results == 0) std::this_thread::sleep_for(5ms);
    }
    ASSERT_EQ(results, 1);
    std::lock_guard<std::mutex> g(lock);
    // Exactly one: firing the timer again and again must not post the request twice.
    ASSERT_EQ(bodies.size(), 1u);
    kit::JsonDocument body;
    ASSERT_TRUE(body.load(bodies[0]));
    std::vector<std::string> names;
    for (auto it = body.value().begin(); it != body.value().end(); ++it) names.push_back(it.key());
    // The order is part of the check. The names are collected in the order of the document, and
    // the expected list is not alphabetical, so a body written with sorted members would fail.
    EXPECT_EQ(names, (std::vector<std::string>{"filename", "version", "net", "model", "corrector", "presetCount", "seed0",
                                               "seed1", "seed2", "seed3", "mode", "timbre", "weight", "workspace_hash",
                                               "plug_hash", "lic_hash"}));
    EXPECT_EQ(body.stringOf("net").value_or(""), r.current(NNCreatePresetDialog::kNetMenu));
    EXPECT_EQ(body.stringOf("plug_hash").value_or(""), saltedRequestHash(r.rig.model->getPlugUuid()));
    EXPECT_EQ(r.dialog->getDescriptionLabel()->getText(), "Request is successfully submitted.");
}

TEST(AIDialog, ParametersFileRoundTrip) {
    // The seed goes in as one decimal number and is stored as four bytes: 16909060 becomes 1, 2, 3
    // and 4. readAIParameters() puts them together again.
    const std::string text = aiParametersText("Net", "Model", "Corr", "16", "16909060", "Timbre", "Mode", "50");
    kit::JsonDocument doc;
    ASSERT_TRUE(doc.load(text));
    std::vector<std::string> names;
    for (auto it = doc.value().begin(); it != doc.value().end(); ++it) names.push_back(it.key());
    EXPECT_EQ(names, (std::vector<std::string>{"version", "net", "model", "corrector", "count", "seed0", "seed1", "seed2",
                                               "seed3", "timbre", "mode", "weight"}));
    EXPECT_EQ(doc.intOf("seed0"), 1);
    EXPECT_EQ(doc.intOf("seed3"), 4);
    EXPECT_EQ(doc.intOf("count"), 16);
    const ImportedAIParameters in = readAIParameters(doc);
    EXPECT_EQ(in.seed, 16909060u);
    EXPECT_EQ(in.count, 16);
    EXPECT_EQ(in.weight, 50);
    EXPECT_EQ(in.corrector, "Corr");

    struct Case { const char* json; uint64_t seedTop; int64_t count; int64_t weight; };
    // In the first case only the low byte of seed0 is kept, 300 - 256 = 44, while count and weight
    // are clamped to 128 and 0. The second shows that a number given as a string is accepted and
    // that 75.9 is cut to 75. The third gives the defaults for missing members, 1 and 50.
    for (const Case c : {Case{R"({"seed0":300,"seed1":0,"seed2":0,"seed3":0,"count":500,"weight":-3})", 44, 128, 0},
                         Case{R"({"seed0":0,"seed1":0,"seed2":0,"seed3":0,"count":"12","weight":75.9})", 0, 12, 75},
                         Case{R"({"seed0":0,"seed1":0,"seed2":0,"seed3":0})", 0, 1, 50}}) {
        NNPresetDataHolder holder;
        ASSERT_TRUE(holder.loadData(c.json, std::strlen(c.json), 0, 1, "/tmp/x/Saved.json"));
        // The name comes from the path alone, without its folder and extension.
        EXPECT_EQ(holder.getLoadedName(), "Saved");
        const ImportedAIParameters p = readAIParameters(holder.document());
        EXPECT_EQ(p.seed >> 24, c.seedTop) << c.json;
        EXPECT_EQ(p.count, c.count) << c.json;
        EXPECT_EQ(p.weight, c.weight) << c.json;
    }
    NNPresetDataHolder bad;
    EXPECT_FALSE(bad.loadData("{not json", 9, 0, 1, "/tmp/x/Bad.json"));
    // The JSON is valid here; it is the empty path that makes loading fail.
    EXPECT_FALSE(bad.loadData("{}", 2, 0, 1, ""));
}

// "Check for Update" from the main menu: the panel opens the progress box with the check as its
// animation; the box runs it (the test's ticks are its clock) and owns it.
struct UpdateCheckBox {
    BrowserPanelRig rig{{}};
    MessageBoxDialog* box = nullptr;
    UpdateCheckBox() {
        box = new MessageBoxDialog(rig.effect, 36, rig.frame->getViewSize(), rig.frame, nullptr);
        rig.frame->addView(box);
        // Starts hidden, so that a visible box after check() proves that the event opened it.
        box->setVisible(false);
    }
    void check() {
        CheckForUpdateEvent check;
        rig.w.bus.publish(&check);
    }
    // Animation steps of 100 ms until done() or n steps; real time passes only for the download.
    bool tickUntil(const std::function<bool()>& done, int n = zelvo::test::kHangSeconds * 200) {
        for (int i = 0; i < n; ++i) {
            if (done()) return true;
            Animator::instance().tick(100);
            if (i > 16) std::this_thread::sleep_for(5ms);
        }
        return done();
    }
    void escape() {
        VstKeyCode k;
        k.virt = VKEY_ESCAPE;
        box->onKeyDown(k);
    }
};

TEST(AIDialog, CheckForUpdateShowsTheResultInTheProgressBox) {
    TestSigner signer;
    std::string closedPortBase;
    {
        // Starting a server and letting it go at once yields an address where nothing listens any
        // more, so a connection to it fails quickly instead of waiting for a timeout.
        HttpTestServer gone([](const HttpTestRequest&) { return HttpTestReply{200, ""}; });
        closedPortBase = gone.base();
    }
    struct Case { std::string reply; bool serverUp; std::string last; int32_t buttons; };
    const Case cases[] = {
        {signer.sign("1.5.22"), true, "The newer version of Zelvo is available on\n\nhttps://example.invalid", 65},
        {TestSigner().sign("1.5.22"), true,  // signed with another key
         "An error occurred while checking for updates. \nThe server's reply could not be verified.", 1},
        // A transfer that fails ends the check with the error and an Ok button, instead of dots forever.
        {"", false, "An error occurred while checking for updates. \nPlease try later.", 1},
    };
    for (const Case& c : cases) {
        HttpTestServer server([&](const HttpTestRequest&) { return HttpTestReply{200, c.reply}; });
        SettingsScope settings([&](OnlineSettings& s) {
            // Replies are checked against the key of this one signer. The second case is signed
            // correctly but with another key, so it must be refused even though its content is the
            // same.
            s.updatePublicKeyPem = signer.publicKeyPem();
            s.updateVersionUrl = (c.serverUp ? server.base() : closedPortBase) + "/version";
            s.webSiteAddress = "https://example.invalid";
        });
        UpdateCheckBox u;
        u.check();
        ASSERT_TRUE(u.box->isVisible());
        // The check runs as an animation of the box, and it has to be the only one for the ticks
        // below to drive nothing else.
        EXPECT_EQ(Animator::instance().running(), 1u);
        ASSERT_TRUE(u.tickUntil([&] { return u.box->getMessage() == c.last; })) << u.box->getMessage();
        EXPECT_EQ(u.box->getButtonMask(), c.buttons);
        // The check has ended: a later box keeps its own text.
        u.escape();
        const std::string question = "Do you want to delete the folder?";
        ShowMessageYesNoDialogEvent ask(&question, 20, 7, std::string());
        u.rig.w.bus.publish(&ask);
        // Forty steps are four seconds on the animation clock, time enough for a check that was
        // still alive to overwrite the question.
        u.tickUntil([] { return false; }, 40);
        EXPECT_EQ(u.box->getMessage(), question);
    }
}

// Closing the box ends the check at once: its download is cancelled, no text of it reaches the next
// box, and a second check runs as the first did.
TEST(AIDialog, ClosingTheUpdateBoxEndsTheCheck) {
    std::atomic<int> requests{0};
    HttpTestServer server([&](const HttpTestRequest&) {
        ++requests;
        // The 404 lets a check that runs to its end finish with the error text, which the second
        // check below waits for.
        return HttpTestReply{404, ""};
    });
    SettingsScope settings([&](OnlineSettings& s) { s.updateVersionUrl = server.base() + "/version"; });
    UpdateCheckBox u;
    u.check();
    // Three steps run without any sleep, so the check is still under way when the box is closed.
    u.tickUntil([] { return false; }, 3);
    // Only the start of the text is compared, since what follows changes while the check runs.
    EXPECT_EQ(u.box->getMessage().rfind("Checking for update ", 0), 0u);
    u.escape();
    EXPECT_FALSE(u.box->isVisible());

    const std::string question = "Do you want to delete the folder?";
    ShowMessageYesNoDialogEvent ask(&question, 20, 7, std::string());
    u.rig.w.bus.publish(&ask);
    // Here 200 steps are twenty seconds of animation time and nearly one second of real time, so
    // that a late answer to the cancelled download would have the chance to show up.
    u.tickUntil([] { return false; }, 200);
    EXPECT_EQ(u.box->getMessage(), question) << "the closed check writes into a later box";
    u.escape();

    u.check();
    ASSERT_TRUE(u.box->isVisible());
    ASSERT_TRUE(u.tickUntil([&] { return u.box->getMessage() == "An error occurred while checking for updates. \nPlease try later."; }))
        << u.box->getMessage();
    // The exact number is open: the first download may be cancelled before its request reaches the
    // server, so only the second check is certain to be counted.
    EXPECT_GE(requests.load(), 1);
}

}  // namespace
}  // namespace zelvo::test

namespace zelvo::test {
namespace {

// The store link shows the sale image while the configured sale end is not past, 22 pixels times the
// GUI scale below the normal one.
TEST(StoreLink, SaleImageWhileTheSaleRuns) {
    for (int32_t guiScale : {1, 2}) {
        BrowserPanelRig rig({}, guiScale);
        OnlinePresetStoreLink* link = nullptr;
        // The link is picked out by its type among the panel's direct children, so its position in
        // the list does not matter.
        for (int32_t i = 0; i < rig.panel->getNbViews(); ++i)
            if (auto* l = dynamic_cast<OnlinePresetStoreLink*>(rig.panel->getView(i))) link = l;
        ASSERT_NE(link, nullptr);
        EXPECT_TRUE(link->getMouseEnabled());
        // The time is handed to checkSale() as an argument, so the result does not depend on the
        // machine's clock.
        const int64_t now = 1'800'000'000;
        struct Case { int64_t end; bool sale; };
        // The end itself still belongs to the sale: with end equal to now the sale image is shown,
        // one second later it is not. An end of -1 gives the normal image.
        for (const Case c : {Case{-1, false}, Case{now - 1, false}, Case{now, true}, Case{now + 3600, true}}) {
            rig.w.config.saleEndTime = c.end;
            link->checkSale(now);
            // At the second GUI scale the factor is 1.5, so the offset into the image is 22 * 1.5
            // = 33.
            EXPECT_EQ(link->getSourceOffset().y, c.sale ? (guiScale == 2 ? 33 : 22) : 0) << c.end;
            EXPECT_EQ(link->isSaleEnded(), !c.sale);
        }
        EXPECT_EQ(link->getTimer()->getFireTime(), OnlinePresetStoreLink::kCheckPeriodMs);
    }
}

}  // namespace
}  // namespace zelvo::test
