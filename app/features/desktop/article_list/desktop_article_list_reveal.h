#pragma once

#include <optional>

// Where to scroll so that a row (its top and bottom in list coordinates) shows: just far enough
// to bring it in at the bottom edge when it ends below the viewport, at the top edge when it
// begins above it; none when it is in view (or taller than the viewport and covering it).
std::optional<double> desktopListRevealOffset(double offset, double viewportHeight, double rowTop,
                                              double rowBottom);
