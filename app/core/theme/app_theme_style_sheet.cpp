// The one application style sheet of a theme: the controls and the widget roles that the palette
// alone cannot colour.

#include "app/core/theme/app_theme.h"

using namespace Qt::StringLiterals;

namespace {

QString css(const QColor& color)
{
    return u"rgba(%1, %2, %3, %4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

// A hovered fill: a little darker on light themes, a little lighter on the dark one.
QColor hovered(const QColor& color, bool dark)
{
    return dark ? color.lighter(110) : color.darker(108);
}

} // namespace

QString AppTheme::styleSheet() const
{
    const AppThemeRoles& r = roles_;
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
    for (const auto& [name, color] : values)
        sheet.replace(name, css(color));
    return sheet.trimmed();
}
