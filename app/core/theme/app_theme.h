#pragma once

#include "app/core/theme/paper_theme.h"

#include <QColor>
#include <QFont>
#include <QPalette>
#include <QString>

class QApplication;
class QWidget;

// The colour roles of one applied theme: the paper theme's seven, plus what the theme builder
// derives from them.
struct AppThemeRoles {
    bool dark = false;
    QColor page;
    QColor surface;
    QColor panel;
    QColor border;
    QColor accent; // also the primary colour
    QColor text;
    QColor muted;
    QColor onPrimary;          // labels on accent fills
    QColor primaryContainer;   // accent at 12 % (light) or 25 % (dark)
    QColor onPrimaryContainer; // accent (light) or white (dark)
    QColor error;              // 0xFFD5484A (light) or 0xFFFF9C90 (dark)
    QColor onError;
};

// What a widget shows itself as; the application style sheet colours each from the roles above.
// A plain QWidget container needs Qt::WA_StyledBackground for a background role to paint.
enum class WidgetRole {
    page,             // background page
    surface,          // background surface
    panel,            // background panel, rounded
    card,             // background surface, 1 px border outline, radius 12
    hairline,         // a 1 px line in the border colour (QFrame)
    muted,            // text in the muted colour
    accent,           // text in the accent colour
    filledButton,     // accent fill, onPrimary label
    tonalButton,      // primaryContainer fill, onPrimaryContainer label
    destructiveButton // error fill, onError label
};

// The toolkit theme of a paper theme. Where the roles land in Qt:
//   page -> QPalette::Window          text  -> WindowText, Text, ButtonText, ToolTipText
//   surface -> Base, Button, ToolTipBase   panel -> AlternateBase
//   border -> Mid (Midlight, Dark, Light around it)   accent -> Highlight, Link, LinkVisited
//   muted -> PlaceholderText and the Disabled group's texts   onPrimary -> HighlightedText
// Every other role reaches widgets through WidgetRole and the application style sheet.
class AppTheme {
public:
    static AppTheme light(PaperTheme theme);
    static AppTheme dark(PaperTheme theme);
    // The application root's choice: dark exactly for `night`.
    static AppTheme forPaperTheme(PaperTheme theme);

    PaperTheme paperTheme() const { return paperTheme_; }
    const AppThemeRoles& roles() const { return roles_; }
    QPalette palette() const;
    QString styleSheet() const;
    // The system CJK sans face (simplified Chinese glyphs) at the body size.
    static QFont font();
    // The same face at a pixel size (half pixels kept) and weight.
    static QFont font(double pixelSize, QFont::Weight weight = QFont::Normal);

    // Recolours every widget of the application at once: palette, style sheet and font.
    void applyTo(QApplication& app) const;

    // Sets `role` on `widget` and polishes it again so the style sheet takes it up at once.
    static void setRole(QWidget* widget, WidgetRole role);
    static QString roleName(WidgetRole role);
    // Gives `label` a text colour of its own that the application's palette and style sheet keep.
    static void setTextColor(QWidget* label, const QColor& color);

private:
    enum class Brightness { light, dark };
    AppTheme(PaperTheme theme, AppThemeRoles roles);
    static AppTheme build(Brightness brightness, PaperTheme theme);

    PaperTheme paperTheme_;
    AppThemeRoles roles_;
};
