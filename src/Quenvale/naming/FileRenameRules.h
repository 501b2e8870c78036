#pragma once

#include <cstddef>
#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "Quenvale/workspace/Recording.h"

namespace quenvale {

// What the rename workspace derives from the model on every sync, as plain functions over the
// recordings: no Qt, no state of their own.

// The recording's present file name (the last component of its path).
std::string currentFileName(const Recording& recording);

// The rows of the file table: every recording, in list order, when `query` is empty; otherwise
// those whose present file name or proposed name contains `query` by the user-search comparison
// (locale-aware, blind to case and accents). The query is taken as typed: a single space is a
// filter of its own.
std::vector<const Recording*> visibleRecordings(const std::vector<Recording>& recordings, const std::string& query);

// The ids of `recordings`, as a set.
std::set<std::filesystem::path> idsOf(const std::vector<const Recording*>& recordings);

// The fields the selection can edit: none without a selection or when UCS and plain names are
// mixed; every field but the stem, in field order, for UCS names; the stem alone for plain names.
std::vector<UCSFileField> editableFields(const std::vector<const Recording*>& selected);

// The value of `field` that every selected recording shares (possibly the empty text); none when
// nothing is selected or two values differ.
std::optional<std::string> commonValue(const std::vector<const Recording*>& selected, UCSFileField field);

// The field find and replace works on: `chosen` when the selection can edit it, else the first
// field it can edit, else the stem.
UCSFileField replaceFieldFor(UCSFileField chosen, const std::vector<UCSFileField>& fields);

// How many selected recordings hold `needle` in their value of `field`, literally (character for
// character, case-sensitive); 0 for an empty needle.
std::size_t matchCount(const std::vector<const Recording*>& selected, UCSFileField field, const std::string& needle);

// The check failure of the first selected recording, in list order, whose pending name does not
// pass; recordings with nothing pending are not checked.
std::optional<std::string> firstProblem(const std::vector<const Recording*>& selected);

// Some selected recording has a pending field edit.
bool anyChanges(const std::vector<const Recording*>& selected);

// The folder that holds the recording's file, with the user's home folder written "~".
std::string folderText(const Recording& recording);

}  // namespace quenvale
