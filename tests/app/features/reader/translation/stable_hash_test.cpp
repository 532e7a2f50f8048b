/*
 * Pins stableHash to fixed values, since the result is kept as text and has to stay the same from
 * one build to the next.
 */
#include "app/features/reader/translation/stable_hash.h"

#include <QString>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(StableHashTest, KnownVectors)
{
    // The last text is built with an explicit length of 2, so that its null character is part of
    // the input.
    const std::array<std::pair<QString, qint64>, 5> vectors = {{
        {u""_s, -3750763034362895579LL},
        {u"abc"_s, -7837795910785474787LL},
        // Both bytes of every code unit are mixed in, low byte first.
        {u"中文"_s, 6411581609487389550LL},
        // Outside the basic plane: its two surrogates.
        {u"😀"_s, -5187006193893771574LL},
        {QStringView(u"a\0", 2).toString(), 6627048640473076612LL},
    }};
    for (const auto& [text, expected] : vectors)
        EXPECT_EQ(stableHash(text), expected) << text.toStdString();
    // The top bit is set, so the same 64 bits read as a negative number in the signed table above.
    EXPECT_EQ(static_cast<quint64>(stableHash(u""_s)), 0xCBF29CE484222325ull);
    EXPECT_EQ(static_cast<quint64>(stableHash(u"abc"_s)), 0x933A8E25439F5F1Dull);
}

TEST(StableHashTest, StoredAsSignedDecimalText)
{
    EXPECT_EQ(QString::number(stableHash(u""_s)), u"-3750763034362895579"_s);
    EXPECT_EQ(QString::number(stableHash(u"abc"_s)), u"-7837795910785474787"_s);
    EXPECT_NE(stableHash(u"a"_s), stableHash(QStringView(u"a\0", 2).toString()));
}
