#pragma once

#include <QColor>
#include <QIcon>
#include <QRectF>

class QPainter;

// The line icons of the article list pane, drawn on a 24-unit grid in any colour.
enum class DesktopListIcon { Search, Clear, Inbox, Sidebar, Star, FolderMove };

void paintDesktopListIcon(QPainter& painter, DesktopListIcon icon, const QRectF& box, const QColor& color);

// The icon at `size` logical pixels, for buttons and actions.
QIcon desktopListIcon(DesktopListIcon icon, const QColor& color, int size);
