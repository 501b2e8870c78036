#include <gtest/gtest.h>

#include <QAction>

#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/workbench/MenuCommands.h"
#include "support/platform/WorkspaceModelAccess.h"
#include "support/ui/InterfaceRig.h"

namespace quenvale {
namespace {

using test::InterfaceRig;
using Access = test::WorkspaceModelAccess;

// The names in a folder, hidden ones included.
std::vector<std::string> entries(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) out.push_back(entry.path().filename().string());
    std::sort(out.begin(), out.end());
    return out;
}

TEST(Quit, RefusedWhileARenameRuns) {
    InterfaceRig rig;
    Access::setRenaming(rig.model(), true);
    rig.processEvents();
    for (auto quit : {+[](InterfaceRig& r) { r.action(MenuCommand::quit)->trigger(); },
                      +[](InterfaceRig& r) { r.window().close(); }}) {
        quit(rig);
        rig.processEvents();
        EXPECT_TRUE(rig.window().isVisible());
        EXPECT_EQ(rig.alertText(), QStringLiteral("正在改名，请等改名完成后再退出。"));
        rig.model().setAlert(std::nullopt);
        rig.processEvents();
    }
    Access::setRenaming(rig.model(), false);
    rig.processEvents();
    rig.action(MenuCommand::quit)->trigger();
    rig.processEvents();
    EXPECT_FALSE(rig.window().isVisible());
}

TEST(Quit, WhileExportingCancelsAndClosesAfterTheCleanUp) {
    InterfaceRig rig(InterfaceRig::Start::later);
    rig.useThreads();
    rig.start();
    // Enough audio that the export is still writing when the user quits.
    const WaveFile wave = rig.addRecording("long.wav", 240, 2, 48000);
    rig.nameForExport(wave.url);
    rig.model().setTarget("1");
    const std::filesystem::path out = rig.folder() / "out";
    std::filesystem::create_directory(out);
    rig.model().export_(true, out);
    ASSERT_TRUE(rig.model().exporting());
    ASSERT_TRUE(rig.waitUntil([&] { return !entries(out).empty(); })) << "the batch's hidden folder";
    ASSERT_EQ(entries(out).front().rfind(".Quenvale-", 0), 0u) << entries(out).front();

    rig.action(MenuCommand::quit)->trigger();
    EXPECT_TRUE(rig.window().isVisible()) << "not before the export has cleaned up";
    EXPECT_TRUE(rig.model().cancelling());
    ASSERT_TRUE(rig.waitUntil([&] { return !rig.window().isVisible(); }));
    EXPECT_FALSE(rig.model().exporting());
    EXPECT_EQ(rig.model().status(), std::optional<std::string>("已取消导出"));
    EXPECT_EQ(entries(out), std::vector<std::string>{}) << "nothing of the batch, and no hidden folder, is left";
}

}  // namespace
}  // namespace quenvale
