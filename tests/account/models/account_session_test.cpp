/*
 * Pins how an account session is read from JSON, written back and passed through its text form.
 * Reading is lenient about ids and the state but strict about the text fields, where one wrong
 * type rejects the session as a whole. The output is compared as dumped text, so member order
 * counts as well as content.
 */
#include "account/src/models/account_session.h"
#include "account/src/models/model_readers.h"
#include "tests/support/qt_printers.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

TEST(AccountSessionTest, ReadsEveryFieldAndWritesThemBackInOrder)
{
    // Order and types differ from the expected output: userid comes first as the number 77 and
    // leaves second as the text "77", while state comes as "1" and leaves as the number 1.
    const Json object =
        Json::parse(R"({"userid":77,"objectId":"s1","appid":1011,"email":"a@b.c","nickname":"N",
        "token":"t","deviceId":"d","state":"1","encryptionSalt":"salt","createdAt":1.7e12,"updatedAt":"12"})");
    const AccountSession session = AccountSession::fromJson(object);

    EXPECT_EQ(session.objectId, u"s1"_s);
    EXPECT_EQ(session.userid, u"77"_s);
    EXPECT_EQ(session.appid, u"1011"_s);
    EXPECT_EQ(session.state, 1);
    EXPECT_EQ(session.createdAt, 1'700'000'000'000);
    EXPECT_EQ(session.updatedAt, 12);
    EXPECT_EQ(
        session.toJson().dump(),
        R"({"objectId":"s1","userid":"77","appid":"1011","email":"a@b.c","nickname":"N","token":"t",)"
        R"("deviceId":"d","state":1,"encryptionSalt":"salt","createdAt":1700000000000,"updatedAt":12})");
    EXPECT_EQ(AccountSession::decode(session.encode()), session);
}

TEST(AccountSessionTest, TakesItsIdFromUnderscoreIdWhenObjectIdIsMissing)
{
    EXPECT_EQ(AccountSession::fromJson(Json::parse(R"({"_id":"x9"})")).objectId, u"x9"_s);
    // A null objectId counts as missing, so _id still supplies the id.
    EXPECT_EQ(AccountSession::fromJson(Json::parse(R"({"objectId":null,"_id":"x9"})")).objectId, u"x9"_s);
    EXPECT_EQ(AccountSession::fromJson(Json::parse(R"({"objectId":"o","_id":"x9"})")).objectId, u"o"_s);
    EXPECT_EQ(AccountSession::fromJson(Json::object()).objectId, u""_s);
}

TEST(AccountSessionTest, ReadsTheStateLeniently)
{
    // An unreadable state gives -1. Numbers truncate toward zero, so -3.9 gives -3, but text must
    // hold a whole number: "4.5" gives -1.
    const std::pair<const char*, qint64> cases[] = {
        {R"({"state":"7"})", 7},   {R"({"state":" 7 "})", 7},  {R"({"state":"x"})", -1},
        {R"({"state":3.9})", 3},   {R"({"state":-3.9})", -3},  {R"({})", -1},
        {R"({"state":true})", -1}, {R"({"state":"4.5"})", -1},
    };
    for (const auto& [json, expected] : cases)
        EXPECT_EQ(AccountSession::fromJson(Json::parse(json)).state, expected) << json;
}

TEST(AccountSessionTest, ATextFieldHoldingAnythingButTextFailsTheWholeSession)
{
    for (const char* key : {"email", "nickname", "token", "deviceId", "encryptionSalt"}) {
        Json object = Json::parse(R"({"objectId":"s","email":"a@b.c"})");
        object[key] = 5;
        EXPECT_THROW(AccountSession::fromJson(object), ModelFormatError) << key;
    }
    // Null is not a wrong type: it reads as empty text.
    EXPECT_EQ(AccountSession::fromJson(Json::parse(R"({"email":null})")).email, u""_s);
    EXPECT_THROW(AccountSession::decode(u"not json"_s), ModelFormatError);
    EXPECT_THROW(AccountSession::decode(u"[1]"_s), ModelFormatError);
}
