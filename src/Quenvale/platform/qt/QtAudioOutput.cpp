/*
 * Plays queued float buffers by writing them into a QAudioSink whenever it has room. The order of
 * calls is setFormat, start, schedule, play, since the first two both begin with stop, which
 * empties the queues. From play on, a timer and each new schedule drive pump, which moves bytes
 * from queue_ to the sink and parks buffers that must be heard in waiting_. Sink errors and a
 * vanished device close the stream before the failure handler is told.
 */
#include "Quenvale/platform/qt/QtAudioOutput.h"

#include <algorithm>

#include <QAudioSink>
#include <QCoreApplication>

namespace quenvale {

namespace {

constexpr qint64 bytesPerFrame = 2 * sizeof(float);
constexpr int pumpIntervalMs = 10;

std::string startFailure(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError: return "无法打开音频输出设备。";
    case QAudio::FatalError: return "无法连接声音服务。";
    default: return "音频输出无法启动。";
    }
}

std::string streamFailure(QAudio::Error error) {
    switch (error) {
    case QAudio::OpenError: return "音频输出设备无法打开。";
    case QAudio::IOError: return "无法向音频输出设备写入。";
    default: return "与声音服务的连接已断开。";
    }
}

QAudioFormat stereoFloat(std::uint32_t rate) {
    QAudioFormat format;
    format.setSampleRate(static_cast<int>(std::min<std::uint32_t>(rate, INT32_MAX)));
    format.setChannelCount(2);
    format.setSampleFormat(QAudioFormat::Float);
    return format;
}

}  // namespace

QtAudioOutput::QtAudioOutput() : format_(stereoFloat(48000)) {
    pumpTimer_.setTimerType(Qt::PreciseTimer);
    pumpTimer_.setInterval(pumpIntervalMs);
    QObject::connect(&pumpTimer_, &QTimer::timeout, &pumpTimer_, [this] { pump(); });
    QObject::connect(&devices_, &QMediaDevices::audioOutputsChanged, &pumpTimer_, [this] { devicesChanged(); });
}

QtAudioOutput::~QtAudioOutput() {
    failureHandler_ = nullptr;
    stop();
}

bool QtAudioOutput::setFormat(std::uint32_t sampleRate) {
    stop();
    if (sampleRate == 0 || sampleRate > INT32_MAX) return false;
    const QAudioFormat format = stereoFloat(sampleRate);
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    // With no output device the rate is accepted here, and start reports the missing device.
    if (!device.isNull() && !device.isFormatSupported(format)) return false;
    format_ = format;
    return true;
}

std::optional<std::string> QtAudioOutput::start() {
    stop();
    device_ = QMediaDevices::defaultAudioOutput();
    if (device_.isNull()) return noDeviceDescription;
    if (!device_.isFormatSupported(format_)) return "音频输出设备无法播放此采样率。";
    sink_ = new QAudioSink(device_, format_);
    // Connected through the sink itself: a report of a stream already closed goes with it.
    QObject::connect(sink_, &QAudioSink::stateChanged, sink_, [this](QAudio::State state) { sinkStateChanged(state); });
    io_ = sink_->start();
    if (!io_ || sink_->error() != QAudio::NoError) {
        const std::string description = startFailure(sink_->error());
        closeSink();
        return description;
    }
    return std::nullopt;
}

void QtAudioOutput::schedule(std::vector<float> interleaved, Completion kind, std::function<void()> completion) {
    queue_.push_back(Queued{std::move(interleaved), kind, std::move(completion)});
    // Before play the buffer only waits; during play it is offered to the sink at once instead of
    // at the next tick.
    if (playing_) pump();
}

void QtAudioOutput::play() {
    // Without an opened sink this does nothing, and the queued buffers stay where they are.
    if (!sink_) return;
    playing_ = true;
    writtenBytes_ = 0;
    pumpTimer_.start();
    pump();
}

void QtAudioOutput::stop() {
    playing_ = false;
    pumpTimer_.stop();
    queue_.clear();
    waiting_.clear();
    writtenBytes_ = 0;
    closeSink();
}

std::optional<std::uint64_t> QtAudioOutput::framesHeard() const {
    if (!playing_ || !sink_) return std::nullopt;
    // Bytes still in the sink's buffer are not heard yet: 48000 written and 8000 held give 40000 /
    // 8 = 5000 frames. The clamp keeps the unsigned subtraction below from wrapping.
    const qint64 held = std::clamp<qint64>(sink_->bufferSize() - sink_->bytesFree(), 0, static_cast<qint64>(writtenBytes_));
    return (writtenBytes_ - static_cast<std::uint64_t>(held)) / bytesPerFrame;
}

void QtAudioOutput::pump() {
    if (!playing_ || !io_) return;
    std::vector<std::function<void()>> done;
    qint64 room = sink_->bytesFree();
    // Only whole frames are offered, so left and right stay aligned: 1003 free bytes become 1000.
    room -= room % bytesPerFrame;
    while (room > 0 && !queue_.empty()) {
        Queued& b = queue_.front();
        const qint64 size = static_cast<qint64>(b.samples.size() * sizeof(float));
        // A buffer larger than the room goes out in parts: with 1000 bytes free each time, 2400
        // bytes take passes of 1000, 1000 and 400.
        const qint64 n = std::min<qint64>(room, size - static_cast<qint64>(b.writtenBytes));
        const qint64 w = io_->write(reinterpret_cast<const char*>(b.samples.data()) + b.writtenBytes, n);
        // A refused write ends the loop; the buffer keeps its position for the next pump.
        if (w <= 0) break;
        b.writtenBytes += static_cast<std::size_t>(w);
        writtenBytes_ += static_cast<std::uint64_t>(w);
        room -= w;
        if (static_cast<qint64>(b.writtenBytes) < size) continue;
        if (b.kind == Completion::dataConsumed) {
            done.push_back(std::move(b.completion));
        } else {
            // What the server has read it may still hold and, when the stream goes, take back: the
            // buffer counts as heard once as much again as the sink's buffer has been read after it.
            const auto margin = static_cast<std::uint64_t>(std::max<qint64>(sink_->bufferSize(), 0) / bytesPerFrame);
            // With 4000 frames written so far and a sink buffer of 1000 frames, the completion is
            // due at frame 5000.
            waiting_.push_back(Written{writtenBytes_ / bytesPerFrame + margin, std::move(b.completion)});
        }
        queue_.pop_front();
    }
    // The heard count cannot pass what was written, so after the last buffer silence carries it
    // over the margin. These bytes count in writtenBytes_ like audio.
    if (queue_.empty() && !waiting_.empty() && room > 0) {
        const std::vector<char> silence(static_cast<std::size_t>(room), 0);
        const qint64 w = io_->write(silence.data(), room);
        if (w > 0) writtenBytes_ += static_cast<std::uint64_t>(w);
    }
    const std::optional<std::uint64_t> heard = framesHeard();
    while (heard && !waiting_.empty() && waiting_.front().endFrame <= *heard) {
        done.push_back(std::move(waiting_.front().completion));
        waiting_.pop_front();
    }
    // Completions run last, from a local list, because one may call schedule or stop and so change
    // the queues and the sink used above.
    for (auto& completion : done) {
        if (completion) completion();
    }
}

void QtAudioOutput::sinkStateChanged(int state) {
    if (!sink_) return;
    const QAudio::Error error = sink_->error();
    // An underrun is no failure here: the stream stays open and pump can fill it again.
    if (state == QAudio::StoppedState && error != QAudio::NoError && error != QAudio::UnderrunError) {
        fail(streamFailure(error));
        return;
    }
    // Run dry with nothing left to write: whatever waits to be heard has been. The report comes
    // from the sound server's thread and may be older than the last write, which made the sink
    // active again: only a sink that is idle now counts.
    if (state == QAudio::IdleState && sink_->state() == QAudio::IdleState && playing_ && queue_.empty() &&
        writtenBytes_ > 0) {
        std::vector<std::function<void()>> done;
        for (auto& w : waiting_) done.push_back(std::move(w.completion));
        // Emptied before the callbacks run, so none of them can meet an entry whose completion was
        // already taken.
        waiting_.clear();
        for (auto& completion : done) {
            if (completion) completion();
        }
    }
}

void QtAudioOutput::devicesChanged() {
    // Only the loss of the device in use matters; a change of the default output leaves the open
    // stream where it is.
    if (!sink_) return;
    const QList<QAudioDevice> outputs = QMediaDevices::audioOutputs();
    const bool present = std::any_of(outputs.begin(), outputs.end(), [&](const QAudioDevice& d) { return d.id() == device_.id(); });
    if (!present) fail("音频输出设备已断开。");
}

void QtAudioOutput::fail(std::string description) {
    stop();
    // The handler runs on a stopped output, so it may start it again, and as a copy, so it may be
    // replaced during its own call.
    if (auto handler = failureHandler_) handler(std::move(description));
}

void QtAudioOutput::closeSink() {
    if (!sink_) return;
    QAudioSink* sink = sink_;
    sink_ = nullptr;
    io_ = nullptr;
    // Disconnected before the reset, whose state change would otherwise call back into
    // sinkStateChanged.
    QObject::disconnect(sink, nullptr, nullptr, nullptr);
    sink->reset();
    // Not deleted here: its destructor runs the event loop, which must not happen inside a stop.
    if (QCoreApplication::instance()) {
        sink->deleteLater();
    } else {
        delete sink;
    }
}

}  // namespace quenvale
