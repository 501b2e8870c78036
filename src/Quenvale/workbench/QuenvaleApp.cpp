/*
 * Sets up Qt's look in two steps, one before and one after the application object is created.
 */
#include "Quenvale/workbench/QuenvaleApp.h"

#include <QApplication>
#include <QStyleFactory>

#include "Quenvale/look/Fonts.h"
#include "Quenvale/look/Rule.h"
#include "Quenvale/look/Theme.h"

namespace quenvale {

void prepareProcess() { QGuiApplication::setDesktopSettingsAware(false); }

void prepareApplication(QApplication& application) {
    // The style goes first, since the palette is set explicitly afterwards; QApplication takes
    // ownership of it.
    application.setStyle(QStyleFactory::create(QStringLiteral("Fusion")));
    application.setFont(applicationFont());
    application.setPalette(inkPalette(defaultInk));
    installLookAccessibility();
}

}  // namespace quenvale
