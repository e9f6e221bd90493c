// The section classes the editor knows, by the class name of the panel layout. A class without a
// row is built as a plain Section showing its background, so a panel joins the editor by adding
// its row here, for example:
//   {"FltGUI", &makeSection<FltGUI>, nullptr, nullptr, nullptr, nullptr, nullptr},
// Selectors give an attach hook that adds their pages to the frame; a page that a selector leaves
// out of the frame is released by the editor when it closes its sections.
#include <cstring>

#include "editor/EditorBase.h"
#include "editor/Section.h"

namespace {

// The common constructor of every section class.
template <class T>
[[maybe_unused]] Section* makeSection(EffectBase* effect, int32_t id, int32_t first, const CRect& rect, CFrame* frame, CBitmap* background) {
    return new T(effect, id, first, rect, frame, background);
}

// class name, maker, attach, status, parameter status, learn button off, preset switch
const SectionKind kSectionKinds[] = {
    {"Section", &makeSection<Section>, nullptr, nullptr, nullptr, nullptr, nullptr},
};

}  // namespace

const SectionKind* EditorBase::findKind(const char* className) {
    if (!className) return nullptr;
    for (const SectionKind& k : kSectionKinds)
        if (std::strcmp(k.className, className) == 0) return &k;
    return nullptr;
}
