#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/support/Bytes.h"

namespace quenvale::text {

// Every rule of the system that looks at user text goes through this module, so that comparison,
// folding and character classes are the same everywhere.

bool isValidUtf8(std::string_view bytes);

// UTF-8 decoding where every ill-formed sequence becomes U+FFFD, one per maximal subpart (the
// Unicode recommendation), so that the replacement count matches other conforming decoders.
std::string decodeUtf8Lossy(ByteView bytes);

// Conversions between UTF-8 and UTF-16. The UTF-8 input must be valid; invalid UTF-16 (an unpaired
// surrogate) gives none.
std::u16string toUtf16(std::string_view utf8);
bool fromUtf16(std::u16string_view utf16, std::string& out);

// Unicode White_Space: tab to carriage return, NEL, the space separators (U+3000 among them) and
// the line and paragraph separators.
bool isWhitespace(char32_t c);

// Both ends stripped of white space and line breaks.
std::string trimmed(std::string_view utf8);
std::u16string_view trimmed(std::u16string_view utf16);

// The code points of UTF-8 text (ill-formed sequences become U+FFFD) and back.
std::u32string codePoints(std::string_view utf8);
std::string fromCodePoints(std::u32string_view codePoints);

// Unicode general categories Cc (controls, tab and line breaks among them) and Cf (format
// characters: soft hyphen, zero-width space and joiners, directional marks, byte-order mark).
bool isControl(char32_t c);
bool isFormat(char32_t c);

// Canonical composition (Normalization Form C).
std::string composed(std::string_view utf8);

// The system's text equality: composed and decomposed forms of the same text are equal; case counts.
bool canonicallyEqual(std::string_view a, std::string_view b);

// The key under which two file names collide: composed, case-folded (the fixed, locale-free
// folding), composed again. Equal keys mean the same name to the file system's users.
std::string nameKey(std::string_view utf8);

// Lower case by the root locale's full mappings, the same on every machine.
std::string lowercased(std::string_view utf8);

// When `text`, lower-cased, ends with `suffix`, lower-cased, at a character boundary: `text` without
// as many characters (grapheme clusters) as `suffix` has. Otherwise none. An empty suffix never matches.
std::optional<std::string> droppingSuffixIgnoringCase(std::string_view text, std::string_view suffix);

// A file name (a last path component) split into its stem and its extension. The extension is the
// text after the last ".", without the dot; a name whose only "." is its first character (a hidden
// name) or that ends with "." has none, and its stem is the whole name. Every rule that looks at a
// name's extension or stem uses this one split.
struct FileNameParts {
    std::string stem;
    std::string extension;

    bool operator==(const FileNameParts&) const = default;
};
FileNameParts splitFileName(std::string_view name);

// The locale of the user's comparisons and searches is the interface's language, whatever the
// process's locale: ICU's default comes from the environment, and the en_US_POSIX it gives under
// LANG=C, POSIX or no LANG at all tells letter case apart at every strength.
inline constexpr const char* interfaceLocale = "zh_CN";

// Another locale for the comparisons and searches, so that a test can check that locale's rules;
// the empty ID goes back to the interface's. Takes effect on every thread.
void setCurrentLocale(const std::string& localeID);
std::string currentLocale();

// Equal under the current locale's collation, ignoring case but not accents (secondary strength).
bool localizedCaseInsensitiveEqual(std::string_view a, std::string_view b);

// The user-search containment: `term` occurs in `text` ignoring case, accents and width, under the
// current locale's collation (ICU's string search at primary strength: a match never begins or ends
// inside a character). An empty term is never contained.
bool localizedStandardContains(std::string_view text, std::string_view term);

// The same containment for a query of several terms tested against many texts: the terms' weights
// are computed once, each text's once for all terms.
class StandardSearch {
public:
    explicit StandardSearch(const std::vector<std::string>& terms);
    // Every term occurs in `text`; true when there is no term.
    bool allFoundIn(std::string_view text) const;

private:
    struct Term {
        std::u16string text;
        std::vector<std::uint16_t> weights;  // primary collation weights
    };
    std::vector<Term> terms_;
    bool impossible_ = false;  // an empty term, which nothing contains
};

}  // namespace quenvale::text
