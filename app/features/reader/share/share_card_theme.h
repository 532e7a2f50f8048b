#pragma once

#include <QColor>
#include <QString>
#include <array>

class ReaderSkin;

// The colour themes of a share card, in the order their swatches stand.
enum class ShareCardTheme { paperWhite, sepia, dark, mint };

inline constexpr std::array<ShareCardTheme, 4> kShareCardThemes{
    ShareCardTheme::paperWhite, ShareCardTheme::sepia, ShareCardTheme::dark, ShareCardTheme::mint};

// The colours a card is drawn in; the accent is the same in every theme.
struct ShareCardPalette {
    QColor background;
    QColor border; // the frame, the dividers and the highlight boxes' edge
    QColor text;
    QColor secondary;
    QColor highlightFill;
    QColor thoughtText;
    QColor thoughtFill;
    QColor articleNoteFill;
    QColor accent;
};

inline const QColor kShareAccent = QColor::fromRgba(0xFFBC513B);

ShareCardPalette shareCardPalette(ShareCardTheme theme);
// The value's name ("paperWhite"), as the swatches' object names carry it.
QString shareCardThemeName(ShareCardTheme theme);
// The theme a sheet opens on for the reader's skin: night dark, rice sepia, green mint, else white.
ShareCardTheme shareCardThemeForSkin(const ReaderSkin& skin);
