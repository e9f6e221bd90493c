#pragma once
// The two plain records that cross between the audio thread and the editor, with their type codes.
// PluginBase names them PluginBase::ToUI and PluginBase::FromUI.
#include <cstdint>

// Instance -> editor (taken by the editor's idle on the GUI thread).
struct ToUIMessage {
    int32_t type;
    int32_t index;   // parameter index or code
    float value;
};
static_assert(sizeof(ToUIMessage) == 12, "ToUI records are 12 bytes");

// Editor or host -> audio thread (taken at the start of every block).
struct FromUIMessage {
    int32_t type;
    int32_t index;   // parameter index or note number
    double value;
};
static_assert(sizeof(FromUIMessage) == 16, "FromUI records are 16 bytes");

namespace ToUIType {
constexpr int32_t ParameterChanged = 49;
constexpr int32_t AllParametersChanged = 50;
constexpr int32_t HistoryRefreshRequest = 51;
constexpr int32_t ParameterMovedByController = 53;
constexpr int32_t MidiLearnEnded = 54;
constexpr int32_t ScaleChanged = 55;
constexpr int32_t ThemeChanged = 56;
constexpr int32_t PerfPanelShown = 58;
constexpr int32_t MidiPresetAction = 59;
constexpr int32_t CloseAsyncMessageDialog = 60;
constexpr int32_t AddToLoadHistory = 61;
constexpr int32_t RedrawFrame = 62;
}  // namespace ToUIType

namespace FromUIType {
constexpr int32_t SetParameter = 251;
constexpr int32_t Note = 252;
constexpr int32_t ResetVoices = 253;
constexpr int32_t ReloadParameters = 254;
constexpr int32_t EditorOpen = 255;
}  // namespace FromUIType
