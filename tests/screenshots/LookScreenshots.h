#pragma once

#include "support/ui/InterfaceRig.h"

namespace quenvale::test {

// A four-channel recording cut in four, selected, with the monitor picker's list open.
void monitorListOpen(InterfaceRig& rig);
// A recording of one segment, selected: the tools that need one segment are on, "交叉淡化", "听切点"
// and the undo button are off.
void oneSegment(InterfaceRig& rig);
// A recording cut into 100,000 segments, the list scrolled to its end.
void hundredThousandSegments(InterfaceRig& rig);
// The segment name editor open on a Chinese name of two lines, and of five.
void nameEditorTwoLines(InterfaceRig& rig);
void nameEditorFiveLines(InterfaceRig& rig);
// The start-time editor refusing a typed time, the window at its default size and at its minimum.
void startTimeRefused(InterfaceRig& rig);
void startTimeRefusedSmall(InterfaceRig& rig);
// An audition problem in the transport bar, the window at its minimum size.
void playProblemSmall(InterfaceRig& rig);

}  // namespace quenvale::test
