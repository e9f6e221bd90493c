/*
 * Checks the event classes of the core: the ids they report, what their constructors store or fill
 * in by default, and whether a text is borrowed or owned. One table pairs factories with expected
 * ids, so the first test can build the events and then look for gaps in the id range. The other
 * tests build single events by hand and read back fields and accessors. One of them sends two
 * events through an EventBus to show that classes with a common id reach the same subscriber.
 */
#include "core/AITaskRecord.h"
#include "core/AITokenInfo.h"
#include "core/Events.h"
#include "core/PresetMetadata.h"
#include "core/TableItem.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <set>

namespace {

// The name goes into the failure message, because several classes share an id and the number alone
// would not tell which of them is wrong.
struct CatalogueRow {
    const char* name;
    // A plain number rather than an EventIds constant, so renumbering the constants makes the test
    // fail instead of moving the expectation along with them.
    int id;
    // A factory instead of a finished event: the vector is filled from an initializer list, whose
    // elements are copied, and a row holding a unique_ptr could not be copied. The event is
    // deleted through IEvent, so that class needs a virtual destructor.
    std::function<std::unique_ptr<IEvent>()> make;
};

// Rows with the same id are classes that getType() cannot tell apart: five dialog requests report
// 2, two close results report 8, and loaded and reloaded presets both report 21. A new id below
// EventIds::Count needs a row here, or the gap check fails on it.
std::vector<CatalogueRow> catalogue() {
    // Static for two reasons: the lambdas can name it without a capture, and its address, which
    // several events receive, is still valid when make() runs after this function has returned.
    static std::string text = "t";
    return {
        {"OnKeydownEvent", 0, [] { return std::make_unique<OnKeydownEvent>(VstKeyCode{}, 2); }},
        {"OnFrameActivateEvent", 1, [] { return std::make_unique<OnFrameActivateEvent>(true); }},
        {"ShowMessageDialogEvent", 2, [] { return std::make_unique<ShowMessageDialogEvent>(&text, 1, 3, "T"); }},
        {"ShowMessageOkDialogEvent", 2, [] { return std::make_unique<ShowMessageOkDialogEvent>("x"); }},
        {"ShowMessageYesNoDialogEvent", 2,
         [] { return std::make_unique<ShowMessageYesNoDialogEvent>(&text, DialogButtons::YesNoSet, 3, "T"); }},
        {"ShowMessageRetryCancelDialogEvent", 2,
         [] { return std::make_unique<ShowMessageRetryCancelDialogEvent>(&text, DialogButtons::RetryCancelSet, 3, "T"); }},
        {"ShowProgressDialogEvent", 2,
         [] { return std::make_unique<ShowProgressDialogEvent>(&text, DialogButtons::ProgressSet, 3, "T"); }},
        {"CloseMessageDialogEvent", 3, [] { return std::make_unique<CloseMessageDialogEvent>(); }},
        {"CloseAsyncMessageDialogEvent", 4, [] { return std::make_unique<CloseAsyncMessageDialogEvent>(); }},
        {"UpdateDialogButtonsEvent", 5, [] { return std::make_unique<UpdateDialogButtonsEvent>(1); }},
        {"MessageDialogUpdateTextEvent", 6, [] { return std::make_unique<MessageDialogUpdateTextEvent>("x"); }},
        {"ShowTextEditDialogEvent", 7, [] { return std::make_unique<ShowTextEditDialogEvent>("a", "b", 1, nullptr, "c"); }},
        {"MessageDialogCloseResultEvent", 8, [] { return std::make_unique<MessageDialogCloseResultEvent>(0, 1); }},
        {"TextMessageDialogCloseResultEvent", 8,
         [] { return std::make_unique<TextMessageDialogCloseResultEvent>(0, 1, "a", "b"); }},
        {"OnResetMidiMapEvent", 10, [] { return std::make_unique<OnResetMidiMapEvent>(); }},
        {"ModalDialogOpenedEvent", 11, [] { return std::make_unique<ModalDialogOpenedEvent>(1); }},
        {"ModalDialogClosedEvent", 12, [] { return std::make_unique<ModalDialogClosedEvent>(1); }},
        {"SetPresetManagerVisibilityEvent", 13, [] { return std::make_unique<SetPresetManagerVisibilityEvent>(true); }},
        {"LeftRowSelectedEvent", 14, [] { return std::make_unique<LeftRowSelectedEvent>(nullptr, nullptr, 0); }},
        {"PresetListSelectionChangeEvent", 15, [] { return std::make_unique<PresetListSelectionChangeEvent>(2); }},
        {"BeginEditPresetInfoEvent", 16, [] { return std::make_unique<BeginEditPresetInfoEvent>(nullptr, false); }},
        {"EndEditPresetInfoEvent", 17, [] { return std::make_unique<EndEditPresetInfoEvent>(nullptr, true, false); }},
        {"ShowConfigDialogEvent", 18, [] { return std::make_unique<ShowConfigDialogEvent>(); }},
        {"ConfigChangedEvent", 19, [] { return std::make_unique<ConfigChangedEvent>(ConfigChanges::WorkspaceFolder); }},
        {"ShowNNGeneratePresetDialogEvent", 20,
         [] { return std::make_unique<ShowNNGeneratePresetDialogEvent>(AIParams(), "/a/", "a"); }},
        {"OnPresetLoadedEvent", 21, [] { return std::make_unique<OnPresetLoadedEvent>(nullptr); }},
        {"OnPresetReloadedEvent", 21, [] { return std::make_unique<OnPresetReloadedEvent>(nullptr); }},
        {"OnInitPresetEvent", 22, [] { return std::make_unique<OnInitPresetEvent>(); }},
        {"SwitchPresetEvent", 23, [] { return std::make_unique<SwitchPresetEvent>(3, 5, false, true, false); }},
        {"OnPresetParameterChangedEvent", 24, [] { return std::make_unique<OnPresetParameterChangedEvent>(-1, 0.f); }},
        {"UpdatePresetFilterEvent", 25, [] { return std::make_unique<UpdatePresetFilterEvent>(&text); }},
        {"UpdatePresetGlobalFilterEvent", 26, [] { return std::make_unique<UpdatePresetGlobalFilterEvent>(&text); }},
        {"RefreshHistoryTabEvent", 27, [] { return std::make_unique<RefreshHistoryTabEvent>(true); }},
        {"PresetsToBrowseListChangedEvent", 28, [] { return std::make_unique<PresetsToBrowseListChangedEvent>(nullptr); }},
        {"ReloadChunkEvent", 29, [] { return std::make_unique<ReloadChunkEvent>(); }},
        {"HighlightLoadedPresetEvent", 30, [] { return std::make_unique<HighlightLoadedPresetEvent>(true); }},
        {"CheckSaveModifiedPresetEvent", 31, [] { return std::make_unique<CheckSaveModifiedPresetEvent>(1, 2); }},
        {"SelectHistoryRowEvent", 32, [] { return std::make_unique<SelectHistoryRowEvent>(1); }},
        {"SelectGlobalSearchRowEvent", 33, [] { return std::make_unique<SelectGlobalSearchRowEvent>(1); }},
        {"CheckForUpdateEvent", 35, [] { return std::make_unique<CheckForUpdateEvent>(); }},
        {"OnSetPresetInitValuesEvent", 36, [] { return std::make_unique<OnSetPresetInitValuesEvent>(); }},
        {"StartAIRequestEvent", 37, [] { return std::make_unique<StartAIRequestEvent>(nullptr); }},
        {"StartFolderPendingAnimationEvent", 38, [] { return std::make_unique<StartFolderPendingAnimationEvent>(nullptr); }},
        {"UpdateFolderPendingAnimationEvent", 39, [] { return std::make_unique<UpdateFolderPendingAnimationEvent>(":w:a"); }},
        {"SaveAITaskUUIDEvent", 40, [] { return std::make_unique<SaveAITaskUUIDEvent>(nullptr, nullptr); }},
        {"GetAITaskStatusEvent", 41, [] { return std::make_unique<GetAITaskStatusEvent>(nullptr, 100); }},
        {"AIDialogSubmitResultEvent", 42, [] { return std::make_unique<AIDialogSubmitResultEvent>(nullptr, 0); }},
        {"AIGenerationResultEvent", 43,
         [] { return std::make_unique<AIGenerationResultEvent>(nullptr, nullptr, nullptr, false); }},
        {"AIGenerationResultSavedEvent", 44, [] { return std::make_unique<AIGenerationResultSavedEvent>("f"); }},
        {"AIErrorEvent", 45, [] { return std::make_unique<AIErrorEvent>(nullptr, nullptr, nullptr); }},
        {"GetAISubscriptionInfoEvent", 46, [] { return std::make_unique<GetAISubscriptionInfoEvent>(nullptr, true); }},
        {"GetAISubscriptionInfoResponse", 47,
         [] { return std::make_unique<GetAISubscriptionInfoResponse>(nullptr, nullptr, false); }},
    };
}

TEST(EventCatalogue, EveryClassHasItsIdAndEveryIdButNineAndThirtyFourHasAClass) {
    std::set<int> ids;
    for (const auto& row : catalogue()) {
        auto event = row.make();
        EXPECT_EQ(event->getType(), row.id) << row.name;
        // Collects what the event itself reports, not row.id, so the gap check rests on the
        // classes. Repeated ids collapse in the set, which keeps count() at 0 or 1 even for the
        // five rows of id 2.
        ids.insert(event->getType());
    }
    // Walks the range instead of the table, since a missing class leaves no row to fail on. Ids 9
    // and 34 must stay unclaimed: a row reporting one of them fails here too.
    for (int id = 0; id < EventIds::Count; ++id) EXPECT_EQ(ids.count(id), (id == 9 || id == 34) ? 0u : 1u) << id;
}

TEST(EventCatalogue, OkDialogFromOwnTextOutlivesTheCallersString) {
    // Declared outside the inner block, so the event is still alive once message has been
    // destroyed. Reading its text afterwards is valid only if the event holds its own copy.
    std::unique_ptr<ShowMessageOkDialogEvent> e;
    {
        std::string message = "Preset saved.";
        e = std::make_unique<ShowMessageOkDialogEvent>(message);
    }
    // Stops the test on null, since the next check dereferences the pointer.
    ASSERT_NE(e->getText(), nullptr);
    EXPECT_EQ(*e->getText(), "Preset saved.");
    EXPECT_EQ(e->getButtonKind(), DialogButtons::OkSet);
    // The constructor that takes only a text leaves context id 0, an empty title and no owner.
    EXPECT_EQ(e->getContextId(), 0);
    EXPECT_EQ(e->getTitle(), "");
    EXPECT_EQ(e->getOwner(), nullptr);

    const std::string borrowed = "borrowed";
    // The pointer form is the opposite case: the event keeps the caller's address, so the string
    // has to outlive the event. The check compares addresses, because equal text would also pass
    // for a copy.
    ShowMessageOkDialogEvent withPointer(&borrowed, 12, "Title");
    EXPECT_EQ(withPointer.getText(), &borrowed);
    EXPECT_EQ(withPointer.getContextId(), 12);
}

TEST(EventCatalogue, MessageBoxRequestAndResultDefaults) {
    const std::string text = "Delete?";
    // Only the address matters: it travels as an owner pointer from the request into the result,
    // and the test never reads through it.
    int owner = 0;
    ShowMessageYesNoDialogEvent request(&text, DialogButtons::YesNoSet, 5, "Confirm", &owner);
    // -1 lies outside the result codes 0 to 6, so a request without an answer cannot be mistaken
    // for Ok, which is 0.
    EXPECT_EQ(request.getResult(), -1);
    EXPECT_EQ(request.getAnimationName(), "");
    EXPECT_EQ(request.getAnimationTarget(), nullptr);
    // 20 is the sum of the button bits Yes (4) and No (16).
    EXPECT_EQ(request.getButtonKind(), 20);
    request.setAnimation("progress", nullptr, nullptr);
    EXPECT_EQ(request.getAnimationName(), "progress");

    // Context id, owner and result value are taken from the request, so its default of -1 must
    // arrive unchanged in resultValue.
    MessageDialogCloseResultEvent result(DialogResults::Yes, request.getContextId(), request.getOwner(), request.getResult());
    EXPECT_EQ(result.resultValue, -1);
    EXPECT_EQ(result.getOwner(), &owner);
    // No result value is passed here, so the -1 comes from the constructor. Type 8 means that a
    // subscriber to close results receives this class as well as the plain one.
    TextMessageDialogCloseResultEvent textResult(DialogResults::Ok, 7, "old", "new");
    EXPECT_EQ(textResult.resultValue, -1);
    EXPECT_EQ(textResult.getType(), 8);

    // Button set and result codes of the message box, one row a button.
    const std::pair<int, int> buttons[] = {{DialogButtons::Ok, DialogResults::Ok}, {DialogButtons::Cancel, DialogResults::Cancel},
                                           {DialogButtons::Yes, DialogResults::Yes}, {DialogButtons::Retry, DialogResults::Retry},
                                           {DialogButtons::No, DialogResults::No}, {DialogButtons::Extra, DialogResults::Extra},
                                           {DialogButtons::WebPage, DialogResults::WebPage}};
    // The pairs are button bit and result code. The bits are distinct powers of two, so they can
    // be added up into a set. The result codes follow another order: Retry is bit 8 but result 5,
    // No is bit 16 but result 3, so one cannot be taken from the position of the other.
    const int expected[][2] = {{1, 0}, {2, 1}, {4, 2}, {8, 5}, {16, 3}, {32, 4}, {64, 6}};
    for (size_t i = 0; i < 7; ++i) {
        EXPECT_EQ(buttons[i].first, expected[i][0]);
        EXPECT_EQ(buttons[i].second, expected[i][1]);
    }
    // Retry (8) plus Cancel (2); the progress set holds Cancel alone.
    EXPECT_EQ(DialogButtons::RetryCancelSet, 10);
    EXPECT_EQ(DialogButtons::ProgressSet, 2);
    // Ok (0), Yes (2) and Retry (5) count as accepting; Cancel, No, Extra and WebPage do not.
    for (int r = 0; r <= 6; ++r) EXPECT_EQ(DialogResults::isAccepting(r), r == 0 || r == 2 || r == 5) << r;
}

TEST(EventCatalogue, StringArgumentsAreMovedIn) {
    std::string initial = "Pads", prompt = "Enter new folder name:", title = "Create new folder";
    ShowTextEditDialogEvent edit(std::move(initial), std::move(prompt), 3, nullptr, std::move(title));
    // Empty sources show that the constructor took the texts over; a copy would have left them in
    // place. The standard promises only a valid but unspecified state after a move, so emptiness
    // is usual library behaviour rather than a language rule.
    EXPECT_TRUE(initial.empty() && prompt.empty() && title.empty());
    EXPECT_EQ(edit.getInitialText(), "Pads");
    EXPECT_EQ(edit.prompt, "Enter new folder name:");
    EXPECT_EQ(edit.getTitle(), "Create new folder");

    std::string a = "before", b = "after";
    // The two texts differ, so the field checks also catch a constructor that stores them in
    // swapped order.
    TextMessageDialogCloseResultEvent closed(0, 3, std::move(a), std::move(b));
    EXPECT_TRUE(a.empty() && b.empty());
    EXPECT_EQ(closed.initialText, "before");
    EXPECT_EQ(closed.enteredText, "after");
}

// A processor of id 21 sees loaded and reloaded notices alike, with their fields.
TEST(EventCatalogue, ReloadedPresetReachesTheProcessorsOfLoaded) {
    struct Listener : IEventProcessor {
        void process(IEvent* e) override {
            // static_cast checks nothing at run time. It holds because this listener is subscribed
            // to id 21 alone, and it requires the reloaded class to derive from
            // OnPresetLoadedEvent rather than merely share its id.
            auto* loaded = static_cast<OnPresetLoadedEvent*>(e);
            rows.push_back(loaded->row);
        }
        std::vector<int> rows;
    } listener, other;
    // Declared after the listeners, so it is destroyed before them and does not outlive the raw
    // pointers it was given.
    EventBus bus;
    bus.subscribe(EventIds::OnPresetLoaded, &listener);
    // A counter-check on another id (24): its rows stay empty unless the bus hands events to
    // subscribers of other ids.
    bus.subscribe(EventIds::OnPresetParameterChanged, &other);
    OnPresetLoadedEvent loaded(nullptr, 4, 10, false);
    OnPresetReloadedEvent reloaded(nullptr, -1, 0, false);
    // The rows are compared right after these two calls, so the bus has to deliver before
    // publish() returns, and in publishing order: 4 first, then -1.
    bus.publish(&loaded);
    bus.publish(&reloaded);
    EXPECT_EQ(listener.rows, (std::vector<int>{4, -1}));
    EXPECT_TRUE(other.rows.empty());
}

TEST(EventCatalogue, ConstructorDefaultsAndAccessors) {
    // The omitted trailing arguments leave folder -1 and scrolling switched on.
    LeftRowSelectedEvent left(nullptr, nullptr, 2);
    EXPECT_EQ(left.folderId, -1);
    EXPECT_TRUE(left.scrollToLoaded);
    ShowNNGeneratePresetDialogEvent dialog(AIParams(), "/w/Pads/", "Pads");
    EXPECT_EQ(dialog.dialogId, 9);
    SwitchPresetEvent sw(SwitchPresetEvent::kByIndex, 7, false, true, true);
    // kByIndex is 3, the same kind that the catalogue row passes as a plain number.
    EXPECT_EQ(sw.getKind(), 3);
    EXPECT_EQ(sw.getIndex(), 7);
    EXPECT_TRUE(sw.getSkipHistory());
    std::string task = "abc";
    AIGenerationResultEvent result(&task, nullptr, nullptr, false);
    EXPECT_EQ(result.getTaskId(), "abc");
    std::string error = "failed";
    // A non-null error text wins over the event's own message; with null, as in the next check,
    // the own message is returned.
    EXPECT_EQ(AIDialogSubmitResultEvent(&error, 3, "own").getMessage(), "failed");
    EXPECT_EQ(AIDialogSubmitResultEvent(nullptr, 0, "own").getMessage(), "own");
    ShowConfigDialogEvent config;
    EXPECT_EQ(config.dialogId, 8);
}

}  // namespace
