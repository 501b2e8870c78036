#pragma once

#include <QDBusConnection>

#include "Quenvale/platform/Panels.h"

namespace quenvale {

// Shows files in the desktop's file manager through the freedesktop FileManager1 interface
// (ShowItems on the session bus), which selects them in their folder. Where no file manager answers
// (no session bus, no such service, an error), the files' folders are opened instead; where not one
// of them can be opened either (no program to open a folder with), the caller is told.
class QtFileRevealer : public FileRevealer {
public:
    QtFileRevealer();
    explicit QtFileRevealer(QDBusConnection bus) : bus_(std::move(bus)) {}

    void reveal(const std::vector<std::filesystem::path>& files, std::function<void()> unavailable) override;

    // Opens each distinct folder of `files` once, in order, with the desktop's default handler;
    // false when not one could be opened.
    static bool openFolders(const std::vector<std::filesystem::path>& files);

private:
    QDBusConnection bus_;
};

}  // namespace quenvale
