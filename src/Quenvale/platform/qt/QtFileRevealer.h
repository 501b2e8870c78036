#pragma once

#include <QDBusConnection>

#include "Quenvale/platform/Panels.h"

namespace quenvale {

// Shows files in the desktop's file manager through the freedesktop FileManager1 interface
// (ShowItems on the session bus), which selects them in their folder. Where no file manager answers
// (no session bus, no such service, an error), the files' folders are opened instead.
class QtFileRevealer : public FileRevealer {
public:
    QtFileRevealer();
    explicit QtFileRevealer(QDBusConnection bus) : bus_(std::move(bus)) {}

    void reveal(const std::vector<std::filesystem::path>& files) override;

    // Opens each distinct folder of `files` once, in order, with the desktop's default handler.
    static void openFolders(const std::vector<std::filesystem::path>& files);

private:
    QDBusConnection bus_;
};

}  // namespace quenvale
