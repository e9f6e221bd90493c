#pragma once
// The preset browser's editor sections and the top bar's quick-save panel, made known to the editor,
// which sits below the browser and cannot name them itself.

// [main thread, before an editor opens] Idempotent.
void registerBrowserSections();
