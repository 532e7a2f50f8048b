/*
 * Keeps the label and colours of the paper themes in one table, built on first use, and turns
 * stored numbers back into themes. Lookup by theme has no range check, so a number from storage
 * goes through paperThemeAt() first.
 */
#include "app/core/theme/paper_theme.h"

using namespace Qt::StringLiterals;

namespace {

QColor argb(QRgb value)
{
    return QColor::fromRgba(value);
}

const std::array<PaperThemeData, 4>& table()
{
    // The rows follow the enum's numbers, which serve as the index: sageGreen (2) is the third
    // row.
    static const std::array<PaperThemeData, 4> themes = {{
        {u"宣纸暖黄"_s, argb(0xFFF9F7F2), argb(0xFFFFFFFF), argb(0xFFF3EFE6), argb(0xFFE8E2D5),
         argb(0xFFC33E2B), argb(0xFF212121), argb(0xFF7A7469)},
        {u"纯净纸白"_s, argb(0xFFFFFFFF), argb(0xFFFAFAFA), argb(0xFFF5F5F7), argb(0xFFE5E7EB),
         argb(0xFFC33E2B), argb(0xFF171717), argb(0xFF737373)},
        {u"护眼竹青"_s, argb(0xFFF2F6F3), argb(0xFFFFFFFF), argb(0xFFE8F0EA), argb(0xFFD6E2D9),
         argb(0xFF2E6B4A), argb(0xFF1B2B20), argb(0xFF5F7567)},
        {u"静谧暗夜"_s, argb(0xFF121418), argb(0xFF1A1D24), argb(0xFF222630), argb(0xFF2D3342),
         argb(0xFFE06C5A), argb(0xFFE5E7EB), argb(0xFF9CA3AF)},
    }};
    return themes;
}

} // namespace

const PaperThemeData& paperThemeData(PaperTheme theme)
{
    return table()[static_cast<std::size_t>(paperThemeIndex(theme))];
}

std::optional<PaperTheme> paperThemeAt(qint64 index)
{
    // Checked at 64 bits before the cast, so -1 or a huge number cannot wrap into the range.
    if (index < 0 || index >= static_cast<qint64>(kPaperThemes.size()))
        return std::nullopt;
    return kPaperThemes[static_cast<std::size_t>(index)];
}
