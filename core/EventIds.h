/*
 * Numbers that tie an event class to its subscribers: the class takes its id as a template
 * argument, getType() returns it, and the bus looks up the processors stored under it. Two names
 * with one value would share a subscriber list, so the values must stay distinct.
 */
#pragma once
// The event ids, one row an id. 9 and 34 have no class: nothing publishes them, though a processor may
// subscribe to them (the preset browser listens on 34).
#include <cstdint>

namespace EventIds {
constexpr int32_t OnKeydown = 0;
constexpr int32_t OnFrameActivate = 1;
// Plain, OK, yes/no, retry/cancel and progress requests share this id; isProgress() singles out
// the last.
constexpr int32_t ShowMessageDialog = 2;
constexpr int32_t CloseMessageDialog = 3;
// Put off to the editor's next idle, where a CloseMessageDialog event with askedEarlier set
// carries it.
constexpr int32_t CloseAsyncMessageDialog = 4;
constexpr int32_t UpdateDialogButtons = 5;
constexpr int32_t MessageDialogUpdateText = 6;
constexpr int32_t ShowTextEditDialog = 7;
// Text-entry results use this id too, through a subclass that adds the initial and entered text.
constexpr int32_t MessageDialogCloseResult = 8;
constexpr int32_t NoClass9 = 9;
constexpr int32_t OnResetMidiMap = 10;
constexpr int32_t ModalDialogOpened = 11;
constexpr int32_t ModalDialogClosed = 12;
constexpr int32_t SetPresetManagerVisibility = 13;
constexpr int32_t LeftRowSelected = 14;
constexpr int32_t PresetListSelectionChange = 15;
constexpr int32_t BeginEditPresetInfo = 16;
constexpr int32_t EndEditPresetInfo = 17;
constexpr int32_t ShowConfigDialog = 18;
constexpr int32_t ConfigChanged = 19;
constexpr int32_t ShowNNGeneratePresetDialog = 20;
constexpr int32_t OnPresetLoaded = 21;
constexpr int32_t OnInitPreset = 22;
constexpr int32_t SwitchPreset = 23;
constexpr int32_t OnPresetParameterChanged = 24;
constexpr int32_t UpdatePresetFilter = 25;
constexpr int32_t UpdatePresetGlobalFilter = 26;
constexpr int32_t RefreshHistoryTab = 27;
constexpr int32_t PresetsToBrowseListChanged = 28;
constexpr int32_t ReloadChunk = 29;
constexpr int32_t HighlightLoadedPreset = 30;
constexpr int32_t CheckSaveModifiedPreset = 31;
constexpr int32_t SelectHistoryRow = 32;
constexpr int32_t SelectGlobalSearchRow = 33;
constexpr int32_t NoClass34 = 34;  // the preset browser saves the current preset on it
constexpr int32_t CheckForUpdate = 35;
constexpr int32_t OnSetPresetInitValues = 36;
constexpr int32_t StartAIRequest = 37;
constexpr int32_t StartFolderPendingAnimation = 38;
constexpr int32_t UpdateFolderPendingAnimation = 39;
constexpr int32_t SaveAITaskUUID = 40;
constexpr int32_t GetAITaskStatus = 41;
constexpr int32_t AIDialogSubmitResult = 42;
constexpr int32_t AIGenerationResult = 43;
constexpr int32_t AIGenerationResultSaved = 44;
constexpr int32_t AIError = 45;
constexpr int32_t GetAISubscriptionInfo = 46;
constexpr int32_t GetAISubscriptionInfoResponse = 47;
// One past the highest id, 47, so adding id 48 means raising this to 49.
constexpr int32_t Count = 48;
}  // namespace EventIds
