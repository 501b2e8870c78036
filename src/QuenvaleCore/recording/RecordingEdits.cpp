#include "QuenvaleCore/recording/RecordingEdits.h"

#include <algorithm>
#include <string>

#include "QuenvaleCore/support/Bytes.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/RateConversion.h"

namespace quenvale {

namespace {

constexpr const char* selectSegmentMessage = "请在分段模式中选中一个片段。";
constexpr const char* cursorInsideMessage = "请先点击片段内部，将光标放在要剪的位置。";
constexpr const char* segmentLimitMessage = "一条录音最多可分成 100,000 段。";
constexpr const char* twoSegmentsMessage = "交叉淡化需要两个片段。先用 B 切开录音。";
constexpr const char* cutHasCrossfadeMessage = "这个切点已经有交叉淡化。";
constexpr const char* noRoomMessage = "切点两侧的可用样本不足，无法交叉淡化。";
constexpr const char* restoredCrossfadeMessage = "工作台中的交叉淡化范围有误。";

constexpr std::size_t maximumSegments = 100'000;
constexpr std::size_t maximumSteps = 64;
constexpr std::uint64_t maximumStoredSegments = 300'000;

std::string restoredSegmentLimitMessage(const std::string& fileName) {
    return "工作台中「" + fileName + "」的分段超过 100,000 段，一条录音最多可分成 100,000 段。";
}

EditPosition selecting(std::size_t position, std::uint64_t cursor) {
    return EditPosition{static_cast<std::int64_t>(position), cursor, RecordingMode::split};
}

// Joins the segment before the chosen cut to the one after it: the last n frames of the earlier
// segment move under the head of the later one, where they fade out.
EditPosition crossfadeCut(std::vector<Segment>& list, std::size_t selected, std::uint64_t cursor,
                          std::uint32_t sampleRate) {
    if (list.size() < 2) throw QuenvaleError(twoSegmentsMessage);
    std::size_t later;
    if (selected == 0) {
        later = 1;
    } else if (selected == list.size() - 1) {
        later = selected;
    } else {
        // The cursor need not be inside the segment: clamped into its frames, it picks the cut it
        // lies nearer to, and the cut before whenever it is at least as near to the start as to the
        // end: a cursor exactly halfway joins the segment to the one before it.
        const FrameRange frames = list[selected].frames;
        const std::uint64_t c = std::min(std::max(cursor, frames.lower), frames.upper);
        later = frames.upper - c >= c - frames.lower ? selected : selected + 1;
    }
    Segment& a = list[later - 1];
    Segment& b = list[later];
    if (b.crossfade) throw QuenvaleError(cutHasCrossfadeMessage);

    // The earlier segment's own fade-in is never shortened: only the frames after it are free.
    std::uint64_t freeStart = a.frames.lower;
    if (a.crossfade)
        freeStart = std::min(a.frames.upper, std::max(a.frames.lower, a.crossfade->incoming.upper));
    const std::uint64_t room = a.frames.upper - freeStart;
    // 10 ms rounded half up; on 64 bits, since the sum wraps 32 bits for the highest rates.
    const std::uint64_t nominal = sampleRate > 149 ? (std::uint64_t{sampleRate} + 50) / 100 : 2;
    // The room never exceeds the earlier segment's length, so an empty one yields 0 here too.
    const std::uint64_t n = std::min({nominal, room, a.frameCount() - 1, b.frameCount()});
    if (n < 2) throw QuenvaleError(noRoomMessage);

    const std::uint64_t outgoingStart = a.frames.upper - n;
    a = Segment::built(a.index, FrameRange{a.frames.lower, outgoingStart}, a.crossfade, a.namingRange);
    b = Segment::built(b.index, b.frames, ClipCrossfade{FrameRange{b.frames.lower, b.frames.lower + n}, outgoingStart},
                       b.namingRange);
    return selecting(later, b.frames.lower);
}

}  // namespace

RecordingEdits::RecordingEdits(std::optional<std::vector<Segment>> restoring, std::optional<std::uint64_t> start,
                               const WaveFile& for_) {
    const std::uint64_t frames = for_.frameCount;
    if (restoring) {
        const auto outOfRange = [&] {
            return QuenvaleError("工作台中的分段超出了「" + for_.fileName() + "」的有效范围。");
        };
        // The program never writes a longer list than a split can make; a longer one would also
        // outweigh the whole undo history, so that the next edit could silently not be taken back.
        // Its segments may all lie inside the recording: the sentence says what is wrong with it.
        if (restoring->size() > maximumSegments) throw QuenvaleError(restoredSegmentLimitMessage(for_.fileName()));
        std::uint64_t previousUpper = 0;
        for (std::size_t i = 0; i < restoring->size(); ++i) {
            const Segment& segment = (*restoring)[i];
            if (segment.index != static_cast<std::int64_t>(i) || segment.frames.lower < previousUpper ||
                segment.frames.lower >= segment.frames.upper || segment.frames.upper > frames ||
                segment.namingRange.lower >= segment.namingRange.upper || segment.namingRange.upper > frames)
                throw outOfRange();
            if (segment.crossfade) {
                const FrameRange& incoming = segment.crossfade->incoming;
                if (incoming.lower >= incoming.upper || incoming.count() < 2 || incoming.upper > frames ||
                    segment.crossfade->outgoingStart > frames - incoming.count() ||
                    incoming.lower >= segment.frames.upper || segment.frames.lower >= incoming.upper)
                    throw QuenvaleError(restoredCrossfadeMessage);
            }
            previousUpper = segment.frames.upper;
        }
    }
    std::uint64_t end;
    if (start && addOverflows(*start, frames, end)) throw QuenvaleError(sampleRangeMessage);
    if (restoring) manualSegments_ = std::make_shared<const std::vector<Segment>>(std::move(*restoring));
    startOverride_ = start;
}

EditPosition RecordingEdits::apply(ClipCommand command, const SegmentList& segments, const EditPosition& position,
                                   std::uint32_t sampleRate) {
    static const std::vector<Segment> none;
    const std::vector<Segment>& current = segments ? *segments : none;
    if (position.mode != RecordingMode::split || !position.selection || *position.selection < 0 ||
        static_cast<std::uint64_t>(*position.selection) >= current.size())
        throw QuenvaleError(selectSegmentMessage);
    const auto selected = static_cast<std::size_t>(*position.selection);
    const Segment& s = current[selected];
    const std::uint64_t cursor = position.cursor;
    const bool cutsAtCursor =
        command == ClipCommand::trimStart || command == ClipCommand::split || command == ClipCommand::trimEnd;
    if (cutsAtCursor && !(s.frames.lower < cursor && cursor < s.frames.upper))
        throw QuenvaleError(cursorInsideMessage);
    if (command == ClipCommand::split && current.size() >= maximumSegments) throw QuenvaleError(segmentLimitMessage);

    // The new list is made in one pass over the old one, every segment taking its new position as
    // its index on the way: a list of 100,000 is read once and written once per edit.
    std::vector<Segment> list;
    list.reserve(current.size() + (command == ClipCommand::split ? 1 : 0));
    const auto take = [&list](const Segment& segment) {
        const auto index = static_cast<std::int64_t>(list.size());
        if (segment.index == index) list.push_back(segment);
        else list.push_back(Segment::built(index, segment.frames, segment.crossfade, segment.namingRange));
    };
    const auto takeFrom = [&](std::size_t first, std::size_t end) {
        for (std::size_t i = first; i < end; ++i) take(current[i]);
    };
    EditPosition next;
    switch (command) {
        case ClipCommand::trimStart:
            takeFrom(0, selected);
            take(Segment::built(s.index, FrameRange{cursor, s.frames.upper}, s.crossfade, s.namingRange));
            takeFrom(selected + 1, current.size());
            next = selecting(selected, cursor);
            break;
        case ClipCommand::trimEnd:
            takeFrom(0, selected);
            take(Segment::built(s.index, FrameRange{s.frames.lower, cursor}, s.crossfade, s.namingRange));
            takeFrom(selected + 1, current.size());
            next = selecting(selected, cursor);
            break;
        case ClipCommand::split: {
            const FrameRange secondHalf{cursor, s.frames.upper};
            takeFrom(0, selected);
            take(Segment::built(s.index, FrameRange{s.frames.lower, cursor}, s.crossfade, s.namingRange));
            take(Segment::built(static_cast<std::int64_t>(selected) + 1, secondHalf, s.crossfade, secondHalf));
            takeFrom(selected + 1, current.size());
            next = selecting(selected + 1, cursor);
            break;
        }
        case ClipCommand::crossfade:
            takeFrom(0, current.size());
            next = crossfadeCut(list, selected, cursor, sampleRate);
            break;
        case ClipCommand::delete_:
            takeFrom(0, selected);
            takeFrom(selected + 1, current.size());
            if (list.empty()) {
                next = EditPosition{std::nullopt, 0, RecordingMode::split};
            } else {
                const std::size_t now = std::min(selected, list.size() - 1);
                next = selecting(now, list[now].frames.lower);
            }
            break;
    }

    // The plan the first manual edit was made on, so that its undo can tell whether the plan has
    // changed since.
    remember(manualSegments_ ? nullptr : segments, EditPosition{position.selection, position.cursor, RecordingMode::split});
    manualSegments_ = std::make_shared<const std::vector<Segment>>(std::move(list));
    return next;
}

std::optional<EditPosition> RecordingEdits::undo(const SegmentList& currentAutomatic) {
    if (history_.empty()) return std::nullopt;
    Checkpoint& step = history_.back();
    // The very list the edit was made on is that plan unchanged: only a plan made anew is compared.
    if (step.automatic && currentAutomatic && step.automatic != currentAutomatic && *step.automatic != *currentAutomatic)
        manualSegments_ = std::move(step.automatic);
    else
        manualSegments_ = std::move(step.segments);
    startOverride_ = step.start;
    const EditPosition position = step.position;
    history_.pop_back();
    return position;
}

void RecordingEdits::resetSegments(const EditPosition& position) {
    if (!manualSegments_) return;
    remember(nullptr, position);
    manualSegments_.reset();
}

void RecordingEdits::setStart(std::optional<std::uint64_t> start, const EditPosition& position) {
    if (start == startOverride_) return;
    remember(nullptr, position);
    startOverride_ = start;
}

void RecordingEdits::remember(SegmentList automatic, const EditPosition& position) {
    history_.push_back(Checkpoint{manualSegments_, std::move(automatic), startOverride_, position});
    // The newest steps win: walking back from the newest, keep steps while both bounds hold and
    // drop the first that breaks one, with everything older.
    std::size_t kept = 0;
    std::uint64_t stored = 0;
    auto oldestKept = history_.end();
    while (oldestKept != history_.begin()) {
        const Checkpoint& step = *(oldestKept - 1);
        const std::uint64_t weight = step.segments ? step.segments->size() : step.automatic ? step.automatic->size() : 0;
        if (kept >= maximumSteps || stored + weight > maximumStoredSegments) break;
        stored += weight;
        ++kept;
        --oldestKept;
    }
    history_.erase(history_.begin(), oldestKept);
}

}  // namespace quenvale
