// The first-run consent: nothing behind the gate exists before the user agrees.

#include "account/src/ui/privacy_consent_gate.h"
#include "account/src/ui/screens/auth_widgets.h"
#include "account/src/ui/screens/legal_text_page.h"
#include "account/src/ui/vask_link_row.h"
#include "tests/account/ui/gates_fixture.h"
#include "tests/support/url_recorder.h"

using namespace Qt::StringLiterals;

namespace {

// Starts the gate over the fixture's window and counts what it calls back: how often the child is
// built and how often quitting is asked for.
class PrivacyGateTest : public GatesFixture {
protected:
    PrivacyConsentGate* startGate()
    {
        auto* gate = new PrivacyConsentGate(
            container_,
            [this](QWidget* parent) {
                // Counting the calls tells a child that was never built from one that was built
                // and kept hidden.
                ++childrenMade_;
                return new QLabel(u"书架"_s, parent);
            },
            nullptr, [this] { ++quits_; });
        show(gate);
        return gate;
    }

    bool consented(int version) const
    {
        // Reads the stored flag itself, not the gate's state. The version ends the key, so 1 reads
        // the key ending in _v1, and a flag that was never stored counts as no consent.
        return preferences_.getBool(u"tovani_account_privacy_agreed_1011_v"_s + QString::number(version))
            .value_or(false);
    }

    int childrenMade_ = 0;
    int quits_ = 0;
};

TEST_F(PrivacyGateTest, TheKeyNamesTheAppAndThePrivacyVersion)
{
    // Pins the literal format of the key. Consent stored under another key is not found, so a
    // changed format would ask users again; consented() and the version test spell out the same
    // key.
    EXPECT_EQ(PrivacyConsentGate::storageKey(config()), u"tovani_account_privacy_agreed_1011_v1"_s);
}

TEST_F(PrivacyGateTest, FirstStartShowsTheConsentPageAndBuildsNothingUntilAgreed)
{
    PrivacyConsentGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return gate->showing() == PrivacyConsentGate::Showing::ConsentPage; }));
    snapshot(u"privacy-consent"_s);
    EXPECT_EQ(childrenMade_, 0);
    EXPECT_EQ(gate->child(), nullptr);
    EXPECT_TRUE(server_.requests().empty()) << "no request to the maker's server before consent";

    QTest::mouseClick(find(u"privacyConsentAgree"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return gate->showing() == PrivacyConsentGate::Showing::Child; }));
    EXPECT_EQ(childrenMade_, 1);
    EXPECT_TRUE(consented(1));
    // Waited for separately, so the test does not assume the page widget is gone the moment the
    // state turns to Child.
    ASSERT_TRUE(waitFor([&] { return find<QWidget>(u"privacyConsentPage"_s) == nullptr; }));
    EXPECT_TRUE(gate->child()->isVisible());

    // The next start goes straight to the child.
    delete window_.takeCentralWidget();
    // The first gate was deleted with the central widget, so this one can know of the consent only
    // from storage.
    PrivacyConsentGate* next = startGate();
    ASSERT_TRUE(waitFor([&] { return next->showing() == PrivacyConsentGate::Showing::Child; }));
    EXPECT_EQ(find<QWidget>(u"privacyConsentPage"_s), nullptr);
}

// The texts the app carries open in the app, over the consent page, with the web address as a
// link; without a carried text the row still hands the web page to the browser.
TEST_F(PrivacyGateTest, TheLinkRowsOpenTheCarriedTextsInAPageOfTheirOwn)
{
    // Removes its folder when the test ends, so the file stays readable for every step below.
    QTemporaryDir texts;
    const QString agreementFile = texts.filePath(u"agreement.md"_s);
    QFile file(agreementFile);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("# 用户协议\n\n请只为个人阅读使用。\n");
    // Closing flushes the text to disk before the gate can read it.
    file.close();
    config().agreementTextFile = agreementFile;
    // Only the agreement has a carried text, so one run covers both the page in the app and the
    // way to the browser.
    config().privacyTextFile.clear();
    // Collects over the whole test: 0 after the carried text opens, 1 after its link, 2 after the
    // privacy row.
    UrlRecorder urls({u"https"_s});
    PrivacyConsentGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return gate->showing() == PrivacyConsentGate::Showing::ConsentPage; }));

    QTest::mouseClick(find<QWidget>(u"privacyConsentAgreement"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] {
        const auto* page = find<LegalTextPage>(u"legalAgreementPage"_s);
        return page != nullptr && page->isVisible();
    }));
    auto* page = find<LegalTextPage>(u"legalAgreementPage"_s);
    EXPECT_TRUE(page->text().contains(u"请只为个人阅读使用。"_s));
    EXPECT_TRUE(page->body()->text().contains(u"请只为个人阅读使用。"_s));
    ASSERT_NE(page->link(), nullptr);
    EXPECT_TRUE(page->link()->text().contains(config().agreementUrl())) << page->link()->text().toStdString();
    EXPECT_TRUE(urls.opened.isEmpty()) << "no browser for a carried text";
    snapshot(u"privacy-agreement-page"_s);

    // The address under the text goes to the browser.
    Q_EMIT page->link()->linkActivated(config().agreementUrl());
    ASSERT_EQ(urls.opened.size(), 1);
    EXPECT_EQ(urls.opened[0], QUrl(config().agreementUrl()));

    // Going back must remove only the text page; the consent page beneath is still there and still
    // undecided.
    page->findChild<AuthBackButton*>()->click();
    ASSERT_TRUE(waitFor([&] { return find<LegalTextPage>(u"legalAgreementPage"_s) == nullptr; }));
    EXPECT_TRUE(find<QWidget>(u"privacyConsentPage"_s)->isVisible());
    EXPECT_EQ(gate->showing(), PrivacyConsentGate::Showing::ConsentPage);

    QTest::mouseClick(find<QWidget>(u"privacyConsentPrivacy"_s), Qt::LeftButton);
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_EQ(urls.opened[1], QUrl(config().privacyUrl()));
    EXPECT_EQ(find<LegalTextPage>(u"legalPrivacyPage"_s), nullptr);
}

TEST_F(PrivacyGateTest, ANewPrivacyVersionAsksAgain)
{
    // Storing must succeed, or the consent page would appear simply because no consent exists and
    // the test would pass for the wrong reason. With version 2 configured, the flag for version 1
    // no longer counts.
    ASSERT_NO_THROW(runTask(storage_.setFlag(u"tovani_account_privacy_agreed_1011_v1"_s)));
    config().privacyVersion = 2;
    PrivacyConsentGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return gate->showing() == PrivacyConsentGate::Showing::ConsentPage; }));
    EXPECT_EQ(childrenMade_, 0);
}

TEST_F(PrivacyGateTest, DecliningAsksFirstAndOnlyQuitEndsTheProgram)
{
    PrivacyConsentGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return gate->showing() == PrivacyConsentGate::Showing::ConsentPage; }));

    QTest::mouseClick(find(u"privacyConsentDecline"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return button(u"再想想"_s) != nullptr; }));
    snapshot(u"privacy-decline"_s);
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(5, 5));
    // Lets queued events run first, so a close set off by the click would have shown before the
    // sheet is checked.
    ASSERT_TRUE(waitForPostedEvents());
    ASSERT_NE(sheet(), nullptr) << "a click beside the dialog keeps it";
    QTest::mouseClick(button(u"再想想"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_EQ(gate->showing(), PrivacyConsentGate::Showing::ConsentPage);
    EXPECT_EQ(quits_, 0);

    // The second round takes the other button. Declining alone left quits_ at 0; confirming raises
    // it to 1, and still no child is built and no consent stored.
    QTest::mouseClick(find(u"privacyConsentDecline"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return button(u"退出"_s) != nullptr; }));
    QTest::mouseClick(button(u"退出"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return quits_ == 1; }));
    EXPECT_EQ(childrenMade_, 0);
    EXPECT_FALSE(consented(1));
}

TEST_F(PrivacyGateTest, TheConsentPageTakesTheWindowsNightColours)
{
    // Set before the gate exists, so the page is built under the night colours.
    useNightColours();
    PrivacyConsentGate* gate = startGate();
    ASSERT_TRUE(waitFor([&] { return gate->showing() == PrivacyConsentGate::Showing::ConsentPage; }));
    snapshot(u"privacy-consent-night"_s);
    const QImage page = gate->grab().toImage();
    EXPECT_EQ(page.pixelColor(5, 5), QColor(0x16, 0x17, 0x1B));
    const QImage row = find<QWidget>(u"privacyConsentAgreement"_s)->grab().toImage();
    // Lightness runs from 0 to 255, so under 96 means clearly dark whatever the exact shade.
    EXPECT_LT(row.pixelColor(row.width() / 2, row.height() / 2).lightness(), 96) << "a dark link row";
    const QImage name = find<QWidget>(u"privacyConsentName"_s)->grab().toImage();
    // Where the strokes fall depends on the font, and a single sample could hit the background.
    // The brightest pixel of the whole label shows whether the letters are light.
    int brightest = 0;
    for (int y = 0; y < name.height(); ++y)
        for (int x = 0; x < name.width(); ++x)
            brightest = std::max(brightest, name.pixelColor(x, y).lightness());
    EXPECT_GT(brightest, 180) << "light letters on the night page";
}

} // namespace
