#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include <sys/stat.h>

#include "ProgramRun.h"
#include "XvfbDisplay.h"
#include "support/TempDir.h"
#include "support/WavBuilder.h"

namespace quenvale {
namespace {

const std::filesystem::path runScript = std::filesystem::path(QUENVALE_SOURCE_DIR) / "scripts" / "run.sh";

// As a new user would: a fresh home and settings, a recording named relative to the folder the
// command is typed in. The probe, preloaded into the program, reports the window once it shows
// the recording selected and quits: the never saved recording is asked about, Escape keeps the
// program running, and "不保存" ends it.
TEST(RunCommand, TheWindowComesUpWithItsFileImported) {
    test::XvfbDisplay x;
    ASSERT_FALSE(x.display().empty()) << "Xvfb did not start";
    test::TempDir root;
    for (const char* folder : {"home", "run", "takes"}) std::filesystem::create_directory(root / folder);
    ::chmod((root / "run").c_str(), 0700);
    test::simpleWav(2, 48000, 16, 48000 * 3).write(root / "takes" / "第一条.wav");
    const std::filesystem::path report = root / "probe.txt";
    const test::Finished run =
        test::ProgramRun{runScript,
                         {"第一条.wav"},
                         root / "takes",
                         {{"DISPLAY", x.display()},
                          {"WAYLAND_DISPLAY", std::nullopt},
                          {"QT_QPA_PLATFORM", std::nullopt},
                          {"HOME", (root / "home").string()},
                          {"XDG_CONFIG_HOME", std::nullopt},
                          {"XDG_STATE_HOME", std::nullopt},
                          {"XDG_RUNTIME_DIR", (root / "run").string()},
                          {"PULSE_SERVER", "unix:" + (root / "no-sound").string()},
                          {"QUENVALE_BUILD_DIR", QUENVALE_BINARY_DIR},
                          {"LD_PRELOAD", QUENVALE_PROBE},
                          {"QUENVALE_PROBE_REPORT", report.string()}},
                         120}
            .run();
    std::ifstream in(report);
    std::stringstream seen;
    seen << in.rdbuf();
    EXPECT_EQ(seen.str(), "window Quenvale R4.3 1270x780\nselected\nasked 退出前保存工作台吗？\nkept running after Escape\n");
    EXPECT_EQ(run.exitCode, 0) << run.err;
    EXPECT_FALSE(run.timedOut);
    EXPECT_EQ(run.out + run.err, "") << "nothing to install or build, and the program prints nothing";
}

TEST(RunCommand, WithoutADisplayItSaysSo) {
    test::TempDir folder;
    // a.wav is not created, so the missing display has to be reported whether or not the file
    // exists.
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
