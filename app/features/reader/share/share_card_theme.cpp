/*
 * Maps a card theme to its colours and its name, and a reader skin to the theme a card starts
 * with. The functions keep no state, and paperWhite is the fallback in each mapping when no other
 * case matches.
 */
#include "app/features/reader/share/share_card_theme.h"

#include "app/features/reader/options/reader_skin.h"

using namespace Qt::StringLiterals;

namespace {

// Works on a copy, so the shared accent keeps its full opacity. An opacity of 0.06 gives an alpha
// of about 15 out of 255.
QColor shareAccentAt(double opacity)
{
    QColor color = kShareAccent;
    color.setAlphaF(static_cast<float>(opacity));
    return color;
}

} // namespace

// The values fill ShareCardPalette by position, in the order its fields are declared. All fields
// are QColor, so reordering them would shift colours without a compile error.
ShareCardPalette shareCardPalette(ShareCardTheme theme)
{
    switch (theme) {
    case ShareCardTheme::sepia:
        return {QColor::fromRgba(0xFFF4ECD8), QColor::fromRgba(0xFFE2D6BB), QColor::fromRgba(0xFF2E261E),
                QColor::fromRgba(0xFF7D7265), QColor::fromRgba(0xFFEFE6CE), QColor::fromRgba(0xFF943B27),
                shareAccentAt(0.06),          shareAccentAt(0.05),          kShareAccent};
    case ShareCardTheme::dark:
        return {QColor::fromRgba(0xFF1E1E20), QColor::fromRgba(0xFF333336), QColor::fromRgba(0xFFE5E5EA),
                QColor::fromRgba(0xFF8E8E93), QColor::fromRgba(0xFF262629), QColor::fromRgba(0xFFFFA694),
                shareAccentAt(0.15),          shareAccentAt(0.12),          kShareAccent};
    case ShareCardTheme::mint:
        return {QColor::fromRgba(0xFFE9F0E9), QColor::fromRgba(0xFFD2DFD2), QColor::fromRgba(0xFF1E281E),
                QColor::fromRgba(0xFF6B7A6B), QColor::fromRgba(0xFFDEE8DE), QColor::fromRgba(0xFF943B27),
                shareAccentAt(0.06),          shareAccentAt(0.05),          kShareAccent};
    // There is no default label, so a compiler that checks enum switches can point out a theme
    // added without colours.
    case ShareCardTheme::paperWhite:
        break;
    }
    return {QColor::fromRgba(0xFFFAFAFA), QColor::fromRgba(0xFFE6E6E6), QColor::fromRgba(0xFF1A1A1A),
            QColor::fromRgba(0xFF757575), QColor::fromRgba(0xFFFFFFFF), QColor::fromRgba(0xFF943B27),
            shareAccentAt(0.06),          shareAccentAt(0.05),          kShareAccent};
}

QString shareCardThemeName(ShareCardTheme theme)
{
    switch (theme) {
    case ShareCardTheme::sepia:
        return u"sepia"_s;
    case ShareCardTheme::dark:
        return u"dark"_s;
    case ShareCardTheme::mint:
        return u"mint"_s;
    case ShareCardTheme::paperWhite:
        break;
    }
    return u"paperWhite"_s;
}

ShareCardTheme shareCardThemeForSkin(const ReaderSkin& skin)
{
    const QString id = skin.id();
    // Ids are compared exactly, so a new or renamed skin gets paperWhite until it is listed here.
    if (id == u"night")
        return ShareCardTheme::dark;
    if (id == u"rice")
        return ShareCardTheme::sepia;
    if (id == u"green")
        return ShareCardTheme::mint;
    return ShareCardTheme::paperWhite;
}
