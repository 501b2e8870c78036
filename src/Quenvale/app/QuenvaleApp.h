#pragma once

class QApplication;
class QIcon;

namespace quenvale {

// Before the application object exists: the desktop's theme, fonts and palette stay out.
void prepareProcess();
// Once it exists: Qt's own strings in Chinese, the Fusion style, the
// interface font, the live theme's palette for whatever is drawn outside the window, the
// application's icon for its windows, and the shared look's accessibility.
void prepareApplication(QApplication& application);

// The application's icon at every size it is rendered at.
QIcon applicationIcon();

// The program: hands its command line's files to a running instance and ends, or makes the
// workspace model and its window, imports the files once the window shows, and runs until the
// window closes. Returns the process's exit status.
int runQuenvale(int argc, char** argv);

}  // namespace quenvale
