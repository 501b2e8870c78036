#include <gtest/gtest.h>

#include "Quenvale/workbench/AccessibleNames.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

TEST(WorkbenchFrame, Starts) {
    test::InterfaceRig rig;
    EXPECT_TRUE(rig.has(QString::fromUtf8(accessible::emptyWorkspace)));
}

}  // namespace
}  // namespace quenvale
