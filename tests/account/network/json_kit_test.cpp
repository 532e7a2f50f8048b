/*
 * Pins the helpers that read loosely typed JSON values: integers, booleans, text, objects and
 * lists of objects. They take a pointer, where null stands for an absent member. The number and
 * text readers return the caller's fallback when a value cannot be used, while the object readers
 * give an empty result and do not throw.
 */
#include "account/src/network/json_kit.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

struct IntCase {
    const char* name;
    // No value here means that the member is absent, which is different from a member holding JSON
    // null.
    std::optional<Json> value;
    qint64 fallback;
    qint64 expected;
};

struct BoolCase {
    const char* name;
    std::optional<Json> value;
    bool fallback;
    bool expected;
};

// Turns an empty optional into the null pointer that the helpers expect for an absent member. The
// result points into the argument, so the table entry must outlive its use.
const Json* pointer(const std::optional<Json>& value)
{
    return value ? &*value : nullptr;
}

} // namespace

TEST(JsonKitTest, JsonIntReadsWhatTheServerSends)
{
    // Text is trimmed and may hold a decimal or an exponent: "-7.5" truncates to -7 and "1e3"
    // gives 1000. Infinity and nan fall back, whereas the finite 1e30 is too large for qint64 and
    // stops at its maximum.
    const IntCase cases[] = {
        {"integer", Json(42), 0, 42},
        {"negative float truncates toward zero", Json(-4.9), 0, -4},
        {"float", Json(4.9), 0, 4},
        {"text with blanks", Json(" 42 "), 0, 42},
        {"decimal text truncates", Json("4.9"), 0, 4},
        {"negative decimal text", Json("-7.5"), 0, -7},
        {"exponent text", Json("1e3"), 0, 1000},
        {"text that is no number", Json("abc"), 7, 7},
        {"empty text", Json(""), 3, 3},
        {"infinite text", Json("Infinity"), 5, 5},
        {"nan text", Json("nan"), 5, 5},
        {"boolean", Json(true), 0, 0},
        {"null", Json(nullptr), 9, 9},
        {"object", Json::object(), 2, 2},
        {"huge float stays in range", Json(1e30), 0, std::numeric_limits<qint64>::max()},
        {"absent", std::nullopt, -1, -1},
    };
    for (const IntCase& c : cases)
        EXPECT_EQ(jsonInt(pointer(c.value), c.fallback), c.expected) << c.name;
}

TEST(JsonKitTest, JsonBoolReadsWhatTheServerSends)
{
    // Any nonzero number is true, even -0.5, which would be false if it were truncated first.
    // "yes" appears with both fallbacks to show that the fallback decides the result, not the
    // word.
    const BoolCase cases[] = {
        {"true", Json(true), false, true},
        {"false", Json(false), true, false},
        {"TRUE with blanks", Json("  TRUE "), false, true},
        {"text 1", Json("1"), false, true},
        {"text 0", Json("0"), true, false},
        {"text False", Json("False"), true, false},
        {"yes is unknown", Json("yes"), false, false},
        {"yes keeps a true fallback", Json("yes"), true, true},
        {"number 2", Json(2), false, true},
        {"number 0.0", Json(0.0), true, false},
        {"number -0.5", Json(-0.5), false, true},
        {"null", Json(nullptr), true, true},
        {"list", Json::array(), true, true},
        {"absent", std::nullopt, false, false},
    };
    for (const BoolCase& c : cases)
        EXPECT_EQ(jsonBool(pointer(c.value), c.fallback), c.expected) << c.name;
}

TEST(JsonKitTest, JsonStringGivesTheTextFormOfAnyPresentValue)
{
    // Values other than text come out as their JSON form, so a list keeps its brackets and quotes,
    // while text comes out without quotes. Null and a missing pointer both give the fallback.
    const Json number(600), decimal(1.5), flag(false), list = Json::array({1, "a"}), text("hi"),
                                                       null(nullptr);
    EXPECT_EQ(jsonString(&number), u"600"_s);
    EXPECT_EQ(jsonString(&decimal), u"1.5"_s);
    EXPECT_EQ(jsonString(&flag), u"false"_s);
    EXPECT_EQ(jsonString(&list), u"[1,\"a\"]"_s);
    EXPECT_EQ(jsonString(&text), u"hi"_s);
    EXPECT_EQ(jsonString(&null, u"fb"_s), u"fb"_s);
    EXPECT_EQ(jsonString(nullptr, u"fb"_s), u"fb"_s);
}

TEST(JsonKitTest, JsonMapAndMapListKeepOnlyObjects)
{
    // Six entries give two objects in their original order; numbers, text, null and nested lists
    // are dropped without an error.
    const Json list = Json::parse(R"([{"a":1}, 5, "x", {"b":2}, null, [1]])");
    const std::vector<Json> objects = jsonMapList(&list);
    ASSERT_EQ(objects.size(), 2u);
    EXPECT_EQ(objects[0], Json::parse(R"({"a":1})"));
    EXPECT_EQ(objects[1], Json::parse(R"({"b":2})"));

    const Json object = Json::parse(R"({"k":"v"})"), text("x");
    // A lone object is not treated as a list with one element.
    EXPECT_TRUE(jsonMapList(&object).empty());
    EXPECT_TRUE(jsonMapList(nullptr).empty());
    EXPECT_EQ(jsonMap(&object), object);
    // Not being an object gives nullopt, so callers can tell this apart from an object that is
    // empty.
    EXPECT_EQ(jsonMap(&text), std::nullopt);
    EXPECT_EQ(jsonMap(&list), std::nullopt);
}
