/*
 * Pins the text of form bodies, their decoding, and the joining of a base address with a path.
 * Field order and the difference between an absent and an empty value must survive encoding.
 * Joining removes surplus slashes except where that could damage an address embedded in the query.
 */
#include "account/src/network/form_encoding.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(FormEncodingTest, EncodesFieldsInOrderWithBareNamesForAbsentValues)
{
    EXPECT_EQ(encodeForm({{u"appId"_s, u"1011"_s}, {u"deviceId"_s, std::nullopt}}), "appId=1011&deviceId");
    // An empty value keeps its equals sign ("a="), an absent one leaves the bare name ("m").
    // Fields stay in the given order, not sorted.
    EXPECT_EQ(encodeForm({{u"z"_s, u"1"_s}, {u"a"_s, u""_s}, {u"m"_s, std::nullopt}}), "z=1&a=&m");
    EXPECT_EQ(encodeForm({}), "");
}

TEST(FormEncodingTest, PercentEncodesValuesAsQueryComponents)
{
    EXPECT_EQ(encodeForm({{u"email"_s, u"a+b@x.com"_s}}), "email=a%2Bb%40x.com");
    // A space becomes "+", which is why a real plus must be sent as %2B. Other characters are
    // escaped per UTF-8 byte, so 小 takes three escapes.
    EXPECT_EQ(encodeForm({{u"nickname"_s, u"小 明&=?"_s}}), "nickname=%E5%B0%8F+%E6%98%8E%26%3D%3F");
    EXPECT_EQ(encodeForm({{u"keep"_s, u"A-z_0.9~"_s}}), "keep=A-z_0.9~");
}

TEST(FormEncodingTest, DecodingGivesBackTheFields)
{
    const FormFields fields{{u"email"_s, u"a+b c@x.com"_s}, {u"flag"_s, std::nullopt}, {u"中"_s, u"&="_s}};
    EXPECT_EQ(decodeForm(encodeForm(fields)), fields);
}

TEST(UrlJoinTest, PathsWithAndWithoutLeadingSlashLandDirectlyUnderTheRoot)
{
    const QString base = u"https://api.example.test//"_s;
    EXPECT_EQ(joinUrl(base, u"app/config"_s).toString(), u"https://api.example.test/app/config"_s);
    EXPECT_EQ(joinUrl(base, u"/feedback/list"_s).toString(), u"https://api.example.test/feedback/list"_s);
    EXPECT_EQ(joinUrl(u"http://127.0.0.1:8080/"_s, u"/feedback/list"_s).toString(),
              u"http://127.0.0.1:8080/feedback/list"_s);
    // Runs of slashes inside the path collapse too, while the base's own path "/base" is kept.
    EXPECT_EQ(joinUrl(u"https://h.test/base/"_s, u"//a///b"_s).toString(), u"https://h.test/base/a/b"_s);
}

TEST(UrlJoinTest, LeavesTextWithASecondSchemeSeparatorAlone)
{
    // The second ":/" is inside the query: collapsing would corrupt the embedded address.
    EXPECT_EQ(joinUrl(u"https://h.test/"_s, u"go?to=https://x.test//y"_s).toString(),
              u"https://h.test/go?to=https://x.test//y"_s);
}
