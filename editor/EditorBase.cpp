/*
 * Builds the editor's panel inside a frame the host shell supplies and keeps it in step with the
 * plug-in instance. buildSections makes the sections through the kind table, maps parameters to
 * them and subscribes to the effect's event bus. After that, onIdle is the path for news: it takes
 * messages from the ToUI queue under the lock, handleMessage passes them to sections or stores new
 * settings, and a wanted rebuild runs once the queue is empty. Preset events arrive through
 * process, which loads the bank and posts messages back into the same queue. closeSections has to
 * run before a new build, since the build clears the section tables without releasing what they
 * point to.
 */
#include "editor/EditorBase.h"

#include <chrono>
#include <thread>
#include <vector>

#include "core/Config.h"
#include "core/DialogEvents.h"
#include "core/ParameterIndexes.h"
#include "core/EffectBase.h"
#include "core/EventIds.h"
#include "core/PresetEvents.h"
#include "editor/BitmapIds.h"
#include "editor/Section.h"
#include "editor/controls/KnobDragMouseObserver.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/os/MutexGuard.h"
#include "storage/Bank.h"
#include "storage/Chunk.h"
#include "storage/LoadHistory.h"
#include "storage/Preset.h"
#include "platform/os/ThreadCheck.h"

namespace {

// Bounds the loops over parameters and the index checks. It must not exceed the 725 entries of
// parameterSections, which is indexed with it.
constexpr int32_t kParameters = kParameterCount;

// Which section owns each parameter: first parameter, last parameter, section id.
struct ParameterRange {
    // Both ends are inclusive, so a single parameter would be written with first equal to last.
    int32_t first, last, section;
};
// Rows are tried from top to bottom and the first match wins. A section may own several separate
// runs: section 2 has the mix levels and the oscillator mutes, section 31 has two runs and so has
// section 0. A parameter in no row reaches no section.
constexpr ParameterRange kParameterSections[] = {
    {P::mode, P::poly, 0},
    {P::bend_up, P::drift, 32},
    {P::x_comp, P::eq_hi_lev, 31},
    {P::mix_osc1, P::mix_osc4, 2},
    {P::osc1_type, P::osc1_mixto, 3},
    {P::osc2_type, P::osc2_mixto, 4},
    {P::osc3_type, P::osc3_mixto, 5},
    {P::osc4_type, P::osc4_mixto, 6},
    {P::flt1_type, P::flt_keytrack, 7},
    {P::env1_att, P::env1_vel2, 9},
    {P::env2_att, P::env2_vel2, 10},
    {P::env3_att, P::env3_vel2, 14},
    {P::env4_att, P::env4_vel2, 15},
    {P::lfo1_rate, P::lfo1_vel2, 11},
    {P::lfo2_rate, P::lfo2_vel2, 12},
    {P::lfo3_rate, P::lfo3_vel2, 16},
    {P::lfo4_rate, P::lfo4_vel2, 17},
    {P::shp_mode, P::shp_hq, 26},
    {P::phs_stages, P::phs_pre, 27},
    {P::chr_delay, P::chr_wet, 28},
    {P::del_timeL, P::del_wet, 29},
    {P::rev_mode, P::rev_wet, 30},
    {P::slot1_Src1, P::slot3_Trg4, 20},
    {P::slot4_Src1, P::slot6_Trg4, 21},
    {P::slot7_Src1, P::slot9_Trg4, 22},
    {P::slot10_Src1, P::slot12_Trg4, 23},
    {P::slot13_Src1, P::slot15_Trg4, 24},
    {P::osc1_mute, P::osc4_mute, 2},
    {P::stp1_start1, P::stp1_hold16, 13},
    {P::stp2_start1, P::stp2_hold16, 18},
    {P::arp_on, P::arp_note16, 19},
    {P::shp_mute, P::rev_mute, 25},
    {P::warm, P::soft, 31},
    {P::macro1, P::mod_wheel, 33},
    {P::anticlick, P::lfo_all_rt, 0},
};

// Scans the table linearly, which is cheap enough because buildSections stores the results in
// parameterSections. The -1 for an unlisted parameter is turned into a null section by
// getSection's range check.
int32_t sectionOfParameter(int32_t index) {
    for (const ParameterRange& r : kParameterSections)
        if (index >= r.first && index <= r.last) return r.section;
    return -1;
}

// Images the build preloads, as ranges of ids (first, last); 406 has no image.
constexpr std::pair<int32_t, int32_t> kPreloadRanges[] = {
    {2, 29}, {101, 107}, {201, 201}, {203, 203}, {401, 405}, {407, 440}, {501, 503},
    {601, 604}, {301, 310}, {701, 712}, {801, 807}, {900, 915},
};

// Section ids, which must agree with the ids in kParameterSections and in the layout. The four
// oscillator pages are kFirstOsc to kFirstOsc + 3, that is 3 to 6.
constexpr int32_t kOscSelector = 1, kOscMixer = 2, kFirstOsc = 3, kPageSelector = 8;
constexpr int32_t kFxSelector = 25, kPerfPanel = 33, kStep1 = 13, kStep2 = 18, kArp = 19;

// A section whose class is not in the table: its background only. The browser and the dialogs
// cover the panels and show themselves on request, so their stand-ins stay hidden.
Section* makePlaceholder(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background) {
    // The parameter list has to match PanelLayout::SectionMaker, since buildSections picks between
    // this function and a kind's own make through one pointer.
    auto* section = new Section(effect, id, first, rect, frame, background);
    if (id >= EditorBase::kPresetBrowser) section->setVisible(false);
    return section;
}

}  // namespace

EditorBase::EditorBase() = default;

EditorBase::~EditorBase() {
    {
        // Unsubscribing comes before the delete because the bus was obtained from the effect and
        // may not outlive it.
        MutexGuard g(&lock);
        if (subscribedBus) subscribedBus->unsubscribeAll(this);
        subscribedBus = nullptr;
        delete effect;
        effect = nullptr;
    }
    // A virtual call in a destructor runs EditorBase's own version, so an override in a derived
    // shell is not reached here.
    clearBitmapCache();
    // closeSections took it out of its frame; a frame that was never closed is not ours to touch.
    delete dragObserver;
}

// The three pointers are borrowed and must stay valid as long as the editor uses them. Draining
// needs both toUI and status: with either one null, onIdle leaves the queue alone.
void EditorBase::bindInstance(MessageQueue<ToUIMessage>* toUIQueue, MessageQueue<FromUIMessage>* fromUIQueue, const EngineStatus* block) {
    toUI = toUIQueue;
    fromUI = fromUIQueue;
    status = block;
}

void EditorBase::setEffect(EffectBase* e) {
    // Setting the same effect again must stop here, otherwise the delete below would destroy the
    // object that is then stored.
    if (effect == e) return;
    // The subscriptions belong to the old effect's instance.
    if (subscribedBus) subscribedBus->unsubscribeAll(this);
    subscribedBus = nullptr;
    delete effect;
    effect = e;
}

// Stores the values without rebuilding. getEditorRect follows the new scale and panel flag at
// once, while sections already built keep their look until the next build.
void EditorBase::setEditorSettings(int32_t themeIndex, int32_t scale, bool panelShown) {
    theme = themeIndex;
    scaleIndex = scale;
    perfPanelShown = panelShown;
}

EventBus* EditorBase::eventBus() { return effect ? effect->getEventBus() : nullptr; }

// The chunk's theme wins; the member is the fallback while there is no effect or no chunk. This is
// why ThemeChanged writes to both.
int32_t EditorBase::getThemeId() {
    Chunk* chunk = getChunk();
    return chunk ? chunk->getThemeId() : theme;
}

Config* EditorBase::getConfig() { return effect ? effect->getConfig() : nullptr; }
Chunk* EditorBase::getChunk() { return effect ? effect->getChunk() : nullptr; }

// Reads the scaleIndex and perfPanelShown members, so they must be set before the call, as
// buildSections and handleMessage do. With the panel hidden and a factor of 2, the result is 912 x
// 2 = 1824 wide and 535 x 2 = 1070 high.
CRect EditorBase::getEditorRect() {
    float s = BitmapIds::scaleFactor(scaleIndex);
    float w = (perfPanelShown ? 1024.f : 912.f) * s, h = 535.f * s;
    return CRect(0, 0, double(w), double(h));
}

// Gives a borrowed pointer, or null for an id not in the cache. buildSections empties the cache
// near its end, so a lookup is useful mainly while sections are being made.
CBitmap* EditorBase::getBitmap(int32_t id) {
    auto it = bitmapCache.find(id);
    return it == bitmapCache.end() ? nullptr : it->second;
}

// Gives up the cache's one reference per bitmap. A bitmap lives on where a control or the frame
// holds its own reference.
void EditorBase::clearBitmapCache() {
    for (auto& [id, bitmap] : bitmapCache)
        if (bitmap) bitmap->forget();
    bitmapCache.clear();
}

// With cache set, the reference from new belongs to the cache and the caller merely borrows the
// result. Without it, that reference passes to the caller, who must call forget.
CBitmap* EditorBase::loadBitmap(int32_t id, int32_t themeIndex, int32_t scale, bool cache) {
    int32_t t = BitmapIds::effectiveTheme(id, themeIndex);
    auto* bitmap = new CBitmap(CResourceDescription(t, BitmapIds::resourceId(id, themeIndex, scale)));
    if (cache) {
        // A second load of an id replaces the first; the cache holds one reference per id.
        auto [it, inserted] = bitmapCache.emplace(id, bitmap);
        // emplace leaves an existing entry untouched, so the old bitmap is released and replaced
        // by hand. A pointer fetched earlier for this id may be dead afterwards unless its user
        // took a reference.
        if (!inserted) {
            if (it->second) it->second->forget();
            it->second = bitmap;
        }
    }
    return bitmap;
}

void EditorBase::preloadBitmaps(int32_t themeIndex, int32_t scale) {
    // Both ends are loaded, so {201, 201} stands for one image. Id 406 is skipped by the gap
    // between {401, 405} and {407, 440}.
    for (auto [first, last] : kPreloadRanges)
        for (int32_t id = first; id <= last; ++id) loadBitmap(id, themeIndex, scale, true);
}

// The range check lets callers pass -1 from sectionOfParameter and get null back.
Section* EditorBase::getSection(int32_t id) { return id >= 0 && id < kSectionCount ? sections[size_t(id)] : nullptr; }

// Null as well before the first build and after closeSections, so callers must test the result.
Section* EditorBase::getParameterSection(int32_t index) const {
    return index >= 0 && index < kParameters ? parameterSections[size_t(index)] : nullptr;
}

const SectionKind* EditorBase::kindOf(int32_t id) { return findKind(PanelLayout::place(id).className); }

// False for an empty slot too: a section that was never made is not a placeholder.
bool EditorBase::isPlaceholder(int32_t id) const { return id >= 0 && id < kSectionCount && sections[size_t(id)] && placeholders[size_t(id)]; }

// A row can exist and still lack a make function; the top bar is then a plain Section. Checking
// the placeholder flag keeps the row's hooks from being called on it.
const SectionKind* EditorBase::topBarKind() {
    return getTopBar() && !placeholders[kTopBar] ? kindOf(kTopBar) : nullptr;
}

// Every section's status request arrives here through its effect and is shown by the top bar.
void EditorBase::showParameterStatus(int32_t index) {
    const SectionKind* kind = topBarKind();
    if (kind && kind->showParameterStatus) kind->showParameterStatus(getTopBar(), index);
}

// The frame must still hold its children when they are checked: sections outside it are released
// one by one, those inside by removeAll. Swapping the two steps would make each section look like
// an outsider and release the inner ones twice. With a null frame the tables are merely cleared
// and the drag observer stays.
void EditorBase::closeSections(CFrame* frame) {
    if (dragObserver && frame) {
        dragObserver->detachOverlay();
        delete dragObserver;
        dragObserver = nullptr;
    }
    if (frame) {
        // Pages a selector did not put into the frame (and placeholders' hidden pages) are ours to release.
        for (Section* s : sections)
            if (s && !frame->isChild(s, true)) s->forget();
        frame->removeAll(true);
    }
    // From here on lookups give null, so messages arriving before the next build are dropped by
    // the null checks instead of reaching deleted sections.
    sections.fill(nullptr);
    placeholders.fill(false);
    parameterSections.fill(nullptr);
}

// Does nothing when the selector has not been built yet, is a placeholder or has no attach hook.
// The calls in buildSections therefore depend on the layout's creation order.
void EditorBase::attachPages(int32_t selectorId) {
    Section* selector = getSection(selectorId);
    const SectionKind* kind = kindOf(selectorId);
    // Every selector has its row now; a page no selector attaches stays out of the frame and is
    // released by closeSections.
    if (selector && !placeholders[size_t(selectorId)] && kind && kind->attach) kind->attach(selector, *this);
}

// The steps build on each other: settings, images, sections, parameter map, values, captions, then
// bus subscription. Without a frame nothing changes, not even the stored settings.
void EditorBase::buildSections(CFrame* frame, bool panelShown, int32_t themeIndex, int32_t scale) {
    if (!frame) return;
    theme = themeIndex;
    scaleIndex = scale;
    perfPanelShown = panelShown;
    // A stale drain would repeat values the build reads afresh below.
    if (status && toUI) {
        ToUIMessage m;
        while (toUI->take(m)) {}
    }
    CBitmap* background =
        loadBitmap(panelShown ? PanelLayout::kEditorBackgroundPerf : PanelLayout::kEditorBackground, themeIndex, scale, true);
    // The frame takes its own reference here, before preloadBitmaps, which could replace a cached
    // entry, and before the cache is cleared.
    frame->setBackground(background);
    preloadBitmaps(themeIndex, scale);
    float s = BitmapIds::scaleFactor(scale);
    setScaleFactor(s);
    CRect r = getEditorRect();
    frame->setSize(r.getWidth(), r.getHeight());
    frame->setPopupScale(s);

    sections.fill(nullptr);
    placeholders.fill(false);
    for (int32_t id : PanelLayout::creationOrder()) {
        const SectionKind* kind = kindOf(id);
        // A missing row and a row without make both lead to the placeholder maker.
        PanelLayout::SectionMaker maker = kind && kind->make ? kind->make : &makePlaceholder;
        PanelLayout::create(id, sections.data(), effect, frame, double(s), panelShown, maker);
        // The slot is tested as well, because create may leave it empty.
        placeholders[size_t(id)] = sections[size_t(id)] && maker == &makePlaceholder;
        // Id 6, the last oscillator page. The selector, the mixer and pages 3 to 5 must come
        // earlier in the creation order, or they are not yet there to be attached and added.
        if (id == kFirstOsc + 3) {
            attachPages(kOscSelector);
            // The mixer and the selector enter the frame after the oscillator pages, the mixer first.
            for (int32_t own : {kOscMixer, kOscSelector})
                if (Section* sec = getSection(own); sec && !frame->isChild(sec)) frame->addView(sec);
        }
        if (id == kPageSelector) attachPages(kPageSelector);
        if (id == kFxSelector) attachPages(kFxSelector);
    }

    // Over every section: the drag overlay dims them all and is found above them.
    if (effect) {
        // An observer from an earlier build on this same frame must take its overlay out before it
        // is deleted. If its frame is a different one, that frame is left alone.
        if (dragObserver && dragObserver->getFrame() == frame) dragObserver->detachOverlay();
        delete dragObserver;
        dragObserver = new KnobDragMouseObserver(frame, effect);
        frame->registerMouseObserver(dragObserver);
    }
    // The controls hold their own references now: the cache is empty between builds.
    clearBitmapCache();
    // Filled after the loop, when the sections exist, and before deliverAllParameters, which finds
    // its targets through this table.
    for (int32_t i = 0; i < kParameters; ++i) parameterSections[size_t(i)] = getSection(sectionOfParameter(i));
    if (status && status->parameterValues) deliverAllParameters();
    pushStatus();
    labelControls(frame);
    for (Section* sec : sections)
        if (sec) sec->refreshGraphics();
    // The bus is remembered so that setEffect and the destructor can unsubscribe from the very bus
    // used here.
    if (EventBus* bus = eventBus()) {
        for (int32_t id : {EventIds::OnPresetLoaded, EventIds::CloseAsyncMessageDialog, EventIds::OnFrameActivate,
                           EventIds::OnSetPresetInitValues})
            bus->subscribe(id, this);
        subscribedBus = bus;
    }
}

// Sections first caption themselves. Then the marks of those without a background are gathered and
// painted together into one new frame background, so the frame's picture is replaced at most once
// per build.
void EditorBase::labelControls(CFrame* frame) {
    for (Section* sec : sections)
        if (sec) sec->labelControls();
    // Sections without a picture of their own (mixer, wheels, performance panel) caption their
    // controls on the editor's background.
    CBitmap* background = frame->getBackground();
    if (!background || background->getWidth() < 1) return;
    std::vector<Section::CaptionMark> marks;
    for (Section* sec : sections)
        if (sec && !sec->getBackground() && sec->isVisible() && frame->isChild(sec)) {
            const std::vector<CRect> covered = captionCover(sec, frame);
            // Passing the section's top left corner puts the marks in frame coordinates, the same
            // system as the covered rectangles.
            std::vector<Section::CaptionMark> own = sec->planCaptions(true, sec->getViewSize().getTopLeft(), nullptr, &covered);
            marks.insert(marks.end(), own.begin(), own.end());
        }
    if (marks.empty()) return;
    // Paints on a bitmap derived from the background, not on the background itself. The recipe
    // string describes the marks, so different captions give a different key.
    CBitmap* composed = CBitmap::derive(background, "captions:" + Section::recipeOf(marks), [&](CDrawContext& c) {
        Section::pickColours(marks, c);
        Section::paintCaptions(c, marks);
    });
    frame->setBackground(composed);
    // The frame holds its own reference by now, so the one received from derive is given back.
    composed->forget();
}

// Looks for panels that overlap the section partly. Hidden panels and those outside the frame
// cover nothing and are passed over.
std::vector<CRect> EditorBase::captionCover(const Section* sec, CFrame* frame) const {
    std::vector<CRect> covered;
    const CRect place = sec->getViewSize();
    // The browser and the dialogs are shown in place of the whole face.
    for (int32_t id = 0; id < kPresetBrowser; ++id) {
        Section* other = sections[size_t(id)];
        if (!other || other == sec || !other->isVisible() || !frame->isChild(other)) continue;
        const CRect o = other->getViewSize();
        CRect common = o;
        common.bound(place);
        // A panel that contains the whole section is skipped, as it would leave no room for
        // captions. For a section at (0, 0, 100, 50), a panel at (50, 0, 200, 50) overlaps in (50,
        // 0, 100, 50) and counts, while one at (0, 0, 300, 300) gives back the section itself and
        // does not.
        if (common.isEmpty() || common == place) continue;
        if (other->getBackground()) {
            covered.push_back(o);
            continue;
        }
        for (int32_t i = 0; i < other->getNbViews(); ++i) {
            // Child views are placed relative to their section. A control at (10, 5) in a section
            // at (200, 300) lands at (210, 305) in the frame.
            CRect r = other->getView(i)->getViewSize();
            r.offset(o.left, o.top);
            covered.push_back(r);
        }
    }
    return covered;
}

// Builds nothing and reports success. rebuild relies on the shell's override to fill the frame
// again after closeSections has emptied it.
bool EditorBase::openEditor(CFrame*) { return true; }

void EditorBase::resizeHostView(CFrame*, const CRect&) {}

void EditorBase::sendToPlugin(const FromUIMessage& m) {
    if (fromUI) fromUI->post(m);
}

void EditorBase::sendToEditor(const ToUIMessage& m) {
    if (toUI) toUI->post(m);
}

void EditorBase::requestHistoryRefresh() {
    // The latch allows one post per load. It is set below after posting and changed again by
    // OnPresetLoaded in process, so repeated requests in between have no effect.
    if (historyLatch) return;
    // The row of the preset loaded now travels with the message: another load before the next idle
    // tick must not be recorded in its place.
    Bank* bank = effect ? effect->getBank() : nullptr;
    const int32_t presetId = bank ? bank->getCurrentWorkingPreset()->getDatabaseId() : -1;
    sendToEditor({ToUIType::AddToLoadHistory, presetId, 0.0f});
    historyLatch = true;
}

// Master volume can go to two places, its owning section and the preset browser, since the table
// names one owner per parameter. An index out of range finds no section and is ignored.
void EditorBase::deliverParameter(int32_t index, float value) {
    if (Section* s = getParameterSection(index)) s->parameterChanged(index, value);
    if (index == kMasterVolume)
        if (Section* browser = getSection(kPresetBrowser)) browser->parameterChanged(index, value);
}

// Reads the values from the status block at the time of the call, not from a message, so several
// AllParametersChanged messages in a row show the current state each time.
void EditorBase::deliverAllParameters() {
    if (!status || !status->parameterValues) return;
    for (int32_t i = 0; i < kParameters; ++i)
        if (Section* s = getParameterSection(i)) s->parameterChanged(i, status->parameterValues[i]);
    if (Section* browser = getSection(kPresetBrowser)) browser->parameterChanged(kMasterVolume, status->parameterValues[kMasterVolume]);
}

void EditorBase::pushStatus() {
    if (!status) return;
    int32_t values[EngineStatus::kValueCount];
    // The values are read once into a local array, so the four panels are handed the same numbers.
    for (int k = 0; k < EngineStatus::kValueCount; ++k) values[k] = status->value(k);
    for (int32_t id : {kPerfPanel, kStep1, kStep2, kArp}) {
        Section* s = getSection(id);
        const SectionKind* kind = s && !placeholders[size_t(id)] ? kindOf(id) : nullptr;
        if (kind && kind->pushStatus) kind->pushStatus(s, values);
    }
}

// Runs inside onIdle with the editor lock held. Settings messages store the new value and raise
// rebuildWanted instead of rebuilding here, so a scale and a theme change in the same drain cost
// one rebuild.
void EditorBase::handleMessage(const ToUIMessage& m, bool& rebuildWanted) {
    Chunk* chunk = getChunk();
    switch (m.type) {
        case ToUIType::ParameterChanged:
            deliverParameter(m.index, m.value);
            break;
        case ToUIType::AllParametersChanged:
            deliverAllParameters();
            if (CFrame* f = getOpenFrame()) f->invalid();
            break;
        case ToUIType::ParameterMovedByController:
            showParameterStatus(m.index);
            break;
        case ToUIType::MidiLearnEnded: {
            const SectionKind* kind = topBarKind();
            if (kind && kind->switchLearnButtonOff) kind->switchLearnButtonOff(getTopBar());
            break;
        }
        case ToUIType::ScaleChanged: {
            // Only the three scales have images; anything else would build a broken editor.
            int32_t v = int32_t(m.value);
            if (v < 1 || v > 3) break;
            scaleIndex = v;
            if (chunk) chunk->setGuiScale(v);
            if (Config* c = getConfig()) c->guiScaleIndex = v;
            rebuildWanted = true;
            break;
        }
        case ToUIType::ThemeChanged: {
            int32_t v = int32_t(m.value);
            if (v < 0 || v > 4) break;
            theme = v;
            // The chunk must be updated too, because getThemeId prefers its value. The config is
            // written to disk later, in rebuild.
            if (chunk) chunk->setThemeId(v);
            if (Config* c = getConfig()) c->themeId = v;
            rebuildWanted = true;
            break;
        }
        case ToUIType::PerfPanelShown: {
            perfPanelShown = m.value > 0;
            if (chunk) chunk->setPerfPanelShown(perfPanelShown ? 1 : 0);
            if (Config* c = getConfig()) c->showPerfPanel = perfPanelShown ? 1 : 0;
            rebuildWanted = true;
            break;
        }
        case ToUIType::MidiPresetAction: {
            // The index carries the action: 5 selects preset 5, -11 means next and -12 previous,
            // both with index -1. Another negative value such as -3 leaves kind at -1 and is
            // ignored, so the SwitchPresetEvent kinds must not be negative.
            int32_t kind = -1, index = -1;
            if (m.index >= 0) kind = SwitchPresetEvent::kByIndex, index = m.index;
            else if (m.index == -11) kind = SwitchPresetEvent::kNext;
            else if (m.index == -12) kind = SwitchPresetEvent::kPrevious;
            if (kind < 0) break;
            SwitchPresetEvent e(kind, index, true, false, effect && effect->isFrameOpen());
            // The event lives on the stack, so a handler must not keep its address once publish
            // returns.
            if (EventBus* bus = eventBus()) bus->publish(&e);
            break;
        }
        case ToUIType::CloseAsyncMessageDialog: {
            CloseMessageDialogEvent e(true);
            if (EventBus* bus = eventBus()) bus->publish(&e);
            break;
        }
        case ToUIType::RedrawFrame:
            if (CFrame* f = getOpenFrame()) f->invalid();
            break;
        case ToUIType::HistoryRefreshRequest:
            requestHistoryRefresh();
            break;
        case ToUIType::AddToLoadHistory: {
            MetadataStorage* storage = effect ? effect->getMetadataStorage() : nullptr;
            EventBus* bus = eventBus();
            // m.index is the database id stored when the message was posted, so a preset loaded
            // since then does not take its place.
            if (storage && bus && recordsLoadHistory()) recordPresetLoad(*storage, *bus, m.index);
            break;
        }
        default:
            break;
    }
}

// Expects the new settings to be in the members already, since the size is computed from them. The
// frame's lock is held from closing the old sections until the new ones are in, so others that
// take this lock do not meet a half-built frame.
void EditorBase::rebuild(CFrame* frame) {
    frame->getLock()->lock();
    // Saves the values handleMessage has just put into the config.
    if (Config* c = getConfig()) c->save();
    closeSections(frame);
    frame->setBackground(nullptr);
    CRect r = getEditorRect();
    frame->setSize(r.getWidth(), r.getHeight());
    resizeHostView(frame, r);
    openEditor(frame);
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    frame->getLock()->unlock();
    // Asks for a full redraw once the frame's lock is free again.
    frame->invalid();
}

void EditorBase::onIdle() {
    ZELVO_EXPECT_THREAD(Gui, "EditorBase::onIdle");
    ZELVO_EXPECT_NOT_AUDIO("EditorBase::onIdle");
    // Held for the whole tick, including a rebuild and the top bar's idle hook. Code that takes
    // getMutex waits until the tick ends.
    MutexGuard g(&lock);
    CFrame* frame = getOpenFrame();
    bool rebuildWanted = false;
    if (status && toUI) {
        ToUIMessage m;
        // A parameter a MIDI controller moved ends on the instance's value: the controller's notice
        // comes from the audio thread and the echo of an edit from the editor's, and notices of two
        // threads are taken in no set order, so the older value could otherwise be shown last.
        std::vector<int32_t> moved;
        // Messages posted by the handlers themselves, such as the history row requested by
        // HistoryRefreshRequest, can be taken in this same loop.
        while (toUI->take(m)) {
            handleMessage(m, rebuildWanted);
            if (m.type == ToUIType::ParameterMovedByController && m.index >= 0 && m.index < kParameters) moved.push_back(m.index);
        }
        // Runs after the loop to have the last word. If the queue held 0.4 from the controller and
        // then an older echo of 0.6, the section showed 0.6 until this step delivers the
        // instance's value.
        if (status->parameterValues)
            for (int32_t index : moved) deliverParameter(index, status->parameterValues[index]);
    }
    pushStatus();
    // Must wait until the drain is over, as it deletes the sections the handlers use. With no open
    // frame the request lapses, but the settings are stored already.
    if (frame && rebuildWanted) rebuild(frame);
    // The top bar of the build that stands now (a rebuild above replaced the old one).
    if (const SectionKind* kind = topBarKind(); kind && kind->idle) kind->idle(getTopBar());
    if (frame) frame->idle();
}

// Does nothing without a bank or a preset. The bank is filled before the engine is told to reload,
// so the reload finds the new values.
void EditorBase::applyPreset(const Preset* preset) {
    Bank* bank = effect ? effect->getBank() : nullptr;
    if (!bank || !preset) return;
    // Entry 0 is selected first so that the load goes into it.
    bank->selectPreset(0);
    bank->loadPreset(preset, false);
    sendToPlugin({FromUIType::ReloadParameters, 0, 0.0});
    const SectionKind* kind = topBarKind();
    // Either the top bar performs the switch at its idle tick, or, with no such hook, the effect
    // announces the change directly.
    if (kind && kind->requestPresetSwitch) kind->requestPresetSwitch(getTopBar(), 0);
    else if (effect) effect->notifyAllParametersChanged();
}

void EditorBase::process(IEvent* event) {
    if (!event) return;
    switch (event->getType()) {
        case EventIds::OnFrameActivate: {
            CFrame* frame = getOpenFrame();
            if (frame && getTopBar()) frame->setFocusView(getTopBar());
            break;
        }
        case EventIds::CloseAsyncMessageDialog:
            // Posted instead of handled here, so the dialog closes when onIdle next takes the
            // message and not in the middle of this event.
            sendToEditor({ToUIType::CloseAsyncMessageDialog, 0, 0.0f});
            break;
        case EventIds::OnPresetLoaded: {
            // The cast rests on the type id alone, so an event with this id must really be an
            // OnPresetLoadedEvent.
            auto* e = static_cast<OnPresetLoadedEvent*>(event);
            applyPreset(e->getParam());
            // Must come before the request below, which tests the latch. With skipHistory true the
            // latch is set and the request returns at once; with false it posts one row and sets
            // the latch itself.
            historyLatch = e->skipHistory;
            if (e->getParam()) requestHistoryRefresh();  // one history row per load, at the next idle tick
            break;
        }
        // Handled like a load, but without touching the latch or asking for a history row.
        case EventIds::OnSetPresetInitValues: {
            // The browser model's init-values flag waits for the model (the instance has none yet).
            Bank* bank = effect ? effect->getBank() : nullptr;
            if (bank) applyPreset(bank->getWorkingPreset(-1));
            break;
        }
        default:
            break;
    }
}
