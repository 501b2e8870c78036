/*
 * Plays a range of a WAV file through the Qt audio output and reports the course on standard
 * output. The arguments give the file, the first and last frame and, optionally, segments written
 * as two frame numbers with a colon. The player works on the Qt event loop, where a short timer
 * watches its state, prints "playing" once, and prints the result and quits when playback is over.
 */
#include "AuditionChild.h"

#include <charconv>
#include <cstdio>
#include <string>
#include <vector>

#include <QCoreApplication>
#include <QTimer>

#include "Quenvale/platform/qt/QtAudioOutput.h"
#include "Quenvale/platform/qt/QtBackgroundTasks.h"
#include "Quenvale/platform/qt/QtMainQueue.h"
#include "Quenvale/platform/qt/QtTimers.h"
#include "Quenvale/workspace/PreviewPlayer.h"
#include "support/platform/FakePlatform.h"

namespace quenvale::test {

namespace {

// Text that does not start with a number, or a number too large, leaves the value at 0; characters
// after the digits are ignored.
std::uint64_t number(const std::string& text) {
    std::uint64_t value = 0;
    std::from_chars(text.data(), text.data() + text.size(), value);
    return value;
}

}  // namespace

int runAuditionChild(int argc, char** argv) {
    if (argc < 5) return 64;
    QCoreApplication application(argc, argv);
    const WaveFile wave = WaveFile::open(argv[2]);
    const std::uint64_t from = number(argv[3]), to = number(argv[4]);
    std::vector<Segment> segments;
    for (int i = 5; i < argc; ++i) {
        const std::string range = argv[i];
        // "100:200" gives the frames {100, 200}.
        const auto colon = range.find(':');
        Segment s;
        s.index = static_cast<std::int64_t>(segments.size());
        s.frames = {number(range.substr(0, colon)), number(range.substr(colon + 1))};
        s.namingRange = s.frames;
        segments.push_back(s);
    }
    // Without ranges the whole file is one segment.
    if (segments.empty()) segments.push_back(Segment{0, {0, wave.frameCount}, std::nullopt, {0, wave.frameCount}});

    QtMainQueue queue;
    QtBackgroundTasks tasks;
    QtTimers timers;
    FakePlatform unused;  // the player reaches none of the other services
    const Platform platform{queue, tasks, timers, unused.panels, unused.dialogs, unused.windows, unused.revealer,
                            unused.defaults, [] { return std::unique_ptr<AudioOutput>(std::make_unique<QtAudioOutput>()); },
                            std::string("local.quenvale.app.editing-r4")};
    PreviewPlayer player(platform);
    player.play(wave, segments, from, to, Monitor::pair(0, 1));

    bool played = false;
    // Stays 2 unless the watch below sees playback end, so the time limit can be told from a
    // finished run.
    int exitCode = 2;
    QTimer watch;
    QObject::connect(&watch, &QTimer::timeout, [&] {
        if (player.playing() && !played) {
            played = true;
            std::printf("playing\n");
            // Output to a pipe is buffered, so without the flush a reader would not learn of the
            // start while sound is playing.
            std::fflush(stdout);
        }
        // Loading counts as busy; otherwise the first tick could report the end before playback
        // has begun.
        if (player.playing() || player.loading()) return;
        std::printf("problem=%s\nplayed=%d\nframe=%llu\n", player.problem().value_or("").c_str(), played ? 1 : 0,
                    static_cast<unsigned long long>(player.frame()));
        std::fflush(stdout);
        exitCode = 0;
        application.quit();
    });
    watch.start(10);
    // Ends the loop after 60 seconds if the player never comes to rest.
    QTimer::singleShot(60'000, &application, [&] { application.quit(); });
    application.exec();
    return exitCode;
}

}  // namespace quenvale::test
