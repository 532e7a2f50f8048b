#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The line icons of the app (the workspace's sidebar, list pane and reader column, the reader's
// bar), drawn on a 24-unit grid so they stay crisp at any size and take any theme colour.
enum class LineIcon {
    Plus,
    Article,
    Unread,
    Star,
    History,
    Lightbulb,
    Insights,
    Bin,
    Folder,
    FolderMove,
    FolderNew,
    ChevronDown,
    ChevronRight,
    Sync,
    CloudDone,
    SyncProblem,
    Receipt,
    Settings,
    Moon,
    Sun,
    Sidebar,
    Search,
    Clear,
    Inbox,
    // The reader's bar.
    Back,
    SidebarExpand,
    SidebarCollapse,
    Typography,
    Inspector,
    More,
    // The add-article sheet.
    Link,
    Paste,
    Note,
    TitleText,
    // The settings pages.
    Palette,
    Sparkles,
    Download,
    Info,
    Feedback,
    Broom,
    Person,
    // The desktop inspector.
    Key,
    BookmarkAdd,
    // The collections tab.
    CardList,     // the digest style: stacked cards
    Grid,         // the grid style: four tiles
    FolderOpen,   // the empty view
    FolderStar,   // a palette cover's centre
    CheckCircle,  // "已读完"
    Check,        // the chosen view style
    Edit,         // "编辑合集信息"
    PhotoLibrary, // "设置合集封面"
};

// The icon at `size` logical pixels for the screen's pixel ratio; `filled` gives the solid variant
// where the icon has one.
QPixmap lineIconPixmap(LineIcon icon, const QColor& color, int size, bool filled = false);

// The same as a QIcon, for buttons.
QIcon lineIcon(LineIcon icon, const QColor& color, int size, bool filled = false);

// Paints the icon into `box` of any painter. A filled icon with inner lines cuts them out of
// what lies below, so paint those only onto a transparent pixmap (lineIconPixmap).
void paintLineIcon(QPainter& painter, LineIcon icon, const QRectF& box, const QColor& color,
                   bool filled = false);
