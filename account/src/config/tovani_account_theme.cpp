/*
 * Computes the account colours that the theme does not store as fields. The getters choose by the
 * dark flag, using translucent white for text and borders on dark screens and a tint of primary
 * for fills. heroGradient starts at primary and picks its end colour by tone, while
 * changelogSectionColor depends on its arguments alone.
 */
#include "account/src/config/tovani_account_theme.h"

using namespace Qt::StringLiterals;

namespace {

QColor withOpacity(QColor colour, double opacity)
{
    // Sets the alpha outright instead of scaling the one the colour already had.
    colour.setAlphaF(static_cast<float>(opacity));
    return colour;
}

QColor mixTowardsBlack(const QColor& colour, double amount)
{
    const auto channel = [amount](int value) {
        // Adding 0.5 before the cast rounds to the nearest integer instead of cutting off: with an
        // amount of 0.18, a red of 195 gives 159.9 and becomes 160, not 159.
        return static_cast<int>(value * (1.0 - amount) + 0.5);
    };
    return QColor(channel(colour.red()), channel(colour.green()), channel(colour.blue()), colour.alpha());
}

} // namespace

QColor TovaniAccountTheme::textSecondary(bool dark) const
{
    return dark ? withOpacity(Qt::white, 0.60) : QColor(QRgb(0xFF6B7280));
}

QColor TovaniAccountTheme::textTertiary(bool dark) const
{
    return dark ? withOpacity(Qt::white, 0.38) : QColor(QRgb(0xFF9CA0A8));
}

QColor TovaniAccountTheme::subtleFill(bool dark) const
{
    return withOpacity(primary, dark ? 0.14 : 0.08);
}

QColor TovaniAccountTheme::softBorder(bool dark) const
{
    return dark ? withOpacity(Qt::white, 0.12) : withOpacity(Qt::black, 0.08);
}

std::pair<QColor, QColor> TovaniAccountTheme::heroGradient() const
{
    switch (tone) {
    case TovaniAccountTone::Ink:
        return {primary, QColor(QRgb(0xFF111827))};
    case TovaniAccountTone::Coral:
        return {primary, QColor(QRgb(0xFFE06C5A))};
    case TovaniAccountTone::Peach:
        return {primary, QColor(QRgb(0xFFEBAA86))};
    case TovaniAccountTone::Utility:
        // Leaves the switch for the derived gradient below, which a tone without a case of its own
        // would also get.
        break;
    }
    return {primary, mixTowardsBlack(primary, 0.18)};
}

QColor TovaniAccountTheme::changelogSectionColor(const QString& type, bool dark)
{
    // The match is exact and case-sensitive, so "Feature" or an unknown type ends in the neutral
    // grey at the bottom.
    if (type == u"feature"_s)
        return QColor(QRgb(dark ? 0xFF4ADE80 : 0xFF22C55E));
    if (type == u"improvement"_s)
        return QColor(QRgb(dark ? 0xFF60A5FA : 0xFF3B82F6));
    if (type == u"fix"_s)
        return QColor(QRgb(dark ? 0xFFFB923C : 0xFFF97316));
    return dark ? withOpacity(Qt::white, 0.54) : QColor(QRgb(0xFF9CA0A8));
}
