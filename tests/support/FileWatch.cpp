/*
 * Counts the descriptors of this process and lets a test step in while another thread or process
 * is reading a file. A background thread polls a fanotify descriptor together with an eventfd, and
 * answers each permission event so that the blocked reader can go on. The destructor signals the
 * eventfd and joins the thread before it closes either descriptor, since the thread uses both
 * until it returns.
 */
#include "support/FileWatch.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/fanotify.h>
#include <unistd.h>

#include <cstdint>

namespace quenvale::test {

std::size_t openDescriptorCount() {
    std::size_t count = 0;
    for (auto it = std::filesystem::directory_iterator("/proc/self/fd"); it != std::filesystem::directory_iterator();
         ++it)
        ++count;
    return count;  // includes the descriptor of the listing itself, the same on every call
}

FirstReadHook::FirstReadHook(const std::filesystem::path& path, std::function<void()> action)
    : action_(std::move(action)) {
    fanotify_ = ::fanotify_init(FAN_CLASS_CONTENT | FAN_CLOEXEC, O_RDONLY | O_LARGEFILE);
    if (fanotify_ < 0) return;
    // On failure the descriptor goes back to -1, which makes available() false and keeps the
    // destructor from closing it again.
    if (::fanotify_mark(fanotify_, FAN_MARK_ADD, FAN_ACCESS_PERM, AT_FDCWD, path.c_str()) != 0) {
        ::close(fanotify_);
        fanotify_ = -1;
        return;
    }
    wake_ = ::eventfd(0, EFD_CLOEXEC);
    // Started last, because run() reads both descriptors without a lock.
    thread_ = std::thread([this] { run(); });
}

FirstReadHook::~FirstReadHook() {
    if (thread_.joinable()) {
        const std::uint64_t one = 1;
        (void)::write(wake_, &one, sizeof one);
        thread_.join();
    }
    if (wake_ >= 0) ::close(wake_);
    if (fanotify_ >= 0) ::close(fanotify_);
}

void FirstReadHook::run() {
    alignas(fanotify_event_metadata) char buffer[4096];
    for (;;) {
        pollfd fds[2] = {{fanotify_, POLLIN, 0}, {wake_, POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0) continue;
        if (fds[1].revents & POLLIN) return;
        if (!(fds[0].revents & POLLIN)) continue;
        const ssize_t length = ::read(fanotify_, buffer, sizeof buffer);
        if (length <= 0) continue;
        auto* event = reinterpret_cast<fanotify_event_metadata*>(buffer);
        for (ssize_t left = length; FAN_EVENT_OK(event, left); event = FAN_EVENT_NEXT(event, left)) {
            if (event->mask & FAN_ACCESS_PERM) {
                // fetch_add returns the earlier count, so only the first read sees 0. The action
                // runs before the answer is written, while the reader still waits. It must not
                // read the watched file itself: this thread would have to answer that read too.
                if (reads_.fetch_add(1) == 0 && action_) action_();
                const fanotify_response response{event->fd, FAN_ALLOW};
                (void)::write(fanotify_, &response, sizeof response);
            }
            // Each permission event brings its own open descriptor of the file, which would
            // otherwise stay open.
            if (event->fd >= 0) ::close(event->fd);
        }
    }
}

}  // namespace quenvale::test
