#pragma once

#include <QColor>
#include <QFont>

// Sizes, type and colours of the article list pane, in device-independent pixels.
namespace desktop_list_style {

inline constexpr int kPaneWidth = 336;
inline constexpr int kPaddingX = 14;
inline constexpr int kRowPaddingY = 12;
inline constexpr int kSelectionEdge = 3;
inline constexpr int kUnreadDot = 6;
inline constexpr int kUnreadDotGap = 7;
inline constexpr int kStarSize = 13;
inline constexpr int kStarGap = 5;
inline constexpr double kTitleSize = 13.5;
inline constexpr double kTitleLineHeight = 13.5 * 1.38;
inline constexpr int kMetaGap = 5;
inline constexpr double kMetaSize = 11.5;
inline constexpr int kMetaLineHeight = 18;
inline constexpr double kChipSize = 10.5;
inline constexpr int kProgressGap = 6;
inline constexpr double kProgressHeight = 2.5;
inline constexpr int kSpinnerSize = 14;
inline constexpr int kSpinnerGap = 10;
inline constexpr int kSearchHeight = 34;

// The application's CJK face at a fractional pixel size.
QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);

// `color` at `opacity` (0..1) of its own alpha.
QColor faded(QColor color, double opacity);

} // namespace desktop_list_style
