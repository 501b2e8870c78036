#include "Quenvale/app/QuenvaleApp.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <QApplication>
#include <QIcon>
#include <QStyleFactory>
#include <QTimer>

#include "Quenvale/app/QuenvaleFileOpener.h"
#include "Quenvale/app/QuenvaleWindow.h"
#include "Quenvale/app/SingleInstance.h"
#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Theme.h"
#include "Quenvale/platform/qt/QtLanguage.h"
#include "Quenvale/platform/qt/QtPlatform.h"
#include "Quenvale/platform/qt/QuietMessages.h"

// The icon's renderings are compiled into the interface library; a static library keeps them only when
// something names them, from outside every namespace.
static void initIconResource() { Q_INIT_RESOURCE(quenvale_icon); }

namespace quenvale {

void prepareProcess() { QGuiApplication::setDesktopSettingsAware(false); }

QIcon applicationIcon() {
    initIconResource();
    QIcon icon;
    for (int size : {16, 22, 24, 32, 48, 64, 128, 256, 512})
        icon.addFile(QStringLiteral(":/icons/%1x%1/quenvale.png").arg(size), QSize(size, size));
    return icon;
}

void prepareApplication(QApplication& application) {
    speakInterfaceLanguage(application);
    // No display name: the X11 platform would append it to every window title, and the window is
    // titled "Quenvale R4.3" alone. Alerts and questions name "Quenvale" themselves.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setFont(applicationFont());
    application.setPalette(inkPalette(defaultInk));
    application.setWindowIcon(applicationIcon());
    installLookAccessibility();
}

int runQuenvale(int argc, char** argv) {
    prepareProcess();
    QApplication application(argc, argv);
    installQuietMessageHandler();
    QApplication::setApplicationName(QStringLiteral("quenvale"));
    QGuiApplication::setDesktopFileName(QStringLiteral("quenvale"));
    prepareApplication(application);

    // The application object took its own options out of argv; the rest are files, as bytes.
    std::vector<std::string> arguments(argv + 1, argv + argc);
    std::error_code error;
    std::filesystem::path folder = std::filesystem::current_path(error);
    if (error) folder = "/";
    const std::vector<std::filesystem::path> files = filesFromArguments(arguments, folder);

    const std::optional<QString> socket = instanceSocketPath(bundleIdentifier);
    if (socket && forwardToRunningInstance(*socket, files)) return 0;

    // Declared in this order, so that they go in the reverse one: the window and the model before
    // the platform, whose destruction waits for the background work still running.
    QtPlatform platform;
    int status = 0;
    {
        QuenvaleFileOpener opener(platform.defaults, platform.platform());
        QuenvaleWindow window(opener.model());
        platform.windows.setMainWindow(&window);
        InstanceServer server([&](std::vector<std::filesystem::path> received) {
            opener.open(received);
            window.bringToFront();
        });
        if (socket) server.listen(*socket);
        window.show();
        QTimer::singleShot(0, &window, [&] { opener.open(files); });
        status = QApplication::exec();
        platform.windows.setMainWindow(nullptr);
    }
    return status;
}

}  // namespace quenvale
