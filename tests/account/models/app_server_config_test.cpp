/*
 * Pins how the server's configuration reply is turned into recommended apps, a version, campaigns
 * and a session, along with the ISO date parser behind the campaign times. The parts differ in
 * strictness: some ill-shaped values are skipped or replaced by defaults, while others throw
 * ModelFormatError and lose the configuration as a whole. A change that moves a value from one
 * group to the other shows up here.
 */
#include "account/src/models/app_server_config.h"
#include "account/src/models/date_time_text.h"
#include "account/src/models/model_readers.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

CampaignConfig campaign(const char* json)
{
    return CampaignConfig::fromJson(Json::parse(json));
}

AppVersionConfig version(const char* json)
{
    return AppVersionConfig::fromJson(Json::parse(json));
}

} // namespace

TEST(AppServerConfigTest, ReadsAFullReply)
{
    // The status code and message are not part of this JSON; the caller passes them in beside it,
    // here 601 and "busy".
    const AppServerConfig config = AppServerConfig::fromJson(Json::parse(R"({
        "otherApps": {"data": [{"id": "7", "name": "Notes", "icon": "i.png", "link": "https://l", "desc": "d",
                                "packageName": "p"}]},
        "version": {"name": "2.0", "code": "12", "forceUpdate": 1, "marketUrl": "https://m"},
        "activities": [{"id": 5, "type": "promo", "title": "T", "highlights": [{"title": "h", "desc": 1}, 3]}, "x",
                       {"id": "6", "targetUsers": "vip"}],
        "session": {"objectId": "s", "email": "a@b.c"},
        "entry": {"anything": true}
    })"),
                                                             601, u"busy"_s);
    ASSERT_EQ(config.otherApps.size(), 1);
    // The comparison covers name, icon, link and description. packageName is not among them, yet
    // its type is still checked, as the broken inputs further down show.
    EXPECT_EQ(config.otherApps[0], (AppRecommend{u"Notes"_s, u"i.png"_s, u"https://l"_s, u"d"_s}));
    ASSERT_TRUE(config.version);
    EXPECT_EQ(config.version->code, 12);
    EXPECT_TRUE(config.version->forceUpdate);
    // Three entries give two campaigns because the text "x" is skipped. The number 3 among the
    // highlights is dropped in the same way.
    ASSERT_EQ(config.activities.size(), 2);
    EXPECT_EQ(config.activities[0].id, u"5"_s);
    // Without targetUsers a campaign is meant for "all".
    EXPECT_EQ(config.activities[0].targetUsers, u"all"_s);
    EXPECT_EQ(config.activities[1].targetUsers, u"vip"_s);
    ASSERT_EQ(config.activities[0].highlights.size(), 1);
    EXPECT_EQ(config.activities[0].highlights[0], (HighlightItem{u"h"_s, u"1"_s}));
    ASSERT_TRUE(config.session);
    EXPECT_EQ(config.session->email, u"a@b.c"_s);
    EXPECT_EQ(config.statusCode, 601);
    EXPECT_EQ(config.statusMsg, u"busy"_s);
}

TEST(AppServerConfigTest, AnEmptyObjectGivesAnEmptyConfiguration)
{
    const AppServerConfig config = AppServerConfig::fromJson(Json::object());
    EXPECT_TRUE(config.otherApps.isEmpty());
    EXPECT_FALSE(config.version);
    EXPECT_TRUE(config.activities.isEmpty());
    EXPECT_FALSE(config.session);
    // With no status passed in, the code defaults to 600, which ApiResponse counts as success.
    EXPECT_EQ(config.statusCode, 600);
    // A version or session that is not an object is treated as absent and does not throw. A
    // session that is an object with a bad field does throw.
    EXPECT_EQ(AppServerConfig::fromJson(Json::parse(R"({"version":"2.0","session":7})")).version,
              std::nullopt);
}

TEST(AppServerConfigTest, PartsOfTheWrongShapeFailTheWholeConfiguration)
{
    // One bad element is enough: a valid app beside the number 3 still fails the whole list,
    // unlike the activities list, which skips such entries.
    const char* broken[] = {
        R"({"otherApps": []})",
        R"({"otherApps": {"data": {}}})",
        R"({"otherApps": {"data": [{"name": "a"}, 3]}})",
        R"({"otherApps": {"data": [{"name": 3}]}})",
        R"({"otherApps": {"data": [{"packageName": false}]}})",
        R"({"activities": {}})",
        R"({"activities": [{"dismissible": "true"}]})",
        R"({"session": {"email": 9}})",
    };
    for (const char* json : broken)
        EXPECT_THROW(AppServerConfig::fromJson(Json::parse(json)), ModelFormatError) << json;
}

TEST(CampaignConfigTest, MaxViewsIsAtLeastOne)
{
    // The value is first read as a number, then raised to at least 1: 4.7 truncates to 4, -3
    // becomes 1, and unreadable text also ends at 1.
    const std::pair<const char*, qint64> cases[] = {
        {R"({"maxViews":0})", 1},     {R"({"maxViews":-3})", 1},  {R"({})", 1},
        {R"({"maxViews":"abc"})", 1}, {R"({"maxViews":"5"})", 5}, {R"({"maxViews":4.7})", 4},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(campaign(json).maxViews, expected) << json;
}

TEST(CampaignConfigTest, ReadsItsTimesAndDismissible)
{
    EXPECT_FALSE(campaign(R"({"startTime":""})").startAt());
    EXPECT_FALSE(campaign(R"({"endTime":"someday"})").endAt());
    // A time without a zone is taken as local time, which is what this QDateTime constructor
    // builds.
    EXPECT_EQ(campaign(R"({"startTime":"2025-06-01 08:00:00"})").startAt(),
              QDateTime(QDate(2025, 6, 1), QTime(8, 0)));
    EXPECT_TRUE(campaign(R"({})").dismissible);
    EXPECT_FALSE(campaign(R"({"dismissible":false})").dismissible);
    EXPECT_TRUE(campaign(R"({"dismissible":null})").dismissible);
}

TEST(AppVersionConfigTest, ReadsItsFieldsWithTheirDefaults)
{
    const AppVersionConfig defaults = version("{}");
    EXPECT_EQ(defaults.urlType, u"landing"_s);
    EXPECT_TRUE(defaults.enable);
    EXPECT_FALSE(defaults.forceUpdate);
    EXPECT_EQ(defaults.code, 0);

    // Text disables the version when it spells "false" in any letter case; a word such as "no"
    // leaves it enabled.
    EXPECT_FALSE(version(R"({"enable":"FALSE"})").enable);
    EXPECT_TRUE(version(R"({"enable":"no"})").enable);
    // Blanks are not trimmed here, unlike jsonBool.
    EXPECT_TRUE(version(R"({"enable":" false"})").enable);
    EXPECT_FALSE(version(R"({"enable":0})").enable);
    // Text with a fraction is not truncated but falls back to 0, while blanks around a whole
    // number are accepted.
    EXPECT_EQ(version(R"({"code":"4.5"})").code, 0);
    EXPECT_EQ(version(R"({"code":" 31 "})").code, 31);
    EXPECT_EQ(version(R"({"name":3.5})").name, u"3.5"_s);
    EXPECT_EQ(version(R"({"urlType":"direct"})").urlType, u"direct"_s);
}

TEST(DateTimeTextTest, ParsesIsoDatesWithOptionalTimesAndZones)
{
    const QDate day(2025, 6, 1);
    EXPECT_EQ(parseIsoDateTime(u"2025-06-01"_s), QDateTime(day, QTime(0, 0)));
    EXPECT_EQ(parseIsoDateTime(u"2025-06-01 08:00:00"_s), QDateTime(day, QTime(8, 0)));
    EXPECT_EQ(parseIsoDateTime(u"2025-06-01T08:30"_s), QDateTime(day, QTime(8, 30)));
    // The fraction is a decimal part of a second, so .25 means 250 ms, not 25.
    EXPECT_EQ(parseIsoDateTime(u"20250601T083000.25"_s), QDateTime(day, QTime(8, 30, 0, 250)));
    EXPECT_EQ(parseIsoDateTime(u"2025-06-01T08:00:00Z"_s)->toMSecsSinceEpoch(),
              QDateTime(day, QTime(8, 0), Qt::UTC).toMSecsSinceEpoch());
    // 08:00 at an offset of +08:00 is 00:00 UTC. Comparing epoch milliseconds keeps the check
    // independent of how the zone is stored.
    EXPECT_EQ(parseIsoDateTime(u"2025-06-01T08:00:00+08:00"_s)->toMSecsSinceEpoch(),
              QDateTime(day, QTime(0, 0), Qt::UTC).toMSecsSinceEpoch());
    // Impossible dates and hours are rejected, not rolled over: February 30 does not become March
    // 2.
    for (const QString& bad : {u""_s, u"2025-13-01"_s, u"2025-02-30"_s, u"June 1"_s, u"2025-06-01 25:00"_s})
        EXPECT_FALSE(parseIsoDateTime(bad)) << bad.toStdString();
}
