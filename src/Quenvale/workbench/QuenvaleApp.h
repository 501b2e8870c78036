#pragma once

class QApplication;

namespace quenvale {

// Before the application object exists: the desktop's theme, fonts and palette stay out.
void prepareProcess();
// Once it exists: the Fusion style, the interface font, the live theme's palette for whatever is
// drawn outside the window, and the shared look's accessibility.
void prepareApplication(QApplication& application);

}  // namespace quenvale
