/*
 * Hands over plain function pointers, one to the quick-save panel and one to the editor's section
 * kinds; no dialog is built here.
 */
#include "browser/BrowserSections.h"

#include "browser/EditPresetInfoSectionDialog.h"
#include "browser/QuickPresetSaveDialog.h"
#include "editor/EditorBase.h"
#include "editor/QuickSavePanel.h"

void registerBrowserSections() {
    QuickSavePanel::setMaker(&QuickPresetSaveDialog::make);
    EditorBase::registerKind({"EditPresetInfoSectionDialog", &EditPresetInfoSectionDialog::create, nullptr, nullptr,
                              nullptr, nullptr, nullptr, nullptr});
}
