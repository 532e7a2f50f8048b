/*
 * Turns a paper theme into a full set of colour roles and puts it onto the running application.
 * The static factories all end in build(), which copies the seven stored colours and derives the
 * rest. palette() and styleSheet() read that one set of roles, so the two stay in step, and
 * applyTo() installs font, palette and style sheet in that order. The widget helpers at the end
 * need no theme object: they tag or restyle a single widget.
 */
#include "app/core/theme/app_theme.h"

#include <QApplication>
#include <QGuiApplication>
#include <QScreen>
#include <QStyle>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

// The colour comes in by value, so the caller's accent stays opaque. The alpha is replaced, not
// multiplied.
QColor withOpacity(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

// A deep shade of `color` for labels on it in the dark theme, where the accent is light.
QColor deepShade(const QColor& color)
{
    // Hue and saturation stay and only the lightness changes: the night accent 0xFFE06C5A falls
    // from about 0.62 to 0.14. The alpha is not carried over, so the result is opaque.
    QColor hsl = color.toHsl();
    hsl.setHslF(hsl.hslHueF(), hsl.hslSaturationF(), 0.14f);
    return hsl.toRgb();
}

} // namespace

AppTheme::AppTheme(PaperTheme theme, AppThemeRoles roles)
    : paperTheme_(theme)
    , roles_(std::move(roles))
{}

AppTheme AppTheme::light(PaperTheme theme)
{
    return build(Brightness::light, theme);
}

AppTheme AppTheme::dark(PaperTheme theme)
{
    return build(Brightness::dark, theme);
}

AppTheme AppTheme::forPaperTheme(PaperTheme theme)
{
    return isDarkPaperTheme(theme) ? dark(theme) : light(theme);
}

AppTheme AppTheme::build(Brightness brightness, PaperTheme theme)
{
    const PaperThemeData& paper = paperThemeData(theme);
    // `night` is dark whichever factory was called, so light(night) still gets dark derived roles.
    // dark(warmPaper) keeps that theme's seven light colours and only derives the others as dark.
    const bool dark = brightness == Brightness::dark || isDarkPaperTheme(theme);
    AppThemeRoles roles;
    roles.dark = dark;
    roles.page = paper.page;
    roles.surface = paper.surface;
    roles.panel = paper.panel;
    roles.border = paper.border;
    roles.accent = paper.accent;
    roles.text = paper.text;
    roles.muted = paper.muted;
    roles.onPrimary = dark ? deepShade(paper.accent) : QColor(Qt::white);
    roles.primaryContainer = withOpacity(paper.accent, dark ? 0.25 : 0.12);
    roles.onPrimaryContainer = dark ? QColor(Qt::white) : paper.accent;
    roles.error = QColor::fromRgba(dark ? 0xFFFF9C90 : 0xFFD5484A);
    roles.onError = dark ? QColor::fromRgba(0xFF690005) : QColor(Qt::white);
    return AppTheme(theme, std::move(roles));
}

QPalette AppTheme::palette() const
{
    const AppThemeRoles& r = roles_;
    QPalette palette;
    // Active and Inactive get the same colours, so a window that loses the focus does not change
    // its look. The Disabled group also swaps the accent highlight for the border colour.
    for (const QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled}) {
        const bool disabled = group == QPalette::Disabled;
        const QColor text = disabled ? r.muted : r.text;
        palette.setColor(group, QPalette::Window, r.page);
        palette.setColor(group, QPalette::WindowText, text);
        palette.setColor(group, QPalette::Base, r.surface);
        palette.setColor(group, QPalette::AlternateBase, r.panel);
        palette.setColor(group, QPalette::Text, text);
        palette.setColor(group, QPalette::PlaceholderText, r.muted);
        palette.setColor(group, QPalette::Button, r.surface);
        palette.setColor(group, QPalette::ButtonText, text);
        palette.setColor(group, QPalette::BrightText, r.dark ? r.text : r.surface);
        palette.setColor(group, QPalette::Highlight, disabled ? r.border : r.accent);
        palette.setColor(group, QPalette::HighlightedText, disabled ? r.muted : r.onPrimary);
        palette.setColor(group, QPalette::Link, r.accent);
        palette.setColor(group, QPalette::LinkVisited, r.accent);
        palette.setColor(group, QPalette::ToolTipBase, r.surface);
        palette.setColor(group, QPalette::ToolTipText, r.text);
        // These bevel shades step around the border colour. In the night theme the border
        // 0xFF2D3342 has an HSV value of 66, so Light comes to about 86, Midlight to about 76 and
        // Dark to about 51.
        palette.setColor(group, QPalette::Light, r.dark ? r.border.lighter(130) : r.surface);
        palette.setColor(group, QPalette::Midlight, r.dark ? r.border.lighter(115) : r.border.lighter(104));
        palette.setColor(group, QPalette::Mid, r.border);
        palette.setColor(group, QPalette::Dark, r.dark ? r.border.darker(130) : r.border.darker(125));
        palette.setColor(group, QPalette::Shadow, QColor(0, 0, 0, r.dark ? 160 : 60));
    }
    return palette;
}

QFont AppTheme::font()
{
    QFont font;
    // Qt tries the families in this order; the generic name at the end catches systems with none
    // of the others.
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Noto Sans SC"_s, u"Source Han Sans SC"_s,
                      u"WenQuanYi Micro Hei"_s, u"sans-serif"_s});
    font.setPixelSize(14);
    return font;
}

QFont AppTheme::font(double pixelSize, QFont::Weight weight)
{
    QFont sized = font();
    // Half pixels (11.5, 13.5) need a point size, worked out for the screen's logical resolution.
    const QScreen* screen = QGuiApplication::primaryScreen();
    // Without a screen the usual 96 dpi stands in.
    const double dpi = screen ? screen->logicalDotsPerInchY() : 96.0;
    // setPixelSize() takes whole numbers only, so 13.5 goes the other way: at 96 dpi it becomes
    // 13.5 * 72 / 96 = 10.125 points. A dpi of zero or less cannot be divided by, and 13.5 is then
    // cut to 13.
    if (pixelSize == int(pixelSize) || dpi <= 0)
        sized.setPixelSize(int(pixelSize));
    else
        sized.setPointSizeF(pixelSize * 72.0 / dpi);
    sized.setWeight(weight);
    return sized;
}

void AppTheme::applyTo(QApplication& app) const
{
    // The font does not depend on the theme, so it is only set, and its events only flushed, when
    // the application has another one.
    if (QApplication::font() != font()) {
        QApplication::setFont(font());
        // The font reaches existing widgets through posted events; the style sheet's polish below
        // would otherwise pin them to the old one.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::ApplicationFontChange);
    }
    QApplication::setPalette(palette());
    // Setting the sheet polishes every widget again, with the palette above as its base.
    app.setStyleSheet(styleSheet());
}

QString AppTheme::roleName(WidgetRole role)
{
    // These strings must equal the `paperRole` values in the style sheet's selectors; a name
    // changed on one side alone leaves its widgets unstyled. A value outside the enum gives an
    // empty string.
    switch (role) {
    case WidgetRole::page:
        return u"page"_s;
    case WidgetRole::surface:
        return u"surface"_s;
    case WidgetRole::panel:
        return u"panel"_s;
    case WidgetRole::card:
        return u"card"_s;
    case WidgetRole::hairline:
        return u"hairline"_s;
    case WidgetRole::muted:
        return u"muted"_s;
    case WidgetRole::accent:
        return u"accent"_s;
    case WidgetRole::filledButton:
        return u"filledButton"_s;
    case WidgetRole::tonalButton:
        return u"tonalButton"_s;
    case WidgetRole::destructiveButton:
        return u"destructiveButton"_s;
    }
    return {};
}

void AppTheme::setRole(QWidget* widget, WidgetRole role)
{
    // A changed dynamic property does not make Qt match the selectors again, hence the unpolish
    // and polish after it. The widget must not be null.
    widget->setProperty("paperRole", roleName(role));
    widget->style()->unpolish(widget);
    widget->style()->polish(widget);
    widget->update();
}

void AppTheme::setTextColor(QWidget* label, const QColor& color)
{
    // HexArgb keeps the alpha, so opaque red gives `color: #ffff0000;`. A widget's own sheet wins
    // over the application's, and this call replaces any sheet the label had before.
    label->setStyleSheet(u"color: %1;"_s.arg(color.name(QColor::HexArgb)));
}
