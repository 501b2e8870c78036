#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/TempDir.h"

namespace quenvale::test {

// A PulseAudio server of the test's own, with one null sink (stereo float at `rate`) whose monitor
// can be recorded, reached through a socket in a private runtime folder; ended by its process id. A
// sink that rewinds, as real ones do, takes back what it has read but not played when a stream
// closes; it also loses to its monitor what it mixes again when a stream starts, so only the end of
// what such a sink played can be compared. A server that does not come up is a test failure.
class SoundServer {
public:
    explicit SoundServer(std::uint32_t rate = 48000, bool rewinds = false);
    ~SoundServer();
    SoundServer(const SoundServer&) = delete;
    SoundServer& operator=(const SoundServer&) = delete;

    bool ready() const { return ready_; }
    QString address() const;
    std::filesystem::path folder() const { return dir_.path(); }

    // What a client of this server runs with.
    QProcessEnvironment environment() const;
    // pactl's output for `arguments`; none when it failed.
    std::optional<QString> pactl(const QStringList& arguments) const;
    // Ends the server with `signal`.
    void end(int signal);

    // How long anything here waits: a guard against a hang, never a timing assertion.
    static constexpr int patienceMs = 60'000;

private:
    std::filesystem::path socket() const { return dir_ / "native"; }

    TempDir dir_;
    QProcess server_;
    bool ready_ = false;
};

}  // namespace quenvale::test
