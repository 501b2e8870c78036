/*
 * Plays an edited stretch by rendering it in chunks on a task pool and handing each one to the
 * audio output. `play` stops what ran before, prepares the output and calls `fill`, which starts
 * one render; `applyChunk` queues the result and calls `fill` again. The output's completion is
 * posted back to the main queue, where `completed` frees a slot and refills, or stops after the
 * last chunk. Deferred work first checks that the player still lives and then, where it carries a
 * token, that the token equals `generation_`, so the order of steps in `stop` and `play` matters.
 */
#include "Quenvale/workspace/PreviewPlayer.h"

#include <algorithm>
#include <exception>
#include <new>

#include "QuenvaleCore/recording/WavePCM.h"
#include "QuenvaleCore/support/QuenvaleError.h"

namespace quenvale {

namespace {
constexpr double cursorInterval = 0.04;
constexpr int maximumQueued = 3;

// The chunk's samples are the buffer the output plays: running out of memory for them is the
// buffer that cannot be made.
std::string renderFailure(const std::exception_ptr& error) {
    // An exception_ptr can only be examined by throwing it again, hence the try around a bare
    // rethrow.
    try {
        std::rethrow_exception(error);
    } catch (const std::bad_alloc&) {
        return PreviewPlayer::bufferProblem;
    } catch (...) {
        return describe(error);
    }
}
}  // namespace

PreviewPlayer::PreviewPlayer(const Platform& platform) : platform_(platform), changes_(platform.queue) {}

PreviewPlayer::~PreviewPlayer() {
    // A render still running finishes into a dead weak hold; ask it to give up early.
    pending_.cancel();
}

void PreviewPlayer::setProblem(std::optional<std::string> problem) {
    assertMainThread(platform_.queue);
    changes_.assign(problem_, std::move(problem), Property::problem);
}

std::uint64_t PreviewPlayer::chunkLength(std::uint32_t sampleRate) {
    // The cap is where a quarter second reaches it: 65,536 / 4 = 16,384. At 48,000 Hz a chunk has
    // 12,000 frames; at 96,000 Hz it has 16,384, about 0.17 s.
    if (sampleRate >= 65'536) return 16'384;
    return std::max<std::uint64_t>(sampleRate, 1'024) / 4;
}

void PreviewPlayer::play(const WaveFile& wave, const std::vector<Segment>& segments, std::uint64_t from,
                         std::uint64_t to, const Monitor& monitor) {
    assertMainThread(platform_.queue);
    const std::uint64_t end = std::min(to, wave.frameCount);
    auto plan = std::make_shared<const AuditionPlan>(segments, from, end);
    // `from` may lie in audio that was cut, so the cursor goes to the first frame that will be
    // heard.
    const std::uint64_t start = plan->frameCount > 0 ? plan->sourceFrame(0) : from;

    // Comes before `generation_` is read below: `stop` raises it, and the handler and the first
    // `fill` must carry the new value.
    stop(start);
    setProblem(std::nullopt);
    if (plan->frameCount == 0) return;

    if (!output_) output_ = platform_.audioOutput();
    // The report of a broken stream carries this audition's token, so that one arriving after the
    // audition ended, or after the next one began, stops nothing.
    const std::weak_ptr<const void> life = life_.weak();
    output_->setFailureHandler([this, life, &queue = platform_.queue, token = generation_](std::string description) {
        queue.post([this, life, token, description = std::move(description)] {
            if (life.expired()) return;
            failed(interruptedProblem + description, token);
        });
    });

    const std::uint32_t rate = wave.format.sampleRate;
    if (!outputRate_ || *outputRate_ != rate) {
        if (!output_->setFormat(rate)) {
            // The output may be half prepared now: prepare it again next time, whatever the rate.
            outputRate_.reset();
            setProblem(rateProblem);
            return;
        }
        outputRate_ = rate;
    }
    if (auto error = output_->start()) {
        setProblem(startProblem + *error);
        return;
    }

    changes_.assign(loading_, true, Property::loading);
    audition_ = plan;
    nextOffset_ = 0;
    changes_.assign(endFrame_, plan->sourceFrame(plan->frameCount), Property::endFrame);
    // The renders outlive this call, so they share a copy of the wave instead of using the
    // caller's reference.
    fill(std::make_shared<const WaveFile>(wave), monitor, generation_);
}

void PreviewPlayer::fill(const std::shared_ptr<const WaveFile>& wave, const Monitor& monitor, std::uint64_t token) {
    // One render at a time, and only while fewer than three buffers wait, so a finished chunk
    // makes three at most.
    if (token != generation_ || pending_ || queued_ >= maximumQueued || !audition_ ||
        nextOffset_ >= audition_->frameCount || !outputRate_) {
        return;
    }
    const std::uint64_t length = chunkLength(wave->format.sampleRate);
    // A plan of 30,000 frames at 48,000 Hz gives [0, 12,000), [12,000, 24,000) and [24,000,
    // 30,000), the last one short.
    const FrameRange offsets{nextOffset_, nextOffset_ + std::min(length, audition_->frameCount - nextOffset_)};
    const bool last = offsets.upper == audition_->frameCount;
    nextOffset_ = offsets.upper;

    const std::weak_ptr<const void> life = life_.weak();
    pending_ = startTask<std::vector<float>>(
        platform_.tasks, platform_.queue, TaskPool::audition,
        [wave, plan = audition_, offsets, monitor] { return WavePCM::stereoPreview(*wave, *plan, offsets, monitor); },
        [this, life, wave, monitor, token, last](TaskResult<std::vector<float>> result) {
            if (life.expired()) return;
            // Returns without touching `pending_`, which may by now hold a render of the next
            // audition.
            if (token != generation_) return;
            if (!result.ok()) {
                pending_ = TaskHandle();
                failed(renderFailure(result.error), token);
                return;
            }
            applyChunk(std::move(*result.value), last, wave, monitor, token);
        });
}

void PreviewPlayer::applyChunk(std::vector<float> samples, bool last, const std::shared_ptr<const WaveFile>& wave,
                               const Monitor& monitor, std::uint64_t token) {
    // Cleared first, or the `fill` at the end would take this finished render for a running one
    // and start no other.
    pending_ = TaskHandle();
    if (samples.size() < 2) {
        failed(bufferProblem, token);
        return;
    }
    // Samples come in left and right pairs; an odd one at the end is dropped, so 7 become 6.
    samples.resize(samples.size() / 2 * 2);

    ++queued_;
    const std::weak_ptr<const void> life = life_.weak();
    // The last buffer reports once it has been played, since its completion stops the output and
    // would cut the sound short. Earlier ones report when consumed, which leaves time to refill.
    output_->schedule(std::move(samples),
                      last ? AudioOutput::Completion::dataPlayedBack : AudioOutput::Completion::dataConsumed,
                      [this, life, &queue = platform_.queue, wave, monitor, token, last] {
                          queue.post([this, life, wave, monitor, token, last] {
                              if (life.expired()) return;
                              completed(last, wave, monitor, token);
                          });
                      });
    // Playback waits for a second buffer, so that the first is not followed by a gap, unless the
    // first is also the last. Clearing `loading_` makes this happen once an audition.
    if (loading_ && (queued_ > 1 || last)) {
        output_->play();
        changes_.assign(loading_, false, Property::loading);
        changes_.assign(playing_, true, Property::playing);
        beginClock();
    }
    fill(wave, monitor, token);
}

void PreviewPlayer::completed(bool last, const std::shared_ptr<const WaveFile>& wave, const Monitor& monitor,
                              std::uint64_t token) {
    if (token != generation_) return;
    --queued_;
    if (last) {
        stop(endFrame_);
        return;
    }
    fill(wave, monitor, token);
}

void PreviewPlayer::failed(const std::string& description, std::uint64_t token) {
    if (token != generation_) return;
    // Stops before the problem is published, so observers of it find the player at rest with the
    // cursor where it was reached.
    stop();
    setProblem(description);
}

void PreviewPlayer::stop(std::optional<std::uint64_t> at) {
    assertMainThread(platform_.queue);
    // Must run before the resets below: `updateFrame` needs `playing_`, `audition_` and the
    // output's count.
    if (!at) updateFrame();
    ++generation_;
    pending_.cancel();
    pending_ = TaskHandle();
    timer_.reset();
    if (output_) output_->stop();
    changes_.assign(playing_, false, Property::playing);
    changes_.assign(loading_, false, Property::loading);
    queued_ = 0;
    audition_.reset();
    if (at) changes_.assign(frame_, *at, Property::frame);
}

void PreviewPlayer::updateFrame() {
    if (!playing_ || !audition_ || !output_) return;
    const std::optional<std::uint64_t> heard = output_->framesHeard();
    if (!heard) return;
    // The heard count is an offset in the edited audio; the plan maps it to a source frame, so the
    // cursor jumps over cuts. The clamp keeps it at the end if the output counts further.
    changes_.assign(frame_, audition_->sourceFrame(std::min(*heard, audition_->frameCount)), Property::frame);
}

void PreviewPlayer::beginClock() {
    const std::weak_ptr<const void> life = life_.weak();
    timer_ = platform_.timers.repeating(cursorInterval, [this, life] {
        if (life.expired()) return;
        updateFrame();
    });
}

}  // namespace quenvale
