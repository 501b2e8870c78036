#pragma once

namespace quenvale {

// Widths of the cut workflow's side panes for a content width W: the recording list
// min(max(W × 0.158, 170), 204), the naming inspector min(max(W × 0.23, 265), 298).
double recordingListWidth(double contentWidth);
double inspectorWidth(double contentWidth);
// A width in whole pixels, rounded to the nearest.
int wholePixels(double width);

}  // namespace quenvale
