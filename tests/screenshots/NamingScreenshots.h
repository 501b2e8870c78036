#pragma once

#include "support/ui/InterfaceRig.h"

namespace quenvale::test {

// The naming inspector filled in: three recordings, the second selected, all seven fields, the
// further fields open, two presets of which one matches, the preview of the second of four segments.
void namingFilled(InterfaceRig& rig);
// The same with the category popup open on a search.
void categoryChooserOpen(InterfaceRig& rig);
// The chooser open over a search, the keyboard moved down to its second match.
void categoryChooserKeys(InterfaceRig& rig);
// The same with the preset menu open on its default-preset submenu.
void presetMenuOpen(InterfaceRig& rig);
// The same with the preset editor open, a name typed and a refusal shown.
void presetEditorOpen(InterfaceRig& rig);

}  // namespace quenvale::test
