/*
 * Checks where the session storage keeps its data and how it cleans up: the session goes to the
 * secure store, while the device id, flags, campaign ledger and exposure counts sit in the
 * preferences. Tests write through the storage and then look at the stores beneath, because a
 * value can read back correctly and still lie in the wrong place. Campaign end times are built
 * relative to the fake clock, so advancing it ages the ledger, and the next merge applies the
 * expiry.
 */
#include "tests/account/services/services_fixture.h"

#include <QRegularExpression>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class SessionStorageTest : public ServicesFixture {
protected:
    // The token has a text of its own that the tests can search for in the raw preferences file.
    AccountSession session(const QString& email = u"reader@lumora.test"_s)
    {
        AccountSession s;
        s.objectId = u"s-1"_s;
        s.userid = u"u-1"_s;
        s.email = email;
        s.token = u"tok-secret"_s;
        s.encryptionSalt = u"salt-secret"_s;
        return s;
    }

    // "YYYY-MM-DD HH:MM:SS" of the clock's now plus `offset`.
    QString timeText(std::chrono::hours offset) const
    {
        // A negative offset lies in the past: -31 * 24h is -744 hours, or -2,678,400 seconds. The
        // text names no time zone.
        return clock_.now().addSecs(offset.count() * 3600).toString(u"yyyy-MM-dd HH:mm:ss"_s);
    }

    // Everything but id, end and title is fixed, so a ledger entry can be compared in full. The
    // end is passed through unchecked, which lets tests give an empty or unreadable one.
    CampaignConfig campaign(const QString& id, const QString& endTime, const QString& title = u"T"_s)
    {
        CampaignConfig c;
        c.id = id;
        c.type = u"promo"_s;
        c.title = title;
        c.subtitle = u"S"_s;
        c.pillText = u"P"_s;
        c.actionText = u"A"_s;
        c.actionUrl = u"https://a.test"_s;
        c.endTime = endTime;
        return c;
    }

    // Keeps the ledger's own order, so comparing with a list also checks the order.
    QStringList ledgerIds()
    {
        QStringList ids;
        for (const Json& entry : runTask(storage_.getCampaignLedger()))
            ids.append(jsonString(jsonField(entry, "id")));
        return ids;
    }
};

} // namespace

TEST_F(SessionStorageTest, TheDeviceIdIsMadeOnceAndThenOnlyRead)
{
    const QString first = runTask(storage_.getDeviceId());
    // 32 lowercase hexadecimal digits without dashes.
    EXPECT_TRUE(QRegularExpression(u"^[0-9a-f]{32}$"_s).match(first).hasMatch()) << first.toStdString();
    const QByteArray fileAfterFirst = preferencesFile();

    EXPECT_EQ(runTask(storage_.getDeviceId()), first);
    // The file must be byte for byte the same, so a later read writes nothing.
    EXPECT_EQ(preferencesFile(), fileAfterFirst);

    // An empty id that is stored counts as present: it is returned as it is and no new one is
    // made.
    preferences_.setString(SessionStorage::kDeviceIdKey, QString());
    EXPECT_EQ(runTask(storage_.getDeviceId()), QString());
}

TEST_F(SessionStorageTest, TheSessionLivesInTheSecureStoreOnly)
{
    runTask(storage_.saveSession(session()));

    EXPECT_EQ(runTask(storage_.getSession()), session());
    // Read past the storage, under the literal key. A renamed key would sign out users whose
    // session is already stored.
    EXPECT_EQ(runTask(secureStore_.read(u"tovani_account_session"_s)), session().encode());
    // Searches the raw file, so a copy under some other key would be found too.
    EXPECT_FALSE(preferencesFile().contains("tok-secret"));

    runTask(storage_.clearSession());
    EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);
    // The entry itself is gone, not merely overwritten with an empty text.
    EXPECT_EQ(runTask(secureStore_.read(u"tovani_account_session"_s)), std::nullopt);
}

TEST_F(SessionStorageTest, ASessionLeftInThePreferencesMovesToTheSecureStore)
{
    // Puts the session where an older copy may lie. Reading it is what triggers the move.
    preferences_.setString(u"tovani_account_session"_s, session().encode());

    EXPECT_EQ(runTask(storage_.getSession()), session());
    EXPECT_EQ(runTask(secureStore_.read(u"tovani_account_session"_s)), session().encode());
    EXPECT_FALSE(preferences_.contains(u"tovani_account_session"_s));
    EXPECT_FALSE(preferencesFile().contains("tok-secret"));
    // With the old copy removed, this second read can be answered only from the secure store.
    EXPECT_EQ(runTask(storage_.getSession()), session());
}

TEST_F(SessionStorageTest, AnOldSessionStaysInThePreferencesWhileSecretsOnlyLiveInMemory)
{
    // A store whose secrets do not last beyond the run. Moving the session there and deleting the
    // old copy would lose it at exit.
    InMemorySecureStore memoryOnly(/*acrossRuns=*/false);
    // Works on the same preferences as storage_, but with the short-lived secure store.
    SessionStorage storage(preferences_, memoryOnly, u"1011"_s, clock_);
    preferences_.setString(u"tovani_account_session"_s, session().encode());

    EXPECT_EQ(runTask(storage.getSession()), session());
    EXPECT_TRUE(preferences_.contains(u"tovani_account_session"_s))
        << "without a keychain the user would be signed out at the next start";
}

TEST_F(SessionStorageTest, ClearingAlsoRemovesAnUnmovedOldCopy)
{
    preferences_.setString(u"tovani_account_session"_s, session().encode());
    // Clears before any read, so the session has not been moved yet. A copy left behind would be
    // picked up by the next getSession and sign the user in again.
    runTask(storage_.clearSession());
    EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);
    EXPECT_FALSE(preferences_.contains(u"tovani_account_session"_s));
}

TEST_F(SessionStorageTest, AStoredSessionThatDoesNotReadIsAbsentAndStaysStored)
{
    runTask(secureStore_.write(u"tovani_account_session"_s, u"{not json"_s));
    EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);
    // Reading must not delete or repair what it cannot parse.
    EXPECT_EQ(runTask(secureStore_.read(u"tovani_account_session"_s)), u"{not json"_s);

    // Valid JSON, but the email is a number. A field of the wrong type makes the whole session
    // unreadable.
    runTask(secureStore_.write(u"tovani_account_session"_s, uR"({"objectId":"s","email":12})"_s));
    EXPECT_EQ(runTask(storage_.getSession()), std::nullopt);
}

TEST_F(SessionStorageTest, FlagsAreFalseUntilSet)
{
    // A key that was never written reads as false and raises no error.
    EXPECT_FALSE(runTask(storage_.getFlag(u"tovani_account_campaign_x_1011"_s)));
    runTask(storage_.setFlag(u"tovani_account_campaign_x_1011"_s));
    EXPECT_TRUE(runTask(storage_.getFlag(u"tovani_account_campaign_x_1011"_s)));
}

TEST_F(SessionStorageTest, MergingDropsEntriesEndedMoreThanThirtyDaysAgoUnlessOpened)
{
    // Of six campaigns three survive. The ones ended 31 and 40 days ago are past the limit, 29
    // days is within it, and an empty or unreadable end never expires. The last one is dropped for
    // its empty id although it still runs.
    runTask(storage_.mergeCampaignLedger(
        {campaign(u"ended31"_s, timeText(-31 * 24h)), campaign(u"ended29"_s, timeText(-29 * 24h)),
         campaign(u"opened"_s, timeText(-40 * 24h)), campaign(u"noEnd"_s, u""_s),
         campaign(u"badEnd"_s, u"soon"_s), campaign(u""_s, timeText(24h))}));
    // Entries are judged at the merge that stores them: the 40-day-old one is gone already.
    EXPECT_EQ(ledgerIds(), (QStringList{u"ended29"_s, u"noEnd"_s, u"badEnd"_s}));

    // Comes back with an end 20 days ago, inside the limit, so that there is an entry to mark as
    // opened.
    runTask(storage_.mergeCampaignLedger({campaign(u"opened"_s, timeText(-20 * 24h))}));
    runTask(storage_.markCampaignInteracted(u"opened"_s));
    clock_.advance(std::chrono::hours(2 * 24));
    // Expiry happens during a merge, so an empty one is enough to apply it.
    runTask(storage_.mergeCampaignLedger({}));

    // ended29 is now 31 days past; the opened one stays for good.
    EXPECT_EQ(ledgerIds(), (QStringList{u"noEnd"_s, u"badEnd"_s, u"opened"_s}));
    // After the first two days the opened entry was 22 days past and would have stayed anyway. Now
    // it is 422 days past, and only the mark keeps it.
    clock_.advance(std::chrono::hours(400 * 24));
    runTask(storage_.mergeCampaignLedger({}));
    EXPECT_EQ(ledgerIds(), (QStringList{u"noEnd"_s, u"badEnd"_s, u"opened"_s}));
}

TEST_F(SessionStorageTest, AKnownCampaignKeepsItsBookkeepingAndTakesTheNewTexts)
{
    const QString end = timeText(24h);
    runTask(storage_.mergeCampaignLedger({campaign(u"a"_s, end, u"Old"_s)}));
    // Taken before the clock moves, so it equals the time of the first merge.
    const qint64 firstSeen = clock_.nowMs();
    runTask(storage_.markCampaignRead(u"a"_s));
    runTask(storage_.markCampaignInteracted(u"a"_s));
    // Makes the second merge an hour later than the first. If firstSeenAt were overwritten, the
    // values would differ.
    clock_.advance(1h);

    // Title, subtitle and end are taken over from the new configuration. The changed actionText is
    // there to show that it is not: the ledger keeps "A".
    CampaignConfig renamed = campaign(u"a"_s, timeText(48h), u"New"_s);
    renamed.subtitle = u"S2"_s;
    renamed.actionText = u"changed"_s;
    runTask(storage_.mergeCampaignLedger({renamed, campaign(u"b"_s, end)}));

    const std::vector<Json> ledger = runTask(storage_.getCampaignLedger());
    ASSERT_EQ(ledger.size(), 2u);
    EXPECT_EQ(ledger[0]["title"], "New");
    EXPECT_EQ(ledger[0]["subtitle"], "S2");
    EXPECT_EQ(ledger[0]["endTime"], timeText(48h).toStdString());
    EXPECT_EQ(ledger[0]["actionText"], "A");
    EXPECT_EQ(ledger[0]["read"], true);
    EXPECT_EQ(ledger[0]["interacted"], true);
    EXPECT_EQ(ledger[0]["firstSeenAt"], firstSeen);
    // Comparing the dumped text catches an additional member or one of another type as well as a
    // wrong value. firstSeenAt is the time of this second merge, and both marks start as false.
    EXPECT_EQ(ledger[1].dump(), Json({{"id", "b"},
                                      {"type", "promo"},
                                      {"title", "T"},
                                      {"subtitle", "S"},
                                      {"pillText", "P"},
                                      {"actionText", "A"},
                                      {"actionUrl", "https://a.test"},
                                      {"endTime", end.toStdString()},
                                      {"firstSeenAt", clock_.nowMs()},
                                      {"interacted", false},
                                      {"read", false}})
                                    .dump());
}

TEST_F(SessionStorageTest, OnlyUnreadEntriesOfRunningCampaignsCount)
{
    // Four entries, one counted: the ended one and the read one drop out, and the one without an
    // end time adds nothing either.
    runTask(storage_.mergeCampaignLedger({campaign(u"running"_s, timeText(24h)),
                                          campaign(u"ended"_s, timeText(-1h)), campaign(u"noEnd"_s, u""_s),
                                          campaign(u"read"_s, timeText(24h))}));
    runTask(storage_.markCampaignRead(u"read"_s));
    EXPECT_EQ(runTask(storage_.unreadCampaignCount()), 1);

    // Marks the whole ledger at once, where markCampaignRead takes a single id.
    runTask(storage_.markCampaignLedgerRead());
    EXPECT_EQ(runTask(storage_.unreadCampaignCount()), 0);
}

TEST_F(SessionStorageTest, ALedgerThatDoesNotReadIsEmpty)
{
    // Valid JSON of the wrong shape: an object in place of the list gives an empty ledger.
    preferences_.setString(storage_.ledgerKey(), u"{\"not\":\"a list\"}"_s);
    EXPECT_TRUE(runTask(storage_.getCampaignLedger()).empty());
    // Elements that are no objects are skipped one by one, and the good entry between them
    // survives.
    preferences_.setString(storage_.ledgerKey(), u"[1, {\"id\":\"x\"}, \"y\"]"_s);
    EXPECT_EQ(ledgerIds(), QStringList{u"x"_s});
    // Text that does not parse gives an empty ledger too, and no exception reaches the caller.
    preferences_.setString(storage_.ledgerKey(), u"[broken"_s);
    EXPECT_TRUE(runTask(storage_.getCampaignLedger()).empty());
}

TEST_F(SessionStorageTest, ExposuresAndDismissalsAreIndexedAndCleanedWhenTheCampaignGoes)
{
    // Two exposures raise the count to 2 but leave a single index entry.
    runTask(storage_.markCampaignExposure(u"a"_s));
    runTask(storage_.markCampaignExposure(u"a"_s));
    runTask(storage_.markCampaignDismissed(u"b"_s));
    // For "a" the index entry comes from its exposures and the dismissal from this flag, so both
    // have to be joined to find it among the dismissed ids.
    runTask(storage_.setFlag(storage_.dismissedKey(u"a"_s)));
    runTask(storage_.setFlag(storage_.dismissedKey(u"b"_s)));
    runTask(storage_.markCampaignExposure(u"b"_s));
    EXPECT_EQ(runTask(storage_.getCampaignExposures(u"a"_s)), 2);
    EXPECT_EQ(runTask(storage_.getCampaignDismissedIds()), (QSet<QString>{u"a"_s, u"b"_s}));
    // In order of first use and without repeats, although both ids were marked more than once.
    EXPECT_EQ(preferences_.getStringList(u"tovani_account_campaign_index_1011"_s),
              (QStringList{u"a"_s, u"b"_s}));

    // Takes the ids that are still current. "a" is not among them, so its flag, its counter and
    // its index entry all go. "c" is current but was never recorded, and the index must not gain
    // it.
    runTask(storage_.cleanExpiredCampaignDismissals({u"b"_s, u"c"_s}));

    EXPECT_FALSE(preferences_.contains(u"tovani_account_campaign_a_1011"_s));
    EXPECT_FALSE(preferences_.contains(u"tovani_account_campaign_exposures_a_1011"_s));
    EXPECT_TRUE(preferences_.contains(u"tovani_account_campaign_b_1011"_s));
    // A campaign that stays keeps its count along with its dismissal.
    EXPECT_EQ(runTask(storage_.getCampaignExposures(u"b"_s)), 1);
    EXPECT_EQ(preferences_.getStringList(u"tovani_account_campaign_index_1011"_s), QStringList{u"b"_s});
}
