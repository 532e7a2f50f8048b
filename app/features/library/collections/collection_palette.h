#pragma once

#include <QColor>
#include <QString>
#include <QStringView>
#include <array>

class QWidget;

// The colour identity of a collection without a cover: a gradient from the top-left to the
// bottom-right corner and an ink for its letter, icons, borders and tints. Chosen from the
// collection's id, so a rename keeps the colour; the light and the dark table share their hues.
struct CollectionPalette {
    std::array<QColor, 2> gradient;
    QColor ink;

    static constexpr int kCount = 6;

    // The palette of `seed` (a collection id, never its name) in the light or the dark table.
    static CollectionPalette of(bool dark, QStringView seed);
    // The same for the brightness of the window `context` is drawn in.
    static CollectionPalette of(const QWidget* context, QStringView seed);

    // The hash over the seed's UTF-16 units, kept to 31 bits after every step.
    static quint32 hashOf(QStringView seed);
    static int indexOf(QStringView seed) { return int(hashOf(seed) % kCount); }

    bool operator==(const CollectionPalette&) const = default;
};

// The first user-perceived character of `name` (an emoji with its modifiers, a letter with its
// combining marks), untrimmed; "合" for an empty name.
QString collectionLetter(const QString& name);
