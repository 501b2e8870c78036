#include <gtest/gtest.h>

#include <QApplication>

#include "Quenvale/app/QuenvaleApp.h"
#include "support/ui/ChildEntries.h"

// The interface tests need an application object: the offscreen platform with a 1920 × 1200 screen
// unless the test run chose a platform (the Xvfb suite runs on xcb). Started with a child entry's
// flag, the binary runs that entry instead (ChildEntries.h).
int main(int argc, char** argv) {
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QUENVALE_OFFSCREEN_CONFIG);
    quenvale::prepareProcess();
    QApplication application(argc, argv);
    quenvale::prepareApplication(application);
    if (argc > 1) {
        const auto& entries = quenvale::test::childEntries();
        if (const auto entry = entries.find(argv[1]); entry != entries.end()) return entry->second(argc, argv);
    }
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
