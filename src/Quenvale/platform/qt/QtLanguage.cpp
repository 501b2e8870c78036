#include "Quenvale/platform/qt/QtLanguage.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

namespace quenvale {

bool speakInterfaceLanguage(QCoreApplication& application) {
    // What Qt words by the locale rather than by a catalogue: the file panels' type column (the file
    // types' descriptions) and their dates ("4 Jan 2027" under LANG=C).
    QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China));
    auto* translator = new QTranslator(&application);
    if (!translator->load(QStringLiteral("qtbase_zh_CN"), QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    return QCoreApplication::installTranslator(translator);
}

}  // namespace quenvale
