#pragma once

#include <cstdint>
#include <deque>
#include <memory>
#include <string>

#include <QAudioDevice>
#include <QAudioFormat>
#include <QMediaDevices>
#include <QTimer>

#include "Quenvale/platform/AudioOutput.h"

class QAudioSink;
class QIODevice;

namespace quenvale {

// The default output device of the desktop through QAudioSink in push mode, used on the main thread.
//
// Buffers wait in our own queue; from play() on, a pump writes them into the sink as far as it has
// room. A data-consumed completion runs once a buffer's last byte is in the sink. Frames heard are
// the frames written minus those still in the sink's buffer (processedUSecs() would count what was
// written, not what was heard); a data-played-back completion runs once that count has passed the
// buffer's end by one more sink buffer, or when the sink runs dry with nothing left to write. The
// margin is there because the server still holds what it has read, and takes back what it has not
// played when the stream closes: the last fraction of a second of an audition would be cut off.
// Behind the last buffer the pump writes silence, because a sound server starts a stream only once
// its buffer has filled: a short last stretch is then heard, and its end is passed, instead of
// waiting in the buffer.
//
// Every start() opens a new stream on the device that is the default at that moment, and stop()
// resets it, dropping what it holds. Completions and failure reports run on the main thread.
class QtAudioOutput : public AudioOutput {
public:
    inline static const std::string noDeviceDescription = "没有可用的音频输出设备。";

    QtAudioOutput();
    ~QtAudioOutput() override;
    QtAudioOutput(const QtAudioOutput&) = delete;
    QtAudioOutput& operator=(const QtAudioOutput&) = delete;

    // False when the default device cannot play the rate; with no device the rate is taken, and
    // start() reports the missing device.
    bool setFormat(std::uint32_t sampleRate) override;
    std::optional<std::string> start() override;
    void schedule(std::vector<float> interleaved, Completion kind, std::function<void()> completion) override;
    void play() override;
    void stop() override;
    std::optional<std::uint64_t> framesHeard() const override;
    void setFailureHandler(std::function<void(std::string)> handler) override { failureHandler_ = std::move(handler); }

private:
    struct Queued {
        std::vector<float> samples;
        Completion kind;
        std::function<void()> completion;
        std::size_t writtenBytes = 0;
    };
    struct Written {
        std::uint64_t endFrame;  // on the timeline of frames written since play()
        std::function<void()> completion;
    };

    void pump();
    void sinkStateChanged(int state);
    void devicesChanged();
    void fail(std::string description);
    void closeSink();

    QMediaDevices devices_;
    QAudioFormat format_;
    QAudioDevice device_;
    QAudioSink* sink_ = nullptr;
    QIODevice* io_ = nullptr;
    QTimer pumpTimer_;
    std::deque<Queued> queue_;    // not yet wholly written
    std::deque<Written> waiting_; // written, waiting to be heard
    bool playing_ = false;
    std::uint64_t writtenBytes_ = 0;  // since play(), silence included
    std::function<void(std::string)> failureHandler_;
};

}  // namespace quenvale
