// Arbitrary text through every naming rule: nothing may crash, and every name the rules let through
// must be a safe file name.

#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/naming/NamingPresets.h"
#include "QuenvaleCore/naming/SegmentNames.h"
#include "QuenvaleCore/naming/UCSCategory.h"
#include "QuenvaleCore/naming/UCSFileName.h"
#include "QuenvaleCore/naming/UCSNaming.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"
#include "support/NamingFixtures.h"

using namespace quenvale;

namespace {

// Aborting ends the process at once, past the catch blocks around many of these checks.
void require(bool condition) {
    if (!condition) std::abort();
}

// The input cut at NUL bytes into up to nine pieces (the last takes the rest).
std::vector<std::string> pieces(std::string_view in) {
    std::vector<std::string> out;
    // Stops after eight cuts so that the ninth piece keeps the remainder, further NUL bytes
    // included.
    while (out.size() < 8) {
        const std::size_t at = in.find('\0');
        if (at == std::string_view::npos) break;
        out.emplace_back(in.substr(0, at));
        in.remove_prefix(at + 1);
    }
    out.emplace_back(in);
    // Pads short inputs with empty strings, so p[0] to p[8] can be indexed unchecked: "a", NUL,
    // "b" gives two pieces and seven empty ones.
    out.resize(9);
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Built once and shared by all inputs; the locale is set first, before the catalogue or any
    // text function is used.
    static const UCSCatalogue catalogue = [] {
        text::setCurrentLocale("zh_CN");
        return test::namingCatalogue();
    }();
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    const std::vector<std::string> p = pieces(input);

    // Output names from seven fields.
    UCSNaming naming{p[0], p[1], p[2], p[3], p[4], p[5], p[6]};
    // An even length, zero included, puts a fixed category ID in place of the fuzzed one; odd
    // lengths leave the field as the pieces filled it.
    if (p[0].size() % 2 == 0) naming.categoryID = "DOORWood";
    // A slash would add directory levels, so such a piece gives way to a plain name and the source
    // stays directly under /rec.
    const std::filesystem::path source = "/rec/" + (p[7].find('/') == std::string::npos ? p[7] : "take.wav");
    Segment segment;
    // The input's size also drives the numbers: 20 bytes give index 6 here and 20 % 13 = 7 as the
    // number passed to fileName.
    segment.index = static_cast<std::int64_t>(size % 7);
    segment.frames = segment.namingRange = {0, 10};
    try {
        const std::string name = naming.fileName(source, segment, static_cast<std::int64_t>(size % 13), catalogue);
        require(UCSNaming::isSafeFileName(name));
    } catch (const QuenvaleError&) {
    }

    // Custom segment names.
    SegmentNames names;
    try {
        names.set(p[8], segment, source);
        const std::string stored = *names.customName(segment);
        require(UCSNaming::isSafeFileName(stored));
        // The source's extension must end the stored name, whatever the typed text ended in.
        require(stored.ends_with("." + UCSNaming::fileExtension(source)));
        names.resolved(segment, 1, source, naming, catalogue);
    } catch (const QuenvaleError&) {
    }

    // Existing file names, edited field by field.
    if (p[8].find('/') == std::string::npos && !p[8].empty()) {
        UCSFileName file("/rec/" + p[8], catalogue);
        // Before any edit the proposal must equal the existing name, so merely opening a file
        // never suggests a rename.
        require(file.proposedName() == file.originalName());
        // Reuses the pieces by position, which stays in range only while there are at most nine
        // fields.
        for (std::size_t i = 0; i < allUCSFileFields.size(); ++i) file.set(allUCSFileFields[i], p[i]);
        file.proposedName();
        try {
            // Only the validated name has to be safe; the proposal above merely has to be produced
            // without throwing.
            require(UCSNaming::isSafeFileName(file.validatedName()));
        } catch (const QuenvaleError&) {
        }
    }

    // Stored forms and the search.
    UCSCatalogue::decode(input);
    // Malformed presets may throw a DecodingError; the calls before and after this block have no
    // handler, so an exception from them ends the run.
    try {
        NamingPresetLibrary::decode(ByteView(data, size));
    } catch (const DecodingError&) {
    }
    catalogue.search(p[0]);
    text::localizedStandardContains(p[1], p[2]);
    text::localizedCaseInsensitiveEqual(p[1], p[2]);
    text::nameKey(p[3]);
    text::droppingSuffixIgnoringCase(p[4], p[5]);
    return 0;
}
