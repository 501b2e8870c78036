/*
 * Builds a new rig for each pairing of ink and state, applies the ink, runs the state's
 * preparation, lets pending events settle and saves the captured window. A picture that fails is
 * reported and counted while the rest go on, and the count decides the exit code.
 */
#include <cstdio>
#include <filesystem>
#include <string>

#include <QApplication>
#include <QImage>

#include "Quenvale/app/QuenvaleApp.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/workspace/WorkspaceModel.h"
#include "ScreenshotStates.h"

// Renders every state of the window in every theme into <folder>/<theme>-<state>.png, offscreen at
// the window's default size. Exits non-zero when a picture could not be made.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::filesystem::path folder = argv[1];
    // QApplication picks its platform plugin while it is constructed, so the variable must be set
    // before that. A platform the caller has already chosen is kept.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", QByteArray("offscreen:configfile=") + QUENVALE_OFFSCREEN_CONFIG);
    quenvale::prepareProcess();
    QApplication application(argc, argv);
    quenvale::prepareApplication(application);

    std::filesystem::create_directories(folder);
    int failures = 0;
    for (quenvale::Ink ink : quenvale::allInks) {
        for (const auto& state : quenvale::test::screenshotStates()) {
            // A rig per picture keeps one state's changes out of the next.
            quenvale::test::InterfaceRig rig(quenvale::test::InterfaceRig::Start::later);
            quenvale::test::startIn(rig, ink);
            state.prepare(rig);
            rig.processEvents();
            const QImage image = rig.capture();
            const std::filesystem::path file =
                folder / (std::string(quenvale::rawValue(ink)) + "-" + state.name + ".png");
            // A null image is 0x0, so an empty capture fails here before any save is tried.
            const bool sized = image.size() == rig.window().size();
            if (!sized || !image.save(QString::fromStdString(file.string()), "PNG")) {
                std::fprintf(stderr, "could not render %s (%dx%d)\n", file.c_str(), image.width(), image.height());
                ++failures;
            }
        }
    }
    // 1 means at least one picture failed; 2 is kept for wrong usage.
    return failures == 0 ? 0 : 1;
}
