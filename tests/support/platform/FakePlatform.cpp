#include "support/platform/FakePlatform.h"

#include <algorithm>
#include <stdexcept>


namespace quenvale::test {

void FakeMainQueue::post(std::function<void()> job) {
    std::lock_guard lock(mutex_);
    jobs_.push_back(std::move(job));
}

std::size_t FakeMainQueue::size() const {
    std::lock_guard lock(mutex_);
    return jobs_.size();
}

bool FakeMainQueue::runOne() {
    // The job is moved out under the lock and called after the lock is released. post() takes the
    // same mutex, so a job that posts another would otherwise lock a mutex its own thread already
    // holds.
    std::function<void()> job;
    {
        std::lock_guard lock(mutex_);
        if (jobs_.empty()) return false;
        job = std::move(jobs_.front());
        jobs_.pop_front();
    }
    job();
    return true;
}

std::size_t FakeMainQueue::drain(std::size_t limit) {
    std::size_t ran = 0;
    while (ran < limit && runOne()) ++ran;
    // Reaching the limit counts as failure, even if the queue has just become empty: with three
    // plain jobs queued, drain(3) throws and drain(4) returns 3.
    if (ran == limit) throw std::runtime_error("the main queue keeps posting jobs");
    return ran;
}

void FakeTasks::submit(TaskPool pool, std::stop_source stop, BackgroundJob job) {
    // Entries are flagged finished but not erased, so an index keeps naming the same job however
    // many are submitted later.
    jobs_.push_back(Job{pool, std::move(stop), std::move(job)});
}

std::vector<std::size_t> FakeTasks::unfinished(std::optional<TaskPool> pool) const {
    std::vector<std::size_t> out;
    for (std::size_t i = 0; i < jobs_.size(); ++i) {
        if (!jobs_[i].finished && (!pool || jobs_[i].pool == *pool)) out.push_back(i);
    }
    return out;
}

std::size_t FakeTasks::live(std::optional<TaskPool> pool) const {
    std::size_t n = 0;
    // A cancelled job is still unfinished but no longer live: three unfinished jobs with one stop
    // requested give 2.
    for (std::size_t i : unfinished(pool)) n += jobs_[i].stop.stop_requested() ? 0 : 1;
    return n;
}

void FakeTasks::run(std::size_t index) {
    // Copies: the job's completion may submit further jobs and move this vector.
    std::stop_source stop = jobs_.at(index).stop;
    BackgroundJob job = jobs_.at(index).job;
    if (jobs_[index].finished) throw std::logic_error("job already finished");
    jobs_[index].finished = true;
    // As a pool does once a job has run, the record lets go of what the job holds: the copies and
    // shared lists handed to background work live no longer than in the program.
    jobs_[index].job = {};
    runBackgroundJob(job, stop.get_token());
}

bool FakeTasks::runNext(std::optional<TaskPool> pool) {
    // Cancelled jobs are in this list too: they run with a token that already reports the stop,
    // and are not skipped.
    const auto open = unfinished(pool);
    if (open.empty()) return false;
    run(open.front());
    return true;
}

void FakeTasks::fail(std::size_t index, std::exception_ptr error) {
    BackgroundJob job = jobs_.at(index).job;
    if (jobs_[index].finished) throw std::logic_error("job already finished");
    jobs_[index].finished = true;
    jobs_[index].job = {};
    job.finish(error);
}

// The caller's end of a timer, sharing its Entry with the list in ManualTimers. Destroying it
// stops the timer and releases whatever the callback captured, while the inactive entry stays
// listed until the next fire().
class ManualTimers::Handle : public RepeatingTimer {
public:
    explicit Handle(std::shared_ptr<Entry> entry) : entry_(std::move(entry)) {}
    ~Handle() override {
        entry_->active = false;
        entry_->tick = nullptr;
    }

private:
    std::shared_ptr<Entry> entry_;
};

std::unique_ptr<RepeatingTimer> ManualTimers::repeating(double intervalSeconds, std::function<void()> tick) {
    auto entry = std::make_shared<Entry>(Entry{intervalSeconds, std::move(tick)});
    // The list takes its copy first, because the next line moves the pointer into the handle.
    entries_.push_back(entry);
    return std::make_unique<Handle>(std::move(entry));
}

void ManualTimers::fire() {
    std::erase_if(entries_, [](const auto& e) { return !e->active; });
    // Iterates over a copy, since a tick may create a timer and grow entries_. A timer created
    // during this call first ticks at the next fire().
    const auto current = entries_;
    for (const auto& e : current) {
        // An earlier tick in the same round may have destroyed this timer's handle.
        if (!e->active) continue;
        // Copied because a tick may destroy its own handle, which clears e->tick while the
        // function is still executing.
        auto tick = e->tick;
        tick();
    }
}

std::size_t ManualTimers::running() const {
    return static_cast<std::size_t>(std::count_if(entries_.begin(), entries_.end(), [](const auto& e) { return e->active; }));
}

std::vector<double> ManualTimers::intervals() const {
    std::vector<double> out;
    for (const auto& e : entries_) {
        if (e->active) out.push_back(e->interval);
    }
    return out;
}

bool FakeAudioOutput::setFormat(std::uint32_t sampleRate) {
    formats.push_back(sampleRate);
    // Queued buffers are dropped without running their completions, and this happens for an
    // unsupported rate as well.
    queue.clear();
    return std::find(unsupportedRates.begin(), unsupportedRates.end(), sampleRate) == unsupportedRates.end();
}

std::optional<std::string> FakeAudioOutput::start() {
    ++starts;
    return startError;
}

void FakeAudioOutput::schedule(std::vector<float> interleaved, Completion kind, std::function<void()> completion) {
    // Must come before the next line, which moves the samples away.
    history.push_back(Buffer{interleaved, kind, nullptr});
    queue.push_back(Buffer{std::move(interleaved), kind, std::move(completion)});
}

void FakeAudioOutput::play() {
    ++plays;
    isPlaying = true;
    // Restarts the count of heard frames at each play; buffers already queued stay queued.
    heard = 0;
}

void FakeAudioOutput::stop() {
    ++stops;
    isPlaying = false;
    // Dropped buffers never complete, and the heard count keeps its last value.
    queue.clear();
}

bool FakeAudioOutput::finishNext() {
    if (queue.empty()) return false;
    Buffer b = std::move(queue.front());
    queue.pop_front();
    // Samples are interleaved stereo, so a buffer of 960 samples adds 480 frames. The buffer has
    // already left the queue, so its completion may schedule more or call stop().
    heard = heard.value_or(0) + b.samples.size() / 2;
    if (b.completion) b.completion();
    return true;
}

void FakeAudioOutput::breakStream(const std::string& description) {
    if (failureHandler_) failureHandler_(description);
}

void ScriptedPanels::open(const OpenPanelRequest& request,
                          std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) {
    openRequests.push_back(request);
    waitingOpen.push_back(std::move(completion));
}

void ScriptedPanels::save(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) {
    saveRequests.push_back(request);
    waitingSave.push_back(std::move(completion));
}

void ScriptedPanels::answerOpen(std::optional<std::vector<std::filesystem::path>> paths) {
    if (waitingOpen.empty()) throw std::logic_error("no open panel is waiting");
    auto completion = std::move(waitingOpen.front());
    // Removed before the call, so the completion can open another panel and have it wait its turn.
    // answerSave() and ScriptedDialogs::answer() do the same.
    waitingOpen.pop_front();
    completion(std::move(paths));
}

void ScriptedPanels::answerSave(std::optional<std::filesystem::path> path) {
    if (waitingSave.empty()) throw std::logic_error("no save panel is waiting");
    auto completion = std::move(waitingSave.front());
    waitingSave.pop_front();
    completion(std::move(path));
}

void ScriptedDialogs::confirm(const ConfirmationRequest& request, std::function<void(std::size_t)> completion) {
    requests.push_back(request);
    waiting.push_back({request.cancelButton, std::move(completion)});
}

void ScriptedDialogs::answer(std::size_t button) {
    if (waiting.empty()) throw std::logic_error("no confirmation is waiting");
    auto completion = std::move(waiting.front().completion);
    waiting.pop_front();
    completion(button);
}

void ScriptedDialogs::dismiss() {
    if (waiting.empty()) throw std::logic_error("no confirmation is waiting");
    answer(waiting.front().cancelButton);
}

// Looks in own first, then in the suites in the order added, passing over names that are not in
// available. The first store containing the key decides: if it has no data for that key, the
// result is empty and later suites are not consulted.
std::optional<Bytes> FakeStandardDefaults::data(std::string_view key) const {
    if (auto v = own.data(key)) return v;
    if (own.contains(key)) return std::nullopt;
    for (const auto& name : suites) {
        auto it = available.find(name);
        if (it == available.end()) continue;
        if (it->second.contains(key)) return it->second.data(key);
    }
    return std::nullopt;
}

// Searches in the same order as data(), so a key that own contains without a text value hides any
// text in the suites.
std::optional<std::string> FakeStandardDefaults::text(std::string_view key) const {
    if (auto v = own.text(key)) return v;
    if (own.contains(key)) return std::nullopt;
    for (const auto& name : suites) {
        auto it = available.find(name);
        if (it == available.end()) continue;
        if (it->second.contains(key)) return it->second.text(key);
    }
    return std::nullopt;
}

Platform FakePlatform::platform() {
    // The factory below captures this, so the FakePlatform must stay at its address and outlive
    // any use of the returned Platform's factory.
    return Platform{
        queue, tasks, timers, panels, dialogs, windows, revealer, defaults,
        [this] {
            auto output = std::make_unique<FakeAudioOutput>();
            // Keeps a plain pointer while ownership goes to the caller; an entry may be used only
            // as long as that owner keeps the output alive.
            outputs.push_back(output.get());
            return std::unique_ptr<AudioOutput>(std::move(output));
        },
        bundleIdentifier,
    };
}

void FakePlatform::settle() {
    for (int round = 0; round < 100'000; ++round) {
        const bool ranJob = tasks.runNext();
        // Evaluated even when no background job ran, since main-queue jobs may submit new
        // background work. The loop ends after a round in which both did nothing.
        const bool ranPost = queue.drain() > 0;
        if (!ranJob && !ranPost) return;
    }
    throw std::runtime_error("background work keeps coming");
}

}  // namespace quenvale::test
