#pragma once

#include <QFont>

namespace quenvale {

// The weights the interface names. The CJK font is installed in Regular and Bold only: medium falls
// to Regular and semibold to Bold, so that every weight has a real face instead of a synthetic one.
enum class FontWeight { regular, medium, semibold, bold };

// The standard design, or the monospaced one (file extensions, segment counters). The standard
// design's digits are already of equal width, so counts and times line up in it too.
enum class FontDesign { standard, monospaced };

// The interface font at `size` device-independent pixels (a size in points of the design is one
// pixel here; fractional sizes such as 10.5 are kept). Chinese and Latin text in Noto Sans CJK SC,
// symbols it lacks (⌫) from DejaVu Sans; the monospaced design in DejaVu Sans Mono.
QFont uiFont(double size, FontWeight weight = FontWeight::regular, FontDesign design = FontDesign::standard);

// The font every widget starts from: the standard design at 13.
QFont applicationFont();

}  // namespace quenvale
