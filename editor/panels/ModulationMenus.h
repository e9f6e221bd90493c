#pragma once
// The modulation vocabulary of the synthesizer as option-menu texts: the labelled source list
// (source ids 0 to 32) and the labelled destination list (destination ids 0 to 229, grouped in
// submenus). A parameter that names a source or destination stores its id N as N / 999; the
// menus' order differs from the id order, so their readers go through the value maps the
// labelled form fills (id -> visible entry index, see MenuText).
// Used by the envelope and LFO target menus and by the matrix pages.
namespace ModulationMenus {

extern const char* const kSourceSpec;
// The source list without ids, for the matrix's further source menus.
extern const char* const kSourceSpecPlain;
extern const char* const kDestinationSpec;

}
