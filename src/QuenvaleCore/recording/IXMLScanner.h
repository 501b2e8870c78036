#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "QuenvaleCore/support/FrameRange.h"

namespace quenvale::ixml {

// The text searches behind IXMLMetadata. iXML is not parsed as XML: the time fields are found with
// two fixed patterns, and these functions give exactly what those patterns give under a
// backtracking regular-expression engine working on UTF-16 (leftmost match, lazy repetition, `\s`
// as Unicode White_Space), but in time linear in the text, so that a chunk of 16 MiB full of
// unclosed tags or comments cannot stall an import. Positions are UTF-16 code units.
//
//   markup:   <!--.*?-->|<!\[CDATA\[.*?\]\]>                 ("." also matching line breaks)
//   element:  <NAME(?:\s[^>]*)?>(.*?)</NAME\s*>              (first match only)

// Every comment and CDATA section, left to right, as the repeated search of the markup pattern
// finds them: each opening up to the first closing after it; an opening never closed is ordinary text.
std::vector<FrameRange> nonElementMarkup(std::u16string_view text);

// `text` with every range of nonElementMarkup overwritten by as many U+0020, so that positions
// in the copy are positions in the text.
std::u16string masked(std::u16string_view text);

struct ElementMatch {
    FrameRange whole;    // from the opening "<" to after the closing ">"
    FrameRange content;  // between the opening tag's ">" and the closing tag's "<"

    bool operator==(const ElementMatch&) const = default;
};

// The first match of the element pattern for `name` lying wholly inside `within` (a range of
// `text`), or none. `name` must hold no character that is special in a pattern and no "<".
std::optional<ElementMatch> firstElement(std::u16string_view text, std::u16string_view name, FrameRange within);

}  // namespace quenvale::ixml
