#pragma once

#include <ostream>
#include <string>

#include <gtest/gtest.h>

#include <QString>

#include "Quenvale/look/AccessibleNames.h"
#include "Quenvale/naming/NamingInspector.h"
#include "support/NamingFixtures.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

// Failure messages show texts as text.
inline void PrintTo(const QString& text, std::ostream* out) { *out << '"' << text.toStdString() << '"'; }

namespace quenvale::test {

// The window over the small fixture catalogue (AMBForst, DOORWood, FOLYCloth and a few more), with
// the locale of searches and comparisons pinned, and shortcuts to the naming inspector.
class NamingViewTest : public ::testing::Test {
protected:
    void SetUp() override {
        rig.catalogue = &catalogue;
        prepare();
        rig.start();
    }
    // Runs before the window is made: a test that prepares the settings store overrides it.
    virtual void prepare() {}

    NamingInspector& inspector() { return *rig.find<NamingInspector>(QString::fromUtf8(accessible::namingInspector)); }

    // A recording of `seconds` at 1,000 Hz, loaded and selected.
    WaveFile addSelected(const std::string& name, double seconds = 3) {
        const WaveFile wave = rig.addRecording(name, seconds);
        rig.model().select(wave.url);
        rig.runTasks();
        return wave;
    }
    // Cuts the selected recording's automatic plan into pieces of `seconds` with no tail merging.
    void pieces(int seconds) {
        rig.model().setTargetUnit(DurationUnit::seconds);
        rig.model().setTarget(std::to_string(seconds));
        rig.model().setTail("0");
        rig.processEvents();
    }
    void setNaming(const UCSNaming& naming) {
        rig.model().setNaming(naming);
        rig.processEvents();
    }

    UCSCatalogue catalogue = namingCatalogue();
    InterfaceRig rig{InterfaceRig::Start::later};
};

inline QString qs(const std::string& text) { return QString::fromStdString(text); }

}  // namespace quenvale::test
