/*
 * Derives from the recordings and the selection what the rename views show: the filtered rows, the
 * editable fields, a shared value, match counts and the first failed check. Recordings travel as
 * pointers into the caller's vector, so a result holds only until that vector is changed or
 * destroyed.
 */
#include "Quenvale/naming/FileRenameRules.h"

#include <algorithm>

#include "Quenvale/look/PathText.h"
#include "QuenvaleCore/support/QuenvaleError.h"
#include "QuenvaleCore/support/Text.h"

namespace quenvale {

std::string currentFileName(const Recording& recording) { return recording.id().filename().string(); }

std::vector<const Recording*> visibleRecordings(const std::vector<Recording>& recordings, const std::string& query) {
    std::vector<const Recording*> out;
    out.reserve(recordings.size());
    if (query.empty()) {
        // Bound by reference, here and below: the pointer must be to the caller's element, as the
        // address of a loop copy would dangle.
        for (const Recording& r : recordings) out.push_back(&r);
        return out;
    }
    // One term, the whole query: the filter neither trims nor splits what was typed.
    const text::StandardSearch search({query});
    for (const Recording& r : recordings) {
        // Either name is enough: a file "rain.wav" about to become "storm.wav" is listed for
        // "rain" and for "storm".
        if (search.allFoundIn(currentFileName(r)) || search.allFoundIn(r.existingName.proposedName())) out.push_back(&r);
    }
    return out;
}

// The set sorts by path, so list order is lost and a repeated id is kept once.
std::set<std::filesystem::path> idsOf(const std::vector<const Recording*>& recordings) {
    std::set<std::filesystem::path> out;
    for (const Recording* r : recordings) out.insert(r->id());
    return out;
}

std::vector<UCSFileField> editableFields(const std::vector<const Recording*>& selected) {
    if (selected.empty()) return {};
    // The first recording sets the kind that the others must match: UCS, UCS, plain stops at the
    // third and leaves no editable field.
    const bool ucs = selected.front()->existingName.isUCS();
    for (const Recording* r : selected) {
        if (r->existingName.isUCS() != ucs) return {};
    }
    if (!ucs) return {UCSFileField::stem};
    std::vector<UCSFileField> out;
    for (UCSFileField field : allUCSFileFields) {
        if (field != UCSFileField::stem) out.push_back(field);
    }
    return out;
}

std::optional<std::string> commonValue(const std::vector<const Recording*>& selected, UCSFileField field) {
    if (selected.empty()) return std::nullopt;
    std::string first = selected.front()->existingName.value(field);
    for (std::size_t i = 1; i < selected.size(); ++i) {
        // A shared empty text is still a value: "" and "" return an engaged optional holding "",
        // while "" and "A" return nullopt.
        if (selected[i]->existingName.value(field) != first) return std::nullopt;
    }
    return first;
}

UCSFileField replaceFieldFor(UCSFileField chosen, const std::vector<UCSFileField>& fields) {
    if (std::find(fields.begin(), fields.end(), chosen) != fields.end()) return chosen;
    // A choice of fxName over the fields {stem} gives stem. With no fields the result is stem too,
    // though the selection cannot edit it.
    return fields.empty() ? UCSFileField::stem : fields.front();
}

std::size_t matchCount(const std::vector<const Recording*>& selected, UCSFileField field, const std::string& needle) {
    // find() matches an empty needle at position 0 of any string, so without this exit the whole
    // selection would count.
    if (needle.empty()) return 0;
    // Byte for byte: the UTF-8 of a whole character never matches inside another one, so this is
    // the literal, case-sensitive test the replacement itself makes.
    return std::size_t(std::count_if(selected.begin(), selected.end(), [&](const Recording* r) {
        // Counts recordings, not occurrences: a value that holds the needle twice adds one.
        return r->existingName.value(field).find(needle) != std::string::npos;
    }));
}

std::optional<std::string> firstProblem(const std::vector<const Recording*>& selected) {
    for (const Recording* r : selected) {
        if (r->existingName.changes().empty()) continue;
        // validatedName() is called only for the exception it throws on a bad name. The first one
        // ends the loop, so a later failure shows up only once this one is resolved.
        try {
            (void)r->existingName.validatedName();
        } catch (const std::exception& error) {
            return describe(error);
        }
    }
    return std::nullopt;
}

bool anyChanges(const std::vector<const Recording*>& selected) {
    return std::any_of(selected.begin(), selected.end(), [](const Recording* r) { return !r->existingName.changes().empty(); });
}

std::string folderText(const Recording& recording) { return abbreviatedPath(recording.id().parent_path()); }

}  // namespace quenvale
