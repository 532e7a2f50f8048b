/*
 * Looks skins up by id in one fixed list, whose first entry doubles as the fallback, so paper has
 * to stay at its front.
 */
#include "app/features/reader/options/reader_skin.h"

const std::array<ReaderSkin, 5>& ReaderSkin::all()
{
    static constexpr std::array<ReaderSkin, 5> skins = {paper, rice, green, gray, night};
    return skins;
}

const ReaderSkin& ReaderSkin::byId(QStringView id)
{
    for (const ReaderSkin& skin : all()) {
        if (skin.id_ == id)
            return skin;
    }
    return all().front();
}

QColor readerAccentColor(bool dark)
{
    return QColor::fromRgba(dark ? 0xFFE06C5A : 0xFFC33E2B);
}
