#pragma once

#include <QColor>
#include <QString>
#include <array>
#include <optional>

// The four paper themes of the whole application (the reader's page has skins of its own). The
// numbers are the indexes stored in the preferences.
enum class PaperTheme { warmPaper = 0, pureWhite = 1, sageGreen = 2, night = 3 };

inline constexpr std::array<PaperTheme, 4> kPaperThemes = {PaperTheme::warmPaper, PaperTheme::pureWhite,
                                                           PaperTheme::sageGreen, PaperTheme::night};

// A theme's label and its seven colour roles; screens name colours only by these roles.
struct PaperThemeData {
    QString label;
    QColor page;    // screens, bars and desktop panes
    QColor surface; // cards; grouped settings in the dark theme
    QColor panel;   // subtle fills: chips, search fields, quoted boxes
    QColor border;  // hairlines, dividers, outlines
    QColor accent;  // primary colour, selection, badges, switches
    QColor text;    // primary text, app-bar foreground
    QColor muted;   // secondary text, unselected icons
};

const PaperThemeData& paperThemeData(PaperTheme theme);

inline int paperThemeIndex(PaperTheme theme)
{
    return static_cast<int>(theme);
}

// The theme stored under `index`; absent outside 0..3.
std::optional<PaperTheme> paperThemeAt(qint64 index);

// `night` is the one dark theme.
inline bool isDarkPaperTheme(PaperTheme theme)
{
    return theme == PaperTheme::night;
}
