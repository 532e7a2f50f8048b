/*
 * Works out the smallest scroll that brings a row into view.
 */
#include "app/features/desktop/article_list/desktop_article_list_reveal.h"

std::optional<double> desktopListRevealOffset(double offset, double viewportHeight, double rowTop,
                                              double rowBottom)
{
    constexpr double kTolerance = 0.5;
    const double showAtTop = rowTop;
    const double showAtBottom = rowBottom - viewportHeight;
    // At offset 0 with a viewport of 100, a row from 120 to 150 gives targets 120 and 50, so 50 is
    // returned.
    if (showAtTop > offset + kTolerance && showAtBottom > offset + kTolerance)
        return showAtBottom;
    if (showAtTop < offset - kTolerance && showAtBottom < offset - kTolerance)
        return showAtTop;
    return std::nullopt;
}
