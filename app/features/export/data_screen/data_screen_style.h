#pragma once

#include "app/core/theme/paper_theme.h"

#include <QColor>

class QFrame;
class QWidget;

// The colours and boxes the data screen and its sheets share.
inline const QColor kDataScreenAmber = QColor(0xD9, 0x8A, 0x1C);
inline const QColor kDataScreenGreen = QColor(0x3A, 0x9D, 0x5D);
inline const QColor kDataScreenBlue = QColor(0x3B, 0x82, 0xF6);

// A rounded box with a hairline border on the sheet.
QFrame* dataScreenBox(const PaperThemeData& colors);
// A thin line across.
QWidget* dataScreenDivider(const PaperThemeData& colors);
