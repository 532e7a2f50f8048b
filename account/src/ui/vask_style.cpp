/*
 * Derives the fonts and colours of the sheets from the account theme and from how light the
 * context widget's window colour is. VaskStyle::of() picks the theme and the brightness, and
 * from() turns them into a set of colours. Nothing is cached here, so a changed theme reaches only
 * the styles made after the change.
 */
#include "account/src/ui/vask_style.h"

#include "account/src/config/lumora_account_config.h"
#include "account/tovani_account.h"

#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

QFont textFont(int pixelSize, QFont::Weight weight)
{
    QFont font;
    // The CJK face first, so Chinese and Latin text share one face and one line height.
    font.setFamilies({u"Noto Sans CJK SC"_s, u"Noto Sans SC"_s, u"Source Han Sans SC"_s,
                      u"WenQuanYi Micro Hei"_s, u"sans-serif"_s});
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

} // namespace

// Scales the alpha the colour already has: a colour at alpha 0.5 faded by 0.4 ends at 0.2.
QColor vaskFaded(QColor color, double opacity)
{
    color.setAlphaF(static_cast<float>(color.alphaF() * opacity));
    return color;
}

QFont VaskStyle::titleLarge() const
{
    return textFont(20, QFont::DemiBold);
}

QFont VaskStyle::bodyLarge() const
{
    return textFont(16, QFont::Normal);
}

QFont VaskStyle::body() const
{
    return textFont(15, QFont::Normal);
}

QPalette VaskStyle::palette(QPalette base) const
{
    // Roles that are not set in this method keep their values from `base`.
    for (const QPalette::ColorRole role : {QPalette::WindowText, QPalette::Text, QPalette::ButtonText})
        base.setColor(role, onSurface);
    base.setColor(QPalette::PlaceholderText, onSurfaceVariant);
    base.setColor(QPalette::Window, surface);
    base.setColor(QPalette::Base, surface);
    base.setColor(QPalette::Highlight, primary);
    base.setColor(QPalette::HighlightedText, onPrimary);
    return base;
}

QFont VaskStyle::bodySmall() const
{
    return textFont(12, QFont::Normal);
}

QFont VaskStyle::label() const
{
    return textFont(15, QFont::Medium);
}

VaskStyle VaskStyle::from(const TovaniAccountTheme& theme, bool dark)
{
    VaskStyle style;
    style.dark = dark;
    // The pair holds the light colour first and the dark one second.
    style.surface = dark ? theme.secondBackground.second : theme.secondBackground.first;
    style.onSurface = dark ? QColor(QRgb(0xFFE6E1E5)) : QColor(QRgb(0xFF1C1B1F));
    style.onSurfaceVariant = theme.textSecondary(dark);
    style.primary = theme.primary;
    style.onPrimary = Qt::white;
    style.error = dark ? QColor(QRgb(0xFFFFB4AB)) : QColor(QRgb(0xFFBA1A1A));
    style.onError = dark ? QColor(QRgb(0xFF690005)) : QColor(Qt::white);
    style.barrier = QColor(0, 0, 0, dark ? 150 : 138);
    return style;
}

TovaniAccountTheme vaskAccountTheme()
{
    const TovaniAccountConfig* config = TovaniAccount::config();
    // A config without a valid primary colour counts as having no theme. The fallback replaces the
    // theme as a whole, so colours of the two are not mixed.
    const bool themed = config != nullptr && config->theme.primary.isValid();
    return themed ? config->theme : lumoraAccountTheme();
}

VaskStyle VaskStyle::of(const QWidget* context)
{
    const TovaniAccountTheme theme = vaskAccountTheme();
    const QColor window = context ? context->palette().color(QPalette::Window) : QColor(Qt::white);
    // Lightness runs from 0 to 255, so 127 counts as dark and 128 as light. A null context is
    // taken as white and gives the light style.
    return from(theme, window.lightness() < 128);
}
