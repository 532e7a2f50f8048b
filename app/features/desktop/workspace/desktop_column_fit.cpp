/*
 * Subtracts the fixed column widths from the window's width, to tell whether the reader still fits
 * and what remains for the inspector.
 */
#include "app/features/desktop/workspace/desktop_column_fit.h"

#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/features/desktop/sidebar/desktop_sidebar.h"

#include <algorithm>

namespace {

int columnsTaken(bool sidebar, bool listPane)
{
    return (sidebar ? DesktopSidebar::kWidth : 0) + (listPane ? desktop_list_style::kPaneWidth : 0);
}

} // namespace

bool desktopReaderFits(int width, bool sidebar, bool listPane, bool inspector)
{
    const int taken = columnsTaken(sidebar, listPane) + (inspector ? kDesktopInspectorMinWidth : 0);
    return width - taken >= kDesktopReaderMinWidth;
}

int desktopInspectorWidth(int width, bool sidebar, bool listPane)
{
    const int room = width - columnsTaken(sidebar, listPane) - kDesktopReaderMinWidth;
    // Room of 280 gives 280 and 500 gives 310; 100 gives 260, and the reader then drops below its
    // least width.
    return std::clamp(room, kDesktopInspectorMinWidth, kDesktopInspectorWidth);
}
