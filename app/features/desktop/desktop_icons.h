#pragma once

#include <QColor>
#include <QIcon>
#include <QPixmap>

// The line icons of the workspace's sidebar and reader column, drawn on a 24-unit grid so they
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
};

// The icon at `size` logical pixels for the screen's pixel ratio; `filled` gives the solid variant
// where the icon has one.
QPixmap desktopIconPixmap(DesktopIcon icon, const QColor& color, int size, bool filled = false);

// The same as a QIcon, for buttons.
QIcon desktopIcon(DesktopIcon icon, const QColor& color, int size, bool filled = false);
