/*
 * Decides whether this launch runs on its own or gives its files to a program already running. The
 * sender side works out one socket path per user and identifier, connects, writes one encoded
 * message and waits for the fixed answer. The InstanceServer side listens on the same path,
 * gathers bytes per connection until a message decodes, answers, and then passes the files to its
 * callback. Try forwarding before listen, because listen removes whatever socket file lies at the
 * path.
 */
#include "Quenvale/app/SingleInstance.h"

#include <cerrno>
#include <cstdlib>
#include <string>

#include <sys/stat.h>
#include <unistd.h>

#include <QDeadlineTimer>
#include <QFile>
#include <QLocalServer>
#include <QLocalSocket>
#include <QTimer>

#include "Quenvale/app/InstanceMessage.h"

namespace quenvale {

namespace {

// A folder of this user's that nobody else can enter.
bool privateFolder(const std::filesystem::path& folder) {
    struct stat info {};
    // lstat does not follow links, so a symbolic link fails the S_ISDIR test below even when it
    // points to a good folder.
    if (::lstat(folder.c_str(), &info) != 0) return false;
    // The mask 077 covers every group and other bit: mode 0700 gives 0 and passes, 0750 gives 050
    // and fails.
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

}  // namespace

std::optional<std::filesystem::path> userRuntimeFolder() {
    // An unset, empty or relative value is skipped, as is a folder that fails the check; all of
    // them fall through to the temporary folder.
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"); runtime && *runtime == '/') {
        if (privateFolder(runtime)) return std::filesystem::path(runtime);
    }
    const char* temporary = std::getenv("TMPDIR");
    std::filesystem::path base = temporary && *temporary == '/' ? temporary : "/tmp";
    const std::filesystem::path folder = base / ("quenvale-runtime-" + std::to_string(::getuid()));
    // EEXIST is no failure, since an earlier launch normally made the folder; the check that
    // follows then decides whether it may be used.
    if (::mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return std::nullopt;
    // A folder someone else made there in advance is not used.
    if (!privateFolder(folder)) return std::nullopt;
    return folder;
}

std::optional<QString> instanceSocketPath(std::string_view identifier) {
    const auto folder = userRuntimeFolder();
    if (!folder) return std::nullopt;
    const std::filesystem::path socket = *folder / ("quenvale-" + std::string(identifier) + ".socket");
    return QFile::decodeName(QByteArray::fromStdString(socket.native()));
}

bool forwardToRunningInstance(const QString& socket, const std::vector<std::filesystem::path>& files, int timeoutMs) {
    QLocalSocket connection;
    // One deadline covers connecting, writing and reading together: if connecting takes 300 of
    // 1000 ms, 700 are left for the rest.
    const QDeadlineTimer deadline(timeoutMs);
    connection.connectToServer(socket);
    if (!connection.waitForConnected(int(deadline.remainingTime()))) return false;
    const std::string message = InstanceMessage::encode(files);
    connection.write(message.data(), qint64(message.size()));
    QByteArray answer;
    while (answer.size() < qsizetype(InstanceMessage::answer.size()) && !deadline.hasExpired()) {
        // Written bytes may still sit in the socket's own buffer; they go out first, since no
        // answer can come before the whole message has arrived.
        if (connection.bytesToWrite() > 0) {
            connection.waitForBytesWritten(int(deadline.remainingTime()));
            continue;
        }
        if (!connection.waitForReadyRead(int(deadline.remainingTime()))) break;
        answer += connection.readAll();
    }
    connection.abort();
    // Only the exact answer counts. A partial one, left by a timeout or a closed connection, gives
    // false.
    return answer.toStdString() == InstanceMessage::answer;
}

InstanceServer::InstanceServer(Received received, QObject* parent)
    : QObject(parent), received_(std::move(received)), server_(new QLocalServer(this)) {
    // The access option takes effect when the server starts listening, so it has to be set before
    // listen.
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    connect(server_, &QLocalServer::newConnection, this, &InstanceServer::accept);
}

InstanceServer::~InstanceServer() = default;

bool InstanceServer::listen(const QString& socket) {
    // Only called once no program answered there: whatever file is left is stale.
    QLocalServer::removeServer(socket);
    // Listening fails while a file still occupies the path, which is why the removal comes first.
    return server_->listen(socket);
}

bool InstanceServer::listening() const { return server_->isListening(); }

void InstanceServer::accept() {
    while (QLocalSocket* connection = server_->nextPendingConnection()) {
        // A message may arrive in pieces, so the bytes outlive each readyRead call; the buffer
        // goes when the socket is destroyed.
        auto* buffer = new QByteArray;
        auto* timer = new QTimer(connection);
        timer->setSingleShot(true);
        connect(connection, &QObject::destroyed, [buffer] { delete buffer; });
        connect(timer, &QTimer::timeout, connection, [connection] { connection->abort(); });
        // Deletion is deferred because the socket can disconnect inside its own readyRead handler,
        // which is still using it.
        connect(connection, &QLocalSocket::disconnected, connection, &QObject::deleteLater);
        connect(connection, &QLocalSocket::readyRead, this, [this, connection, buffer] {
            buffer->append(connection->readAll());
            // Decoding starts again from the first byte each time; an incomplete message just
            // waits for more.
            InstanceMessage::Decoded decoded = InstanceMessage::decode(std::string_view(buffer->constData(), std::size_t(buffer->size())));
            switch (decoded.state) {
                case InstanceMessage::Decoded::State::incomplete: return;
                case InstanceMessage::Decoded::State::malformed:
                    connection->abort();
                    return;
                case InstanceMessage::Decoded::State::complete: break;
            }
            // The answer leaves before the callback runs, so slow handling of the files does not
            // use up the sender's timeout.
            connection->write(InstanceMessage::answer.data(), qint64(InstanceMessage::answer.size()));
            connection->flush();
            connection->disconnectFromServer();
            received_(std::move(decoded.files));
        });
        // Started once and not restarted by partial data, so a sender that trickles bytes is still
        // cut off after 5000 ms.
        timer->start(senderTimeoutMs);
        // Bytes that came with the connection itself.
        if (connection->bytesAvailable() > 0) Q_EMIT connection->readyRead();
    }
}

}  // namespace quenvale
