#pragma once

#include <gtest/gtest.h>

#include "support/ui/InterfaceRig.h"

// What the tests of the cut pane's views start from.
namespace quenvale::test {

// A selected 20-second recording at 1 kHz in four 5-second segments: cuts at 5000, 10000, 15000.
inline WaveFile fourSegments(InterfaceRig& rig, std::uint16_t channels = 2) {
    const WaveFile wave = rig.addRecording("take.wav", 20, channels);
    rig.model().setTargetUnit(DurationUnit::seconds);
    rig.model().setTarget("5");
    rig.model().select(wave.url);
    rig.runTasks();
    return wave;
}

// Lets the fake output hear one buffer and the cursor timer tick.
inline void hearABuffer(InterfaceRig& rig) {
    ASSERT_TRUE(rig.fake.output()->finishNext());
    rig.fake.timers.fire();
    rig.processEvents();
}

}  // namespace quenvale::test
