#pragma once

#include "support/ui/InterfaceRig.h"

namespace quenvale::test {

// The rename workflow with UCS and plain recordings: three UCS files selected, with pending edits of
// their creator, of one sound name and of one number that is not a number, the sound names differing.
void renameUCSSelection(InterfaceRig& rig);
// A UCS file and a plain one selected together: nothing can be edited.
void renameMixedSelection(InterfaceRig& rig);
// The UCS selection in find and replace, a find text typed that two of the files hold.
void renameFindReplace(InterfaceRig& rig);

}  // namespace quenvale::test
