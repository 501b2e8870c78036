/*
 * Checks the hand-over between program launches: a later launch encodes its paths into one
 * message, sends it over a local socket and learns from the result whether a running instance took
 * it. The first tests work on the message bytes alone; the later ones use real sockets in
 * temporary folders. The server needs the event loop of the thread that runs the test, so clients
 * that need it at work run on a second thread through whileServing. What arrived is then read from
 * Instance::received.
 */
#include "Quenvale/app/SingleInstance.h"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <string>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFile>
#include <QLocalSocket>

#include "Quenvale/app/InstanceMessage.h"
#include "support/TempDir.h"

namespace quenvale {
namespace {

using Paths = std::vector<std::filesystem::path>;
using State = InstanceMessage::Decoded::State;

TEST(InstanceMessage, RoundTripsPathsAsBytes) {
    // An empty list is a valid message too. The last set holds a line break and bytes that are not
    // UTF-8, so paths must travel as counted bytes, neither split at line breaks nor converted as
    // text.
    for (const Paths& files : {Paths{}, Paths{"/a.wav"},
                               Paths{"/录音/场记 02 雨声.wav", "/x/line\nbreak.wav", "/x/\xff\xfe not utf-8.WAV", "/z.quenvale"}}) {
        const std::string message = InstanceMessage::encode(files);
        const InstanceMessage::Decoded decoded = InstanceMessage::decode(message);
        ASSERT_EQ(decoded.state, State::complete);
        EXPECT_EQ(decoded.files, files);
        // Every shorter piece is a message still on its way.
        for (std::size_t n = 0; n < message.size(); ++n)
            EXPECT_EQ(InstanceMessage::decode(std::string_view(message).substr(0, n)).state, State::incomplete) << n;
    }
}

TEST(InstanceMessage, AnythingElseIsMalformed) {
    // After the header come the count, then for a path its length in bytes, the bytes and a line
    // break; /a.wav has the length 6. Several cases below stop early, such as a length of 4097
    // with no path after it. They must be malformed at once rather than incomplete, or a receiver
    // would go on waiting for bytes that cannot make the message valid.
    const std::string header(InstanceMessage::header);
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"another program's bytes", "GET / HTTP/1.0\r\n\r\n"},
        {"another version", "quenvale-open 2\n0\n"},
        {"a count with a leading zero", header + "01\n6\n/a.wav\n"},
        {"a count that is no number", header + "x\n"},
        {"too many files", header + "10001\n"},
        {"a negative length", header + "1\n-6\n/a.wav\n"},
        {"a path too long", header + "1\n4097\n"},
        {"a relative path", header + "1\n5\na.wav\n"},
        {"an empty path", header + "1\n0\n\n"},
        {"no line break after the path", header + "1\n6\n/a.wavX"},
        {"bytes after the message", header + "1\n6\n/a.wav\nmore"},
        {"a number without end", header + std::string(30, '1')},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(InstanceMessage::decode(c.bytes).state, State::malformed) << c.what;
    }
    // A NUL inside the path.
    const std::string nul = header + "1\n6\n/a" + std::string(1, '\0') + "wav\n";
    // The length of 6 is right, 2 bytes before the NUL, the NUL and 3 after it, so the NUL itself
    // is what gets the message refused.
    EXPECT_EQ(InstanceMessage::decode(nul).state, State::malformed);
    EXPECT_EQ(InstanceMessage::decode(std::string(InstanceMessage::maximumBytes + 1, 'q')).state, State::malformed);
}

// Runs `work` on another thread while this one runs the event loop (the server's side).
template <class F>
auto whileServing(F work) {
    // The client blocks in its own thread, and the server can answer only while this thread
    // handles events. Waiting on the future without the loop would leave both sides waiting.
    auto result = std::async(std::launch::async, work);
    while (result.wait_for(std::chrono::milliseconds(5)) != std::future_status::ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    // The client may return before the server's last events are handled. These extra turns let
    // them arrive, so that callers can look at the received files straight after.
    for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    return result.get();
}

// Members are destroyed in reverse order, so the server goes first, while the list its callback
// fills and the folder that holds its socket still exist. Keep the server last.
struct Instance {
    Instance() : server([this](Paths files) { received.push_back(std::move(files)); }) {}

    test::TempDir dir;
    QString socket = QFile::decodeName(QByteArray::fromStdString((dir.path() / "q.socket").native()));
    std::vector<Paths> received;
    InstanceServer server;
};

TEST(SingleInstance, ASecondLaunchHandsOverItsFiles) {
    Instance first;
    ASSERT_TRUE(first.server.listen(first.socket));
    const Paths files{"/records/b.wav", "/records/a.wav"};
    EXPECT_TRUE(whileServing([&] { return forwardToRunningInstance(first.socket, files); }));
    EXPECT_TRUE(whileServing([&] { return forwardToRunningInstance(first.socket, {}); })) << "no files: only to the front";
    ASSERT_EQ(first.received.size(), 2u);
    EXPECT_EQ(first.received[0], files);
    EXPECT_EQ(first.received[1], Paths{});

    // Only this user may connect.
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(first.socket).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(SingleInstance, NothingListeningMeansThisLaunchRuns) {
    test::TempDir dir;
    const QString socket = QFile::decodeName(QByteArray::fromStdString((dir.path() / "none.socket").native()));
    EXPECT_FALSE(forwardToRunningInstance(socket, {"/a.wav"}));
}

// A socket file bound and listened on by a descriptor the test holds: with `accepting` false it
// never answers; closed, it leaves a stale file behind.
int bindSocket(const QString& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray bytes = QFile::encodeName(path);
    // Copies the path without its terminator, which the zeroed address supplies. The path must
    // therefore be shorter than sun_path.
    std::memcpy(address.sun_path, bytes.constData(), std::size_t(bytes.size()));
    EXPECT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    // From here the kernel completes connections into the backlog by itself, so a client can
    // connect although nobody calls accept.
    EXPECT_EQ(::listen(fd, 4), 0);
    return fd;
}

TEST(SingleInstance, AStaleSocketIsReplaced) {
    Instance next;
    ::close(bindSocket(next.socket));
    // Closing a descriptor does not remove the name it was bound to, and that leftover file is
    // what this test needs.
    ASSERT_TRUE(QFile::exists(next.socket));
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(forwardToRunningInstance(next.socket, {"/a.wav"}));
    // Connecting to a socket file without a listener fails immediately, so the wait meant for a
    // silent listener must not be spent here.
    EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::milliseconds(500)) << "refused at once";
    ASSERT_TRUE(next.server.listen(next.socket));
    EXPECT_TRUE(whileServing([&] { return forwardToRunningInstance(next.socket, {"/a.wav"}); }));
    EXPECT_EQ(next.received, std::vector<Paths>{Paths{"/a.wav"}});
}

TEST(SingleInstance, AListenerThatNeverAnswersIsReplacedAfterASecond) {
    Instance next;
    const int hung = bindSocket(next.socket);
    const auto started = std::chrono::steady_clock::now();
    EXPECT_FALSE(forwardToRunningInstance(next.socket, {"/a.wav"}));
    const auto waited = std::chrono::steady_clock::now() - started;
    // The lower bound shows that a silent listener gets nearly a second to answer; the upper one
    // leaves room for a busy machine.
    EXPECT_GE(waited, std::chrono::milliseconds(900));
    EXPECT_LT(waited, std::chrono::milliseconds(2500));
    ASSERT_TRUE(next.server.listen(next.socket));
    EXPECT_TRUE(whileServing([&] { return forwardToRunningInstance(next.socket, {"/b.wav"}); }));
    EXPECT_EQ(next.received, std::vector<Paths>{Paths{"/b.wav"}});
    ::close(hung);
}

TEST(SingleInstance, GarbageOnTheSocketIsDropped) {
    Instance first;
    ASSERT_TRUE(first.server.listen(first.socket));
    const bool closedByServer = whileServing([&] {
        QLocalSocket stranger;
        stranger.connectToServer(first.socket);
        if (!stranger.waitForConnected(1000)) return false;
        stranger.write("GET / HTTP/1.0\r\n\r\n");
        // The server may hang up during this very wait. The result below therefore looks at the
        // state before it waits, because waitForDisconnected returns false on a socket that is
        // already unconnected.
        stranger.waitForBytesWritten(1000);
        // The server hangs up without an answer.
        const bool hungUp = stranger.state() != QLocalSocket::ConnectedState || stranger.waitForDisconnected(3000);
        return hungUp && stranger.readAll().isEmpty();
    });
    EXPECT_TRUE(closedByServer);
    EXPECT_TRUE(first.received.empty());
    EXPECT_TRUE(whileServing([&] { return forwardToRunningInstance(first.socket, {"/c.wav"}); }));
    EXPECT_EQ(first.received, std::vector<Paths>{Paths{"/c.wav"}});
}

TEST(SingleInstance, RuntimeFolderIsPrivate) {
    test::TempDir dir;
    const std::filesystem::path open = dir / "open";
    const std::filesystem::path closed = dir / "closed";
    std::filesystem::create_directory(open);
    std::filesystem::create_directory(closed);
    ::chmod(open.c_str(), 0755);
    ::chmod(closed.c_str(), 0700);
    // A later setenv may invalidate what getenv returned, so the values are copied. The pointers
    // serve afterwards to tell an unset variable from an empty one.
    const char* previousRuntime = std::getenv("XDG_RUNTIME_DIR");
    const std::string kept = previousRuntime ? previousRuntime : "";
    const char* previousTemporary = std::getenv("TMPDIR");
    const std::string keptTemporary = previousTemporary ? previousTemporary : "";

    ::setenv("XDG_RUNTIME_DIR", closed.c_str(), 1);
    EXPECT_EQ(userRuntimeFolder(), closed);
    EXPECT_EQ(instanceSocketPath("local.x"), QFile::decodeName(QByteArray::fromStdString((closed / "quenvale-local.x.socket").native())));

    // A folder others can enter is not used; a private one under the temporary folder is made.
    ::setenv("XDG_RUNTIME_DIR", open.c_str(), 1);
    ::setenv("TMPDIR", dir.path().c_str(), 1);
    const auto fallback = userRuntimeFolder();
    ASSERT_TRUE(fallback);
    EXPECT_EQ(fallback->parent_path(), dir.path());
    struct stat info {};
    ASSERT_EQ(::stat(fallback->c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 077, 0u);

    // One made in advance that others can enter is refused.
    ::chmod(fallback->c_str(), 0777);
    // The folder now exists with mode 0777. The rule is to return nothing, rather than to tighten
    // the mode or use the folder anyway.
    EXPECT_EQ(userRuntimeFolder(), std::nullopt);
    ::chmod(fallback->c_str(), 0700);

    previousRuntime ? ::setenv("XDG_RUNTIME_DIR", kept.c_str(), 1) : ::unsetenv("XDG_RUNTIME_DIR");
    previousTemporary ? ::setenv("TMPDIR", keptTemporary.c_str(), 1) : ::unsetenv("TMPDIR");
}

}  // namespace
}  // namespace quenvale
