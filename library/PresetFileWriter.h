#pragma once
// How the browser writes preset files and starts a new preset from the init sound. The browser panel
// calls these for save, save as, quick save, copies, imports and the new init preset.
#include <cstdint>
#include <string>

class Bank;
class BrowserWorkspace;
class Config;
class IEventBus;
class IdleWorkerBase;
class IdleWorkerQueue;
class MetadataStorage;
class Preset;
class PresetManagerModel;

// The line a box adds when a preset file could not be rewritten (read-only, or a full disk): the write
// goes through a temporary, so the file holds what it held.
extern const char* const kPresetFileNotWritten;

// [GUI thread] Writes the preset to its file path, replacing an existing file only once the new one is
// complete. The favourite mark written is the one `index` holds for that file; a file it does not list
// (a new one, or index null or unreadable) gets the preset's own mark; while another instance's lock
// refuses that read, a file already there is not written and why is the lock's text. True when the file was written; no
// message is shown, why (when given) says what failed and its cause.
bool writeBrowserPresetFile(const Preset& preset, const Bank& bank, MetadataStorage* index, std::string* why = nullptr);

// [GUI thread] Writes the bank's current sound as a new preset "init", "init (1)", ... into the model's
// selected folder (the workspace's top for a factory folder), indexes it and makes it the working
// preset's file. Then publishes HighlightLoadedPresetEvent and queues a folder recount, with
// `afterRecount` (may be null; the queue takes its reference) chained behind it. False, silently, when
// no free name exists, and with a box when the folder is refused (LibraryFolder) or the write fails (the
// working preset keeps its place then); an indexing failure leaves the file for the next rescan.
bool createInitPresetInFolder(PresetManagerModel& model, Bank& bank, Config& config, IEventBus& bus,
                              IdleWorkerQueue& queue, IdleWorkerBase* afterRecount = nullptr);
