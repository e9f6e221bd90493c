#pragma once
// The one interface through which editor objects (panels, dialogs, the preset browser) reach the
// plug-in instance and the editor. Every operation is called on the GUI thread.
// Two operations have bodies here (isThemeAvailable, sendNote); the rest are abstract.
#include <cstdint>
#include <list>
#include <map>
#include <string>

class Mutex;
class Chunk;
class Bank;
class Config;
class EventBus;
class MetadataStorage;
class PresetManagerModel;
class MidiLearnTable;
class MicrotuningState;
class UndoItemBase;
class CBitmap;
class Section;
struct CPoint;
struct ToUIMessage;
struct FromUIMessage;
struct EngineStatus;

class EffectBase {
public:
    virtual ~EffectBase() = default;

    // [GUI thread] The lock that editor objects working across threads share.
    virtual Mutex* getMutex() = 0;
    virtual Chunk* getChunk() = 0;
    virtual Bank* getBank() = 0;
    virtual Config* getConfig() = 0;
    virtual EventBus* getEventBus() = 0;
    virtual MetadataStorage* getMetadataStorage() = 0;
    virtual PresetManagerModel* getPresetManagerModel() = 0;
    virtual MidiLearnTable* getMidiLearnTable() = 0;
    virtual MicrotuningState* getMicrotuning() = 0;
    virtual bool isBlockSizeTooLarge() = 0;
    // Undo and redo lists of parameter edits (newest first, at most 1024 each; items are owned
    // by the lists and deleted when run, dropped or cleared).
    virtual bool addParameterUndo(int32_t index) = 0;
    virtual void undo() = 0;
    virtual void redo() = 0;
    virtual void pushUndoItem(UndoItemBase* item) = 0;
    virtual void pushRedoItem(UndoItemBase* item) = 0;
    virtual bool canUndo() = 0;
    virtual bool canRedo() = 0;
    virtual void clearUndoHistory() = 0;
    virtual std::list<std::string>* getTextUndoList() = 0;
    // [GUI thread] A control's edit gesture (press to release, a wheel or key burst, a typed value):
    // while one is open, the first change of each parameter through setParameter records one undo
    // step with the value before it. source identifies the control; stepped marks a wheel notch or
    // key step, which continues the burst of the steps before it on the same control as long as
    // nothing else entered the undo lists. By default nothing is recorded.
    virtual void beginEditGesture(const void* source, bool stepped);
    virtual void endEditGesture(const void* source);
    // Every theme can be chosen unless an implementation says otherwise.
    virtual bool isThemeAvailable(int32_t themeIndex);
    virtual CBitmap* getBitmap(int32_t bitmapId) = 0;
    virtual void setScaleFactor(float scale) = 0;
    virtual float getScaleFactor() = 0;
    // Normalised value 0..1.
    virtual void setParameter(int32_t index, float value) = 0;
    virtual void showParameterStatus(int32_t index) = 0;
    virtual Section* getSection(int32_t sectionId) = 0;
    virtual void sendToPlugin(const FromUIMessage& message) = 0;
    virtual void sendToEditor(const ToUIMessage& message) = 0;
    virtual const EngineStatus* getStatusBlock() = 0;
    virtual bool isFrameOpen() = 0;
    virtual bool onStateReloaded() = 0;
    virtual void notifyAllParametersChanged() = 0;
    virtual int32_t getThemeId() = 0;
    // Fills and returns point: (x, y) moved by the correction stored for that bitmap, scale
    // index (1 to 3) and theme, else unchanged.
    virtual CPoint& getThemedPosition(CPoint& point, int32_t bitmapId, int32_t scaleIndex, double x, double y, int32_t themeId) = 0;
    virtual void getParameterName(int32_t index, char* buffer, int32_t length) = 0;
    virtual void getParameterText(int32_t index, float value, char* buffer, int32_t length, const std::map<int, int>* labels) = 0;
    virtual float getParameter(int32_t index) = 0;
    virtual void applyScale() = 0;
    virtual void resetScale() = 0;
    virtual void setReferenceNote(int32_t note) = 0;
    virtual void setA4FrequencyIndex(int32_t index) = 0;
    virtual void requestHistoryRefresh() = 0;
    // Velocity 0 to 127; 0 is a note off. Posts FromUI {252, note, velocity}.
    virtual void sendNote(int32_t note, int32_t velocity);
};
