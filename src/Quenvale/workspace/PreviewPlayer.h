#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "Quenvale/platform/Observation.h"
#include "Quenvale/platform/Platform.h"
#include "QuenvaleCore/recording/EditedAudio.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/recording/WaveFile.h"

namespace quenvale {

// Plays a stretch of one recording as it will sound after editing: only the kept audio of its
// segments, crossfades mixed in, routed to two ears by a monitor. It renders about a quarter
// second at a time in the background, keeps at most three buffers queued and one render running,
// and moves the published cursor 25 times a second from what the output reports as heard.
//
// Every stop draws a new generation, so renders and buffer completions of an earlier audition are
// recognised when they arrive late and change nothing.
class PreviewPlayer {
public:
    enum class Property { frame, playing, loading, endFrame, problem };

    inline static const std::string rateProblem = "音频设备无法试听此采样率。";
    inline static const std::string startProblem = "无法启动试听。";
    inline static const std::string bufferProblem = "无法分配试听缓冲。";
    inline static const std::string interruptedProblem = "试听已中断：";

    explicit PreviewPlayer(const Platform& platform);
    ~PreviewPlayer();
    PreviewPlayer(const PreviewPlayer&) = delete;
    PreviewPlayer& operator=(const PreviewPlayer&) = delete;

    // The play cursor, a source frame of the recording.
    std::uint64_t frame() const { return frame_; }
    bool playing() const { return playing_; }
    // An audition was started and its first buffers are being prepared.
    bool loading() const { return loading_; }
    // Where the running audition ends: the end of its last kept section.
    std::uint64_t endFrame() const { return endFrame_; }
    // The description of the last audition failure.
    const std::optional<std::string>& problem() const { return problem_; }
    void setProblem(std::optional<std::string> problem);

    ChangeHub& changes() { return changes_; }

    // Auditions the kept audio of `segments` between the source frames `from` and `to` (clamped to
    // the file), routed by `monitor`. Any running audition is stopped first.
    void play(const WaveFile& wave, const std::vector<Segment>& segments, std::uint64_t from, std::uint64_t to,
              const Monitor& monitor);
    // Ends the running audition, if any. Without a frame the cursor keeps the position reached.
    void stop(std::optional<std::uint64_t> at = std::nullopt);

    // Frames of one rendered chunk at a sample rate: a quarter second, at least 256, at most 16,384.
    static std::uint64_t chunkLength(std::uint32_t sampleRate);

private:
    void fill(const std::shared_ptr<const WaveFile>& wave, const Monitor& monitor, std::uint64_t token);
    void applyChunk(std::vector<float> samples, bool last, const std::shared_ptr<const WaveFile>& wave,
                    const Monitor& monitor, std::uint64_t token);
    void completed(bool last, const std::shared_ptr<const WaveFile>& wave, const Monitor& monitor, std::uint64_t token);
    void failed(const std::string& description, std::uint64_t token);
    void updateFrame();
    void beginClock();

    Platform platform_;
    ChangeHub changes_;

    std::uint64_t frame_ = 0;
    bool playing_ = false;
    bool loading_ = false;
    std::uint64_t endFrame_ = 0;
    std::optional<std::string> problem_;

    std::unique_ptr<AudioOutput> output_;     // made at the first audition with audio, then kept
    std::optional<std::uint32_t> outputRate_;  // the rate the output was last prepared for
    TaskHandle pending_;                        // the chunk render in progress, if any
    std::unique_ptr<RepeatingTimer> timer_;
    std::uint64_t generation_ = 0;
    std::shared_ptr<const AuditionPlan> audition_;
    std::uint64_t nextOffset_ = 0;
    int queued_ = 0;

    LifeToken life_;  // last: completions check it before anything else
};

}  // namespace quenvale
