#include <gtest/gtest.h>

#include "ProgramRun.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

const std::filesystem::path runScript = std::filesystem::path(QUENVALE_SOURCE_DIR) / "scripts" / "run.sh";

TEST(RunCommand, WithoutADisplayItSaysSo) {
    test::TempDir folder;
    const test::Finished run = test::ProgramRun{runScript, {"a.wav"}, folder.path(),
                                                {{"DISPLAY", std::nullopt}, {"WAYLAND_DISPLAY", std::nullopt},
                                                 {"QUENVALE_BUILD_DIR", QUENVALE_BINARY_DIR}}}
                                   .run();
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.err,
              "Quenvale needs a display to show its window, and none is set (neither DISPLAY nor WAYLAND_DISPLAY).\n");
    EXPECT_EQ(run.out, "");
}

}  // namespace
}  // namespace quenvale
