/*
 * Asks the desktop's file manager over D-Bus to select files and falls back to opening their
 * folders. The call is asynchronous, so reveal() returns before the answer is known; the reply
 * handler keeps its own copy of the list for the fallback.
 */
#include "Quenvale/platform/qt/QtFileRevealer.h"

#include <QDBusMessage>
#include <QDBusPendingCallWatcher>
#include <QDesktopServices>
#include <QUrl>

namespace quenvale {

namespace {

QUrl urlOf(const std::filesystem::path& path) { return QUrl::fromLocalFile(QString::fromStdString(path.string())); }

}  // namespace

QtFileRevealer::QtFileRevealer() : bus_(QDBusConnection::sessionBus()) {}

void QtFileRevealer::reveal(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return;
    if (!bus_.isConnected()) {
        openFolders(files);
        return;
    }
    QStringList uris;
    for (const auto& f : files) uris << QString::fromUtf8(urlOf(f).toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // A reply that takes longer than 5000 ms counts as an error too, and so leads to the folders.
    // The watcher has no parent and must delete itself.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, files] {
        if (watcher->isError()) openFolders(files);
        watcher->deleteLater();
    });
}

void QtFileRevealer::openFolders(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> opened;
    for (const auto& f : files) {
        const std::filesystem::path folder = f.parent_path();
        // Files /a/x.wav, /b/y.wav and /a/z.wav open /a, then /b; the third is skipped.
        if (std::find(opened.begin(), opened.end(), folder) != opened.end()) continue;
        opened.push_back(folder);
        QDesktopServices::openUrl(urlOf(folder));
    }
}

}  // namespace quenvale
