// The one application style sheet of a theme: the controls and the widget roles that the palette
// alone cannot colour.

#include "app/core/theme/app_theme.h"

using namespace Qt::StringLiterals;

namespace {

// Writes a colour as a style sheet value with its alpha from 0 to 255, so translucent roles such
// as primaryContainer stay translucent: 0xFFC33E2B becomes `rgba(195, 62, 43, 255)`.
QString css(const QColor& color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// A hovered fill: a little darker on light themes, a little lighter on the dark one.
QColor hovered(const QColor& color, bool dark)
{
    // Both calls scale the HSV value: the light accent 0xFFC33E2B goes from 195 to about 180, the
    // night accent 0xFFE06C5A from 224 to about 246. The dark error colour 0xFFFF9C90 is already
    // at 255, so lighter() lowers its saturation instead and it turns paler.
    return dark ? color.lighter(110) : color.darker(108);
}

} // namespace

// Fills a text template: each `@name` in it is replaced by a role's colour, by one of the two
// hover shades worked out here, or by the path of the tick image. A new placeholder needs its own
// entry in the list below, or it stays in the sheet as plain text that Qt cannot read as a colour.
// The text is built anew on each call, from the roles alone.
QString AppTheme::styleSheet() const
{
    const AppThemeRoles& r = roles_;
    // The order of the rules matters, as the later of two equally specific ones wins. A pressed
    // filled button matches both `QPushButton:pressed` and its role rule, and keeps the accent
    // fill because the role rule comes later. For the same reason `QPushButton:disabled` loses to
    // the role rules, so the coloured buttons need disabled rules of their own. A button is at
    // least 20 px of content plus twice 8 px of padding, 36 px in all, so the 18 px radius gives
    // it fully round ends.
    QString sheet = uR"(
QToolTip { background-color: @surface; color: @text; border: 1px solid @border; padding: 4px 8px; }
QPushButton {
    background-color: transparent; color: @accent; border: none; border-radius: 18px;
    padding: 8px 16px; min-height: 20px; font-weight: 500;
}
QPushButton:hover, QPushButton:pressed { background-color: @primaryContainer; }
QPushButton:disabled { color: @muted; }
QPushButton[paperRole="filledButton"] { background-color: @accent; color: @onPrimary; }
QPushButton[paperRole="filledButton"]:hover { background-color: @accentHover; }
QPushButton[paperRole="tonalButton"] { background-color: @primaryContainer; color: @onPrimaryContainer; }
QPushButton[paperRole="destructiveButton"] { background-color: @error; color: @onError; }
QPushButton[paperRole="destructiveButton"]:hover { background-color: @errorHover; }
QPushButton[paperRole="filledButton"]:disabled, QPushButton[paperRole="tonalButton"]:disabled,
QPushButton[paperRole="destructiveButton"]:disabled { background-color: @panel; color: @muted; }
QLineEdit, QPlainTextEdit, QTextEdit {
    background-color: @panel; color: @text; border: 1px solid @border; border-radius: 10px;
    padding: 6px 10px; selection-background-color: @accent; selection-color: @onPrimary;
}
QLineEdit:focus, QPlainTextEdit:focus, QTextEdit:focus { border: 1px solid @accent; }
QMenu {
    background-color: @surface; color: @text; border: 1px solid @border; border-radius: 8px; padding: 4px;
}
QMenu::item { background-color: transparent; color: @text; padding: 6px 28px 6px 14px; border-radius: 6px; }
QMenu::item:selected { background-color: @primaryContainer; color: @onPrimaryContainer; }
QMenu::item:disabled { color: @muted; }
QMenu::separator { height: 1px; background-color: @border; margin: 4px 8px; }
QScrollBar:vertical { background: transparent; width: 10px; margin: 2px; }
QScrollBar:horizontal { background: transparent; height: 10px; margin: 2px; }
QScrollBar::handle { background-color: @border; border-radius: 3px; }
QScrollBar::handle:vertical { min-height: 32px; }
QScrollBar::handle:horizontal { min-width: 32px; }
QScrollBar::handle:hover, QScrollBar::handle:pressed { background-color: @muted; }
QScrollBar::add-line, QScrollBar::sub-line { width: 0px; height: 0px; border: none; }
QScrollBar::add-page, QScrollBar::sub-page { background: transparent; }
QCheckBox { color: @text; spacing: 8px; }
QCheckBox::indicator {
    width: 14px; height: 14px; border: 1px solid @muted; border-radius: 4px; background-color: @surface;
}
QCheckBox::indicator:checked { background-color: @accent; border: 1px solid @accent; image: url(@checkMark); }
QCheckBox::indicator:focus, QCheckBox::indicator:hover { border: 1px solid @accent; }
QCheckBox:disabled { color: @muted; }
QComboBox {
    background-color: @panel; color: @text; border: 1px solid @border; border-radius: 8px;
    padding: 4px 10px; min-height: 20px;
}
QComboBox:focus, QComboBox:hover { border: 1px solid @accent; }
QComboBox::drop-down { border: none; width: 22px; }
QComboBox QAbstractItemView {
    background-color: @surface; color: @text; border: 1px solid @border; outline: 0;
    selection-background-color: @primaryContainer; selection-color: @onPrimaryContainer;
}
*[paperRole="page"] { background-color: @page; }
*[paperRole="surface"] { background-color: @surface; }
*[paperRole="panel"] { background-color: @panel; border-radius: 10px; }
*[paperRole="card"] { background-color: @surface; border: 1px solid @border; border-radius: 12px; }
QFrame[paperRole="hairline"] { background-color: @border; border: none; }
*[paperRole="muted"] { color: @muted; }
*[paperRole="accent"] { color: @accent; }
)"_s;
    // Longer names first, so that "@accent" does not eat the start of "@accentHover".
    const QList<std::pair<QString, QColor>> values = {
        {u"@onPrimaryContainer"_s, r.onPrimaryContainer},
        {u"@primaryContainer"_s, r.primaryContainer},
        {u"@accentHover"_s, hovered(r.accent, r.dark)},
        {u"@errorHover"_s, hovered(r.error, r.dark)},
        {u"@onPrimary"_s, r.onPrimary},
        {u"@onError"_s, r.onError},
        {u"@surface"_s, r.surface},
        {u"@border"_s, r.border},
        {u"@accent"_s, r.accent},
        {u"@error"_s, r.error},
        {u"@panel"_s, r.panel},
        {u"@muted"_s, r.muted},
        {u"@page"_s, r.page},
        {u"@text"_s, r.text},
    };
    // Each pass replaces all occurrences of one name. The inserted `rgba(...)` text holds no `@`,
    // so a later pass cannot match inside an earlier result.
    for (const auto& [name, color] : values)
        sheet.replace(name, css(color));
    // The tick on an accent fill: white on the light themes, deep on the dark one's light accent.
    sheet.replace(u"@checkMark"_s,
                  r.dark ? u":/assets/ui/check_on_dark.svg"_s : u":/assets/ui/check_on_light.svg"_s);
    // Drops the line breaks that the raw literal starts and ends with.
    return sheet.trimmed();
}
