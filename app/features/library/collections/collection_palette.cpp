/*
 * Gives a collection its tile colours from its id and its tile letter from its name. The id is
 * hashed, the hash modulo the table size becomes an index, and that one index reads either the
 * light or the dark table, so a change of brightness alters the shades but not the hue. Reordering
 * or resizing the tables would recolour existing collections.
 */
#include "app/features/library/collections/collection_palette.h"

#include <QPalette>
#include <QTextBoundaryFinder>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

struct CollectionPaletteEntry {
    QRgb start;
    QRgb end;
    QRgb ink;
};

// Rose, jade, amber, blue, violet, olive: entry N of one table is the hue of entry N of the other.
constexpr std::array<CollectionPaletteEntry, CollectionPalette::kCount> kCollectionLightPalettes{{
    {0xFFF6E7E3, 0xFFEDD4CE, 0xFF6B2D24},
    {0xFFE4EFEA, 0xFFD2E3DC, 0xFF234B3E},
    {0xFFF4EDE1, 0xFFE7DBC7, 0xFF5C4322},
    {0xFFE5ECF4, 0xFFD3DFEE, 0xFF243F5E},
    {0xFFEDE8F4, 0xFFDDD4EA, 0xFF432E63},
    {0xFFEAF0E3, 0xFFD9E4CE, 0xFF364D26},
}};
constexpr std::array<CollectionPaletteEntry, CollectionPalette::kCount> kCollectionDarkPalettes{{
    {0xFF3E2623, 0xFF2E1C1A, 0xFFF2D5CE},
    {0xFF1F362F, 0xFF172823, 0xFFCBE3DA},
    {0xFF382E20, 0xFF292117, 0xFFEADBC4},
    {0xFF202F42, 0xFF182331, 0xFFCBD9EC},
    {0xFF2E243D, 0xFF221A2E, 0xFFDCD1EC},
    {0xFF26341E, 0xFF1C2716, 0xFFD4E3C8},
}};

} // namespace

quint32 CollectionPalette::hashOf(QStringView seed)
{
    quint32 hash = 0;
    // The product may wrap at 32 bits, which leaves the 31 bits kept here exact. For "ab" the hash
    // is 97, then 97 * 31 + 98 = 3105, and 3105 % 6 picks entry 3, blue.
    for (const QChar unit : seed)
        hash = (hash * 31u + unit.unicode()) & 0x7FFFFFFFu;
    return hash;
}

CollectionPalette CollectionPalette::of(bool dark, QStringView seed)
{
    const CollectionPaletteEntry& entry =
        (dark ? kCollectionDarkPalettes : kCollectionLightPalettes)[std::size_t(indexOf(seed))];
    return {{QColor::fromRgba(entry.start), QColor::fromRgba(entry.end)}, QColor::fromRgba(entry.ink)};
}

CollectionPalette CollectionPalette::of(const QWidget* context, QStringView seed)
{
    const QPalette palette = context != nullptr ? context->palette() : QPalette();
    return of(palette.color(QPalette::Window).lightnessF() < 0.5, seed);
}

QString collectionLetter(const QString& name)
{
    if (name.isEmpty())
        return u"合"_s;
    QTextBoundaryFinder finder(QTextBoundaryFinder::Grapheme, name);
    // The boundary is counted in UTF-16 units, so an emoji stored as a surrogate pair gives 2 and
    // is not cut in half.
    const qsizetype end = finder.toNextBoundary();
    return end > 0 ? name.left(end) : name;
}
