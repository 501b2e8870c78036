#pragma once

#include <cstdint>
#include <deque>
#include <exception>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "Quenvale/platform/Platform.h"
#include "support/MemoryDefaultsStore.h"

namespace quenvale::test {

// The main queue as a list the test drains: nothing runs until the test says so.
class FakeMainQueue : public MainQueue {
public:
    void post(std::function<void()> job) override;
    bool isMainThread() const override { return true; }

    std::size_t size() const;
    // Runs the oldest job; false when there was none.
    bool runOne();
    // Runs jobs, also those they post, until none is left (at most `limit`, then it gives up).
    std::size_t drain(std::size_t limit = 100'000);

private:
    mutable std::mutex mutex_;
    std::deque<std::function<void()>> jobs_;
};

// Background jobs kept in submission order until the test runs, cancels or fails them.
class FakeTasks : public BackgroundTasks {
public:
    struct Job {
        TaskPool pool;
        std::stop_source stop;
        BackgroundJob job;  // empty once finished
        bool finished = false;
    };

    void submit(TaskPool pool, std::stop_source stop, BackgroundJob job) override;

    // Jobs not yet finished, optionally of one pool, in submission order (indices into jobs()).
    std::vector<std::size_t> unfinished(std::optional<TaskPool> pool = std::nullopt) const;
    // Unfinished jobs whose cancellation has not been requested.
    std::size_t live(std::optional<TaskPool> pool = std::nullopt) const;
    // Runs the job at `index` on this thread under its stop token; its result goes to the main queue.
    void run(std::size_t index);
    // Runs the oldest unfinished job (of `pool`); false when there is none.
    bool runNext(std::optional<TaskPool> pool = std::nullopt);
    // Finishes the job with `error` instead of running it.
    void fail(std::size_t index, std::exception_ptr error);
    const std::vector<Job>& jobs() const { return jobs_; }

private:
    std::vector<Job> jobs_;
};

// Timers that tick when the test says so, and an uptime the test sets.
class ManualTimers : public Timers {
public:
    std::unique_ptr<RepeatingTimer> repeating(double intervalSeconds, std::function<void()> tick) override;
    double uptime() const override { return uptimeSeconds; }

    // Ticks every running timer once.
    void fire();
    std::size_t running() const;
    std::vector<double> intervals() const;

    double uptimeSeconds = 0;

private:
    struct Entry {
        double interval;
        std::function<void()> tick;
        bool active = true;
    };
    class Handle;
    std::vector<std::shared_ptr<Entry>> entries_;
};

// An output that takes buffers and plays them only when the test says so.
class FakeAudioOutput : public AudioOutput {
public:
    struct Buffer {
        std::vector<float> samples;
        Completion kind;
        std::function<void()> completion;
    };

    bool setFormat(std::uint32_t sampleRate) override;
    std::optional<std::string> start() override;
    void schedule(std::vector<float> interleaved, Completion kind, std::function<void()> completion) override;
    void play() override;
    void stop() override;
    std::optional<std::uint64_t> framesHeard() const override { return heard; }
    void setFailureHandler(std::function<void(std::string)> handler) override { failureHandler_ = std::move(handler); }

    // Completes the oldest queued buffer (its completion runs here, as an audio thread would) and
    // counts its frames as heard; false when none is queued.
    bool finishNext();
    // Reports a broken stream.
    void breakStream(const std::string& description);

    // Behaviour the test sets.
    std::vector<std::uint32_t> unsupportedRates;
    std::optional<std::string> startError;

    // What the player did.
    std::vector<std::uint32_t> formats;  // every setFormat call
    int starts = 0;
    int plays = 0;
    int stops = 0;
    bool isPlaying = false;
    std::deque<Buffer> queue;
    std::vector<Buffer> history;  // every scheduled buffer (completion dropped)
    std::optional<std::uint64_t> heard;

private:
    std::function<void(std::string)> failureHandler_;
};

// Panels and confirmations answered by the test: each request waits until answered.
class ScriptedPanels : public Panels {
public:
    void open(const OpenPanelRequest& request,
              std::function<void(std::optional<std::vector<std::filesystem::path>>)> completion) override;
    void save(const SavePanelRequest& request, std::function<void(std::optional<std::filesystem::path>)> completion) override;

    // Answers the oldest waiting open panel (none: cancelled).
    void answerOpen(std::optional<std::vector<std::filesystem::path>> paths);
    void answerSave(std::optional<std::filesystem::path> path);

    std::vector<OpenPanelRequest> openRequests;
    std::vector<SavePanelRequest> saveRequests;
    std::deque<std::function<void(std::optional<std::vector<std::filesystem::path>>)>> waitingOpen;
    std::deque<std::function<void(std::optional<std::filesystem::path>)>> waitingSave;
};

class ScriptedDialogs : public Dialogs {
public:
    void confirm(const ConfirmationRequest& request, std::function<void(std::size_t)> completion) override;
    // Answers the oldest waiting confirmation with the button at that position.
    void answer(std::size_t button);
    // Answers it as Escape or closing it would: with its cancelling button.
    void dismiss();

    std::vector<ConfirmationRequest> requests;
    struct Waiting {
        std::size_t cancelButton;
        std::function<void(std::size_t)> completion;
    };
    std::deque<Waiting> waiting;
};

class FakeWindowHost : public WindowHost {
public:
    bool hasMainWindow() const override { return mainWindow; }
    bool mainWindowHasSheet() const override { return sheet; }
    void endTextEditing() override { ++endedEditing; }

    bool mainWindow = true;
    bool sheet = false;
    int endedEditing = 0;
};

class FakeRevealer : public FileRevealer {
public:
    void reveal(const std::vector<std::filesystem::path>& files, std::function<void()> unavailable) override {
        revealed.push_back(files);
        waiting.push_back(std::move(unavailable));
    }
    // The desktop answers every reveal so far: no file manager can show the files.
    void noFileManager() {
        std::vector<std::function<void()>> answers;
        answers.swap(waiting);
        for (const auto& answer : answers) {
            if (answer) answer();
        }
    }
    std::vector<std::vector<std::filesystem::path>> revealed;
    std::vector<std::function<void()>> waiting;
};

// The standard settings store in memory, with suites the test fills beforehand.
class FakeStandardDefaults : public StandardDefaults {
public:
    std::optional<Bytes> data(std::string_view key) const override;
    std::optional<std::string> text(std::string_view key) const override;
    void setData(std::string_view key, ByteView value) override { own.setData(key, value); }
    void setText(std::string_view key, std::string_view value) override { own.setText(key, value); }
    void addSuite(std::string_view name) override { suites.emplace_back(name); }

    MemoryDefaultsStore own;
    std::map<std::string, MemoryDefaultsStore, std::less<>> available;  // suites that exist, by name
    std::vector<std::string> suites;                                     // in the order added
};

// Every fake, wired into one Platform.
struct FakePlatform {
    FakeMainQueue queue;
    FakeTasks tasks;
    ManualTimers timers;
    ScriptedPanels panels;
    ScriptedDialogs dialogs;
    FakeWindowHost windows;
    FakeRevealer revealer;
    FakeStandardDefaults defaults;
    std::vector<FakeAudioOutput*> outputs;  // every output made, owned by their player
    std::optional<std::string> bundleIdentifier = std::string("local.quenvale.app.editing-r4");

    Platform platform();
    // The last output made; null before the first audition with audio.
    FakeAudioOutput* output() const { return outputs.empty() ? nullptr : outputs.back(); }
    // Runs every background job and every main-queue job until both are empty.
    void settle();
};

}  // namespace quenvale::test
