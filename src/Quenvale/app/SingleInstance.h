#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <string_view>
#include <vector>

#include <QObject>
#include <QString>

class QLocalServer;

namespace quenvale {

// One program per user: a second launch hands its files to the running one over a local socket in
// the user's runtime folder, and ends.

// The runtime folder: $XDG_RUNTIME_DIR when it is a folder of this user's that only this user can
// enter, else a folder of that kind under the temporary folder, made when missing. None when no
// such folder can be had (then every launch runs on its own).
std::optional<std::filesystem::path> userRuntimeFolder();
// The socket of the program with that identifier, in the runtime folder.
std::optional<QString> instanceSocketPath(std::string_view identifier);

// Hands `files` to the program listening on `socket`: true once it confirmed them. False when
// nothing listens there, or the listener does not answer within `timeoutMs` (a socket left by a
// program that ended, or one that hangs): this launch then takes the socket over.
bool forwardToRunningInstance(const QString& socket, const std::vector<std::filesystem::path>& files, int timeoutMs = 1000);

// The running program's end of the socket. Every well-formed message is confirmed and its files
// passed on, in order, on the main thread; anything else is dropped, as is a sender that has not
// finished its message within a few seconds.
class InstanceServer : public QObject {
    Q_OBJECT
public:
    using Received = std::function<void(std::vector<std::filesystem::path>)>;

    explicit InstanceServer(Received received, QObject* parent = nullptr);
    ~InstanceServer() override;

    // Listens on `socket`, replacing a socket file left there; only this user may connect.
    bool listen(const QString& socket);
    bool listening() const;

    static constexpr int senderTimeoutMs = 5000;

private:
    void accept();

    Received received_;
    QLocalServer* server_;
};

}  // namespace quenvale
