#pragma once
// The images linked into the library: theme 0 and every id from 900 up, at three scales.

namespace LibraryImages {
// [any thread] Hands the linked images to the toolkit layer; true when they are well formed.
bool registerWithToolkit();
}
