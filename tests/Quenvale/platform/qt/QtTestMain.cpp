#include <gtest/gtest.h>

#include <cstring>

#include <QApplication>

#include "AuditionChild.h"
#include "Quenvale/platform/qt/QtLanguage.h"

// The tests need an application object and no display: the offscreen platform unless one is set.
// Called with the child's flag, the binary is instead the audition process of the audio tests.
int main(int argc, char** argv) {
    if (argc > 1 && std::strcmp(argv[1], quenvale::test::auditionChildFlag) == 0) {
        return quenvale::test::runAuditionChild(argc, argv);
    }
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM")) qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication application(argc, argv);
    // The panels speak Chinese as they do in the program.
    quenvale::speakInterfaceLanguage(application);
    ::testing::InitGoogleTest(&argc, argv);
    return RUN_ALL_TESTS();
}
