#include "app/features/desktop/workspace/desktop_column_fit.h"

#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/features/desktop/sidebar/desktop_sidebar.h"

bool desktopReaderFits(int width, bool sidebar, bool listPane, bool inspector)
{
    const int taken = (sidebar ? DesktopSidebar::kWidth : 0) +
                      (listPane ? desktop_list_style::kPaneWidth : 0) +
                      (inspector ? kDesktopInspectorWidth : 0);
    return width - taken >= kDesktopReaderMinWidth;
}
