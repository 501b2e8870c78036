// One keystroke in a naming field of the workspace model: the field's new value written into the
// selected recording of a workspace of 1,000 recordings, with the `recordings` notification
// delivered to a subscriber that reads the fields back, as a field editor does. The selected
// recording is the last one, so the model's lookups walk the whole list (the same edit of the first
// one is shown beside it). Two yardsticks in the same process, not the same work: building the
// output name of one segment (what the name preview redoes on every keystroke) and copying one
// recording value. Medians and ranges over 15 rounds.

#include <cstdio>
#include <string>
#include <vector>

#include "Quenvale/workspace/WorkspaceModel.h"
#include "support/BenchSupport.h"
#include "support/Recordings.h"
#include "support/platform/FakePlatform.h"
#include "support/platform/WorkspaceModelAccess.h"

using namespace quenvale;

namespace {

constexpr int rounds = 15;
constexpr int recordingCount = 1000;

template <class F>
std::vector<double> perCall(int repeat, F&& f) {
    return test::perCallRounds(rounds, repeat, std::forward<F>(f));
}

Recording recordingAt(int i) {
    Recording recording = test::importedRecording(test::describedRecording(
        "/recordings/field day/AMBForst_Birds Dawn_JD_Park_take" + std::to_string(i) + ".wav", 2, 48000, 24, 30ull * 60 * 48000));
    recording.naming.categoryID = "AMBForst";
    recording.naming.fxName = "Birds Dawn";
    recording.naming.creatorID = "JD";
    recording.naming.sourceID = "Park";
    return recording;
}

}  // namespace

int main() {
    test::FakePlatform fake;
    WorkspaceModel model(fake.defaults, fake.platform());
    std::vector<Recording> recordings;
    for (int i = 0; i < recordingCount; ++i) recordings.push_back(recordingAt(i));
    test::WorkspaceModelAccess::append(model, std::move(recordings));
    test::WorkspaceModelAccess::setSelectedID(model, model.recordings().back().id());
    fake.queue.drain();

    std::size_t sink = 0;
    std::size_t delivered = 0;
    const ChangeHub::Subscription editor =
        model.changes().subscribe({WorkspaceModel::Property::recordings}, [&](const PropertySet&) {
            ++delivered;
            sink += model.naming().fxName.size();
        });

    // The user types, and deletes again, one letter after another.
    const auto typing = [&] {
        const std::string typed = "Birds Dawn Chorus Close";
        UCSNaming naming = model.naming();
        delivered = 0;
        const std::vector<double> seconds = perCall(2000, [&](int i) {
            const std::size_t length = 10 + static_cast<std::size_t>(i) % (typed.size() - 9);
            naming.fxName.assign(typed, 0, length);
            model.setNaming(naming);
            fake.queue.drain();
        });
        if (delivered != static_cast<std::size_t>(rounds) * 2000) std::printf("not one delivery per keystroke\n");
        return seconds;
    };
    const std::vector<double> edit = typing();
    // The same with the first recording selected: what the lookups through the list cost.
    test::WorkspaceModelAccess::setSelectedID(model, model.recordings().front().id());
    fake.queue.drain();
    const std::vector<double> firstEdit = typing();
    test::WorkspaceModelAccess::setSelectedID(model, model.recordings().back().id());
    fake.queue.drain();

    const Recording& selected = *model.selected();
    Segment segment;
    segment.index = 3;
    segment.frames = {3 * 300 * 48000ull, 4 * 300 * 48000ull};
    segment.namingRange = segment.frames;
    const std::vector<double> name = perCall(2000, [&](int) {
        sink += selected.segmentNames.resolved(segment, 6, selected.wave.url, selected.naming).size();
    });
    const std::vector<double> copy = perCall(2000, [&](int) {
        const Recording copied = selected;
        sink += copied.wave.frameCount + copied.naming.fxName.size();
    });

    using test::spreadText;
    std::printf("one naming field edit, %d recordings, the last one selected; medians (ranges) of %d rounds\n",
                recordingCount, rounds);
    std::printf("  setNaming + delivery             %s us\n", spreadText(edit, 1e6).c_str());
    std::printf("  the same, first one selected     %s us\n", spreadText(firstEdit, 1e6).c_str());
    std::printf("  output name of one segment       %s us (yardstick)\n", spreadText(name, 1e6).c_str());
    std::printf("  copy of one Recording            %s us (yardstick)\n", spreadText(copy, 1e6).c_str());
    std::printf("  ratio edit / output name         %s\n", spreadText(test::ratios(edit, name), 1, 2).c_str());
    std::printf("  ratio edit / Recording copy      %s\n", spreadText(test::ratios(edit, copy), 1, 2).c_str());
    if (sink == 0) std::printf("(sink)\n");
    return 0;
}
