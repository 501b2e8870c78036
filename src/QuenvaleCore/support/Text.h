#pragma once

#include <cstdint>
#include <string>
#include <string_view>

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

}  // namespace quenvale::text
