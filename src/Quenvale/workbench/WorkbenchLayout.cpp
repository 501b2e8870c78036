/*
 * Side pane widths follow the content width between fixed limits: 1200 gives a 189.6 list and a
 * 276 inspector.
 */
#include "Quenvale/workbench/WorkbenchLayout.h"

#include <algorithm>
#include <cmath>

namespace quenvale {

double recordingListWidth(double contentWidth) { return std::min(std::max(contentWidth * 0.158, 170.0), 204.0); }

double inspectorWidth(double contentWidth) { return std::min(std::max(contentWidth * 0.23, 265.0), 298.0); }

// Halves round away from zero.
int wholePixels(double width) { return static_cast<int>(std::lround(width)); }

}  // namespace quenvale
