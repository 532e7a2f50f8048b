#pragma once

#include "app/features/library/article.h"

#include <optional>

class DesktopWorkspaceShell;
class QWidget;

// The article a layout is reading when the window crosses between the phone and the desktop
// layouts, and the reader's place in it (0..1), for the next layout to open there.
struct OpenReading {
    Article article;
    double position = 0;
};

// Closes what the phone layout pushed over `window` (readers, search pages, collection pages)
// and answers the article of the reader shown on top, if any.
std::optional<OpenReading> takePhoneReading(QWidget* window);

// The article the workspace shows in its reader column, if a reader shows one.
std::optional<OpenReading> desktopReading(const DesktopWorkspaceShell& workspace);
