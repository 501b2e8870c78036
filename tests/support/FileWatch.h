#pragma once

#include <atomic>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <thread>

namespace quenvale::test {

// The number of descriptors this process has open (entries of /proc/self/fd), to show that an
// operation closes what it opens on every path.
std::size_t openDescriptorCount();

// Runs `action` the first time anyone reads `path` after construction, while that read waits for it
// (a fanotify permission event), so a test can change a file deterministically in the middle of a
// computation. Needs CAP_SYS_ADMIN; available() says whether the watch could be set.
class FirstReadHook {
public:
    FirstReadHook(const std::filesystem::path& path, std::function<void()> action);
    ~FirstReadHook();
    FirstReadHook(const FirstReadHook&) = delete;
    FirstReadHook& operator=(const FirstReadHook&) = delete;

    bool available() const { return fanotify_ >= 0; }
    // How many reads have been seen so far.
    std::size_t reads() const { return reads_.load(); }

private:
    void run();

    std::function<void()> action_;
    int fanotify_ = -1;
    int wake_ = -1;
    std::atomic<std::size_t> reads_{0};
    std::thread thread_;
};

}  // namespace quenvale::test
