// Stored segment lists and naming-preset libraries of any text. Decoding either fails with a
// DecodingError or gives a value whose stored form decodes to the same value and encodes to the same
// text again. A segment list that decodes is then restored against a recording of a fuzzed length:
// refused with one of the restore's messages, or kept exactly as decoded. The first byte picks the
// decoder; for segment lists the next nine bytes give the recording's length and a start override.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "QuenvaleCore/naming/NamingPresets.h"
#include "QuenvaleCore/recording/RecordingEdits.h"
#include "QuenvaleCore/recording/Segmentation.h"
#include "QuenvaleCore/support/QuenvaleError.h"

using namespace quenvale;

namespace {

void require(bool condition) {
    if (!condition) std::abort();
}

// A stored list: a JSON array of segment objects, decoded strictly.
std::vector<Segment> segmentList(const Json& document) {
    std::vector<Segment> list;
    for (const Json& item : json::array(document, "segments")) list.push_back(item.get<Segment>());
    return list;
}

void presets(ByteView text) {
    NamingPresetLibrary library;
    try {
        library = NamingPresetLibrary::decode(text);
    } catch (const DecodingError&) {
        return;
    }
    const Bytes stored = library.encoded();
    const NamingPresetLibrary again = NamingPresetLibrary::decode(stored);
    require(again == library);
    require(again.encoded() == stored);
    if (library.defaultID) require(!library.defaultPreset() || library.defaultPreset()->id == *library.defaultID);
}

void segments(ByteView in) {
    if (in.size() < 9) return;
    const std::uint64_t frames = loadLE<std::uint64_t>(in, 0) >> (in[8] & 63);
    std::optional<std::uint64_t> start;
    if (in[8] & 64) start = loadLE<std::uint64_t>(in, 0) ^ 0x5A5A5A5A5A5A5A5Aull;
    std::vector<Segment> list;
    try {
        list = segmentList(json::parse(in.subspan(9)));
    } catch (const DecodingError&) {
        return;
    }
    const std::string stored = Json(list).dump();
    require(segmentList(json::parse(stored)) == list);
    require(Json(segmentList(json::parse(stored))).dump() == stored);

    WaveFile wave;
    wave.url = "/recordings/take.wav";
    wave.frameCount = frames;
    try {
        const RecordingEdits edits(list, start, wave);
        require(edits.manualSegments() && *edits.manualSegments() == list);
        require(edits.startOverride() == start);
        require(!edits.canUndo());
        // What a restored list promises every later reader: in order, inside the recording.
        std::uint64_t previous = 0;
        for (const Segment& segment : list) {
            require(segment.frames.lower >= previous && segment.frames.lower < segment.frames.upper);
            require(segment.frames.upper <= frames);
            if (segment.crossfade) require(segment.crossfade->incoming.upper <= frames);
            previous = segment.frames.upper;
        }
    } catch (const QuenvaleError& error) {
        require(error.message == "工作台中的分段超出了「take.wav」的有效范围。" ||
                error.message == "工作台中的交叉淡化范围有误。" || error.message == "时间参考超出 64 位样本范围。");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    const ByteView rest(data + 1, size - 1);
    if (data[0] % 2 == 0) presets(rest);
    else segments(rest);
    return 0;
}
