/*
 * Asks the file manager over D-Bus without blocking, with the folder fallback kept in a closure
 * that runs at once when the bus is not connected, or later when the reply is an error.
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

void QtFileRevealer::reveal(const std::vector<std::filesystem::path>& files, std::function<void()> unavailable) {
    if (files.empty()) return;
    // Copies the paths, since the reply can arrive after the caller's vector is gone.
    auto fallBack = [files, unavailable = std::move(unavailable)] {
        if (!openFolders(files) && unavailable) unavailable();
    };
    if (!bus_.isConnected()) {
        fallBack();
        return;
    }
    QStringList uris;
    for (const auto& f : files) uris << QString::fromUtf8(urlOf(f).toEncoded());
    QDBusMessage call = QDBusMessage::createMethodCall(QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("/org/freedesktop/FileManager1"),
                                                       QStringLiteral("org.freedesktop.FileManager1"),
                                                       QStringLiteral("ShowItems"));
    call << uris << QString();
    // Without a reply within 5000 ms the call finishes as an error, which leads to the fallback.
    auto* watcher = new QDBusPendingCallWatcher(bus_.asyncCall(call, 5000));
    QObject::connect(watcher, &QDBusPendingCallWatcher::finished, watcher, [watcher, fallBack = std::move(fallBack)] {
        if (watcher->isError()) fallBack();
        // Deferred, because the watcher is still emitting the signal that runs this lambda.
        watcher->deleteLater();
    });
}

bool QtFileRevealer::openFolders(const std::vector<std::filesystem::path>& files) {
    std::vector<std::filesystem::path> tried;
    bool any = false;
    for (const auto& f : files) {
        const std::filesystem::path folder = f.parent_path();
        if (std::find(tried.begin(), tried.end(), folder) != tried.end()) continue;
        // Recorded before the attempt, so a folder that fails is not retried: /a/x, /a/y and /b/z
        // try /a and /b once each.
        tried.push_back(folder);
        if (QDesktopServices::openUrl(urlOf(folder))) any = true;
    }
    return any;
}

}  // namespace quenvale
