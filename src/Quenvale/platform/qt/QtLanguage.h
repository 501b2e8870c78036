#pragma once

class QCoreApplication;

namespace quenvale {

// Qt's own strings in the interface's language, Simplified Chinese, whatever the process's locale
// (LANG=C, POSIX or none at all would leave the file panels, the text fields' menus, the standard
// buttons and Qt's message boxes in English): makes Chinese Qt's default locale and installs Qt's
// zh_CN catalogue of its base modules from Qt's translations folder. False when the catalogue is not
// installed; Qt's own strings then stay English.
bool speakInterfaceLanguage(QCoreApplication& application);

}  // namespace quenvale
