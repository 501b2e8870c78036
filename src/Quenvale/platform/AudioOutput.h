#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace quenvale {

// The system's default audio output as the audition player uses it: one stream of two-channel
// 32-bit float audio at a sample rate, fed buffer by buffer.
class AudioOutput {
public:
    // When a buffer's completion is reported: once the output has taken its data, or once its last
    // frame has been heard.
    enum class Completion { dataConsumed, dataPlayedBack };

    virtual ~AudioOutput() = default;

    // Prepares the stream for `sampleRate`; false when the device cannot play that rate. Whatever
    // was queued is dropped.
    virtual bool setFormat(std::uint32_t sampleRate) = 0;
    // Opens the device (again after a stop); the description of the failure, or none.
    virtual std::optional<std::string> start() = 0;
    // Queues interleaved L, R frames. `completion` runs once, possibly on another thread, when the
    // buffer reaches the given state; nothing counts as consumed or heard before play().
    virtual void schedule(std::vector<float> interleaved, Completion kind, std::function<void()> completion) = 0;
    // Starts sound from the first queued buffer; the heard-frame count starts at 0.
    virtual void play() = 0;
    // Ends sound and drops every queued buffer without calling its completion.
    virtual void stop() = 0;
    // Frames heard since play(); none when the output cannot tell now.
    virtual std::optional<std::uint64_t> framesHeard() const = 0;
    // Called, possibly on another thread, with a description when the stream breaks while it plays
    // (device unplugged, sound server gone).
    virtual void setFailureHandler(std::function<void(std::string)> handler) = 0;
};

// Makes the output the first time an audition has audio to play.
using AudioOutputFactory = std::function<std::unique_ptr<AudioOutput>()>;

}  // namespace quenvale
