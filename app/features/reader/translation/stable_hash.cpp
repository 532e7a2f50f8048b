/*
 * Hashes text by XOR and multiplication in unsigned arithmetic, where overflow wraps by
 * definition; an empty text returns the offset basis.
 */
#include "app/features/reader/translation/stable_hash.h"

qint64 stableHash(QStringView text)
{
    constexpr quint64 kOffsetBasis = 0xCBF29CE484222325ull;
    constexpr quint64 kPrime = 0x01000193ull;
    quint64 hash = kOffsetBasis;
    for (const QChar unit : text) {
        const quint64 code = unit.unicode();
        hash ^= code & 0xFFu;
        hash *= kPrime;
        hash ^= code >> 8;
        hash *= kPrime;
    }
    return static_cast<qint64>(hash);
}
