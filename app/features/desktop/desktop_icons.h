#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>
#include <QRectF>

class QPainter;

// The line icons of the workspace (sidebar, list pane, reader column), drawn on a 24-unit grid so they
// stay crisp at any size and take any theme colour.
enum class DesktopIcon {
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
};

// The icon at `size` logical pixels for the screen's pixel ratio; `filled` gives the solid variant
// where the icon has one.
QPixmap desktopIconPixmap(DesktopIcon icon, const QColor& color, int size, bool filled = false);

// The same as a QIcon, for buttons.
QIcon desktopIcon(DesktopIcon icon, const QColor& color, int size, bool filled = false);

// Paints the icon into `box` of any painter. A filled icon with inner lines cuts them out of
// what lies below, so paint those only onto a transparent pixmap (desktopIconPixmap).
void paintDesktopIcon(QPainter& painter, DesktopIcon icon, const QRectF& box, const QColor& color,
                      bool filled = false);
