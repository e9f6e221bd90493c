/*
 * Implements the delegate's methods as single calls through the stored effect pointer, with no
 * state, lock or check of their own. The pointer is dereferenced unconditionally, so it must be
 * non-null and alive for every call. Each call is virtual on the wrapped object, so delegates can
 * be stacked. Work that the wrapped effect starts itself runs on that effect and does not come
 * back through an override in a subclass of the delegate.
 */
#include "editor/EffectBaseDelegate.h"

Mutex* EffectBaseDelegate::getMutex() { return effect->getMutex(); }
Chunk* EffectBaseDelegate::getChunk() { return effect->getChunk(); }
Bank* EffectBaseDelegate::getBank() { return effect->getBank(); }
Config* EffectBaseDelegate::getConfig() { return effect->getConfig(); }
EventBus* EffectBaseDelegate::getEventBus() { return effect->getEventBus(); }
MetadataStorage* EffectBaseDelegate::getMetadataStorage() { return effect->getMetadataStorage(); }
PresetManagerModel* EffectBaseDelegate::getPresetManagerModel() { return effect->getPresetManagerModel(); }
MidiLearnTable* EffectBaseDelegate::getMidiLearnTable() { return effect->getMidiLearnTable(); }
MicrotuningState* EffectBaseDelegate::getMicrotuning() { return effect->getMicrotuning(); }
bool EffectBaseDelegate::isBlockSizeTooLarge() { return effect->isBlockSizeTooLarge(); }
// EffectBaseImpl records the value the parameter has at this moment, so call it before
// setParameter; afterwards the entry would hold the new value.
bool EffectBaseDelegate::addParameterUndo(int32_t index) { return effect->addParameterUndo(index); }
// Entries that EffectBaseImpl creates hold its own pointer, so replaying them calls its
// setParameter directly, not one overridden on a delegate.
void EffectBaseDelegate::undo() { effect->undo(); }
void EffectBaseDelegate::redo() { effect->redo(); }
// With EffectBaseImpl behind it, the undo list takes ownership of the item and later deletes it. A
// null item is ignored, and pushing a 1025th item deletes the oldest.
void EffectBaseDelegate::pushUndoItem(UndoItemBase* item) { effect->pushUndoItem(item); }
void EffectBaseDelegate::pushRedoItem(UndoItemBase* item) { effect->pushRedoItem(item); }
bool EffectBaseDelegate::canUndo() { return effect->canUndo(); }
bool EffectBaseDelegate::canRedo() { return effect->canRedo(); }
void EffectBaseDelegate::clearUndoHistory() { effect->clearUndoHistory(); }
std::list<std::string>* EffectBaseDelegate::getTextUndoList() { return effect->getTextUndoList(); }
// EffectBaseImpl compares the source by address only and never dereferences it. The matching
// endEditGesture must pass the same pointer, because a different one leaves the gesture open.
void EffectBaseDelegate::beginEditGesture(const void* source, bool stepped) { effect->beginEditGesture(source, stepped); }
void EffectBaseDelegate::endEditGesture(const void* source) { effect->endEditGesture(source); }
bool EffectBaseDelegate::isThemeAvailable(int32_t themeIndex) { return effect->isThemeAvailable(themeIndex); }
CBitmap* EffectBaseDelegate::getBitmap(int32_t bitmapId) { return effect->getBitmap(bitmapId); }
void EffectBaseDelegate::setScaleFactor(float scale) { effect->setScaleFactor(scale); }
float EffectBaseDelegate::getScaleFactor() { return effect->getScaleFactor(); }
void EffectBaseDelegate::setParameter(int32_t index, float value) { effect->setParameter(index, value); }
void EffectBaseDelegate::showParameterStatus(int32_t index) { effect->showParameterStatus(index); }
Section* EffectBaseDelegate::getSection(int32_t sectionId) { return effect->getSection(sectionId); }
void EffectBaseDelegate::sendToPlugin(const FromUIMessage& message) { effect->sendToPlugin(message); }
void EffectBaseDelegate::sendToEditor(const ToUIMessage& message) { effect->sendToEditor(message); }
const EngineStatus* EffectBaseDelegate::getStatusBlock() { return effect->getStatusBlock(); }
bool EffectBaseDelegate::isFrameOpen() { return effect->isFrameOpen(); }
bool EffectBaseDelegate::onStateReloaded() { return effect->onStateReloaded(); }
void EffectBaseDelegate::notifyAllParametersChanged() { effect->notifyAllParametersChanged(); }
int32_t EffectBaseDelegate::getThemeId() { return effect->getThemeId(); }
// The result is written into point and the returned reference is that same object. With
// EffectBaseImpl's initial offsets, bitmap 601 at scale index 1 in theme 3 moves from (100, 50) to
// (92, 42).
CPoint& EffectBaseDelegate::getThemedPosition(CPoint& point, int32_t bitmapId, int32_t scaleIndex, double x, double y, int32_t themeId) { return effect->getThemedPosition(point, bitmapId, scaleIndex, x, y, themeId); }
void EffectBaseDelegate::getParameterName(int32_t index, char* buffer, int32_t length) { effect->getParameterName(index, buffer, length); }
void EffectBaseDelegate::getParameterText(int32_t index, float value, char* buffer, int32_t length, const std::map<int, int>* labels) { effect->getParameterText(index, value, buffer, length, labels); }
float EffectBaseDelegate::getParameter(int32_t index) { return effect->getParameter(index); }
void EffectBaseDelegate::applyScale() { effect->applyScale(); }
void EffectBaseDelegate::resetScale() { effect->resetScale(); }
void EffectBaseDelegate::setReferenceNote(int32_t note) { effect->setReferenceNote(note); }
void EffectBaseDelegate::setA4FrequencyIndex(int32_t index) { effect->setA4FrequencyIndex(index); }
void EffectBaseDelegate::requestHistoryRefresh() { effect->requestHistoryRefresh(); }
void EffectBaseDelegate::sendNote(int32_t note, int32_t velocity) { effect->sendNote(note, velocity); }
