#pragma once
// The browser panel's part in the online services: it hands the AI dialog's generation request to the
// instance's AI client (with the workspace and instance hashes), opens the AI dialog from the AI button
// (after the service configuration was asked for), and runs the update check behind the main menu's
// "Check for Update". Threads: the GUI thread.
#include <cstdint>
#include <string>

class AIParams;
class Config;
class IEventBus;
class MetadataStorage;
class PresetManagerModel;

// SHA-256 of text + the program's salt, as 64 upper-case hexadecimal digits.
std::string saltedRequestHash(const std::string& text);
// Submits p for the stored account ID. The reply arrives as events on bus.
void submitAIRequest(PresetManagerModel& model, MetadataStorage* storage, Config* config, IEventBus* bus,
                     const AIParams& p);
// The AI button: asks before touching a folder in progress or jobs of another instance; otherwise opens
// the AI dialog with the configuration's last request parameters for the model's selected folder, after
// the service configuration was fetched when its cache has expired.
void openAIGenerator(PresetManagerModel& model, MetadataStorage* storage, Config* config, IEventBus* bus);

// The answers to the AI button's two questions (dialog ids 23 and 22; result 2 is Yes). 23: the
// selected folder's job is forgotten (its task row deleted, the folder no longer pending). 22: this
// instance takes the jobs over, opens the AI dialog and polls every job. Rows whose folder cannot be
// read are deleted on the way. Other dialogs and answers change nothing.
void answerAIQuestion(PresetManagerModel& model, MetadataStorage* storage, Config* config, IEventBus* bus,
                      int32_t dialogId, int32_t result);

// "Check for Update": opens the progress message dialog ("CheckForUpdateAnimation") with the check's
// animation target and timing function, which the dialog owns and runs: the check ends when it has
// shown its result, when its transfer failed, or when the dialog closes.
void startUpdateCheck(IEventBus* bus);
