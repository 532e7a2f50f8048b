// The account page and the account details against the fake account server, with the library
// launched as the app launches it and the pages on a page stack.

#include "account/src/async/detached_task.h"
#include "account/src/ui/avatar/avatar_crop_page.h"
#include "account/src/ui/avatar/avatar_preview.h"
#include "account/src/ui/avatar/tovani_avatar.h"
#include "account/src/ui/screens/account_info_rows.h"
#include "account/src/ui/screens/account_info_screen.h"
#include "account/src/ui/screens/account_screen.h"
#include "account/src/ui/screens/account_widgets.h"
#include "account/src/ui/screens/nickname_sheet.h"
#include "tests/account/ui/auth_screens_fixture.h"

#include <QClipboard>
#include <QDir>
#include <QGuiApplication>
#include <QPainter>
#include <QTimeZone>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Drives the account page and the details page with taps and typed text, then checks what they
// show, which requests reached the fake server and what the session and avatar stores hold. Each
// fixture test starts from a launched library with one registered user and nobody signed in. A
// test usually signs in, pushes the account page and opens the details through it, so both pages
// read the same session and a change made on one must show on the other. Work finishes
// asynchronously, so a wait has to come before a check of its outcome.
const char kAccountEmail[] = "reader@lumora.test";
const char kAccountPassword[] = "secret-42";

// GoogleTest builds a new fixture for each test, so the request counts, the nickname and the
// stored picture of one test do not reach the next.
class AccountScreensTest : public AuthScreensFixture {
protected:
    AccountScreensTest()
    {
        // The tests rely on this nickname: its first character is the expected avatar letter, and
        // its two characters give the 2/20 of the nickname counter.
        server_.addUser(kAccountEmail, kAccountPassword, "读者");
        launchAccount();
    }

    // The requests that read the session (the app configuration asked with the session's
    // address, without the configuration's own version field).
    int sessionReads() const
    {
        int reads = 0;
        // Two kinds of request share this path, so its total would count too much: of three
        // requests, one of them with requestVersion, this counts 0 + 1 + 1 = 2.
        for (const FakeAccountRequest& request : server_.requestsTo("/app/config"))
            reads += request.hasField(u"requestVersion"_s) ? 0 : 1;
        return reads;
    }

    // Signs in through the session store without a screen. A failed ASSERT leaves only this
    // helper, and the calling test goes on.
    void signIn()
    {
        runTask(sessions().login(QString::fromLatin1(kAccountEmail), QString::fromLatin1(kAccountPassword)));
        ASSERT_TRUE(sessions().session());
    }

    // Returns once the posted events are handled, which may be before the page's session read
    // reaches the server. A test that counts reads has to wait for the number it expects.
    AccountScreen* openAccount(AccountScreenOptions options = {.avatarEditable = true})
    {
        auto* screen = new AccountScreen(account(), std::move(options));
        stack_->pushPage(screen);
        waitForPostedEvents();
        return screen;
    }

    AccountInfoScreen* openDetails(AccountScreen* screen)
    {
        // EXPECT is used here because ASSERT returns without a value and so cannot stand in a
        // function that returns a pointer.
        EXPECT_NE(screen->headerCard(), nullptr);
        // Going through the page's own button lets the details work with the options given to the
        // account page, such as its picture picker.
        press(screen->detailsButton());
        EXPECT_TRUE(waitFor([&] { return shown<AccountInfoScreen>() != nullptr; }));
        return shown<AccountInfoScreen>();
    }

    // The avatar store of the launched library.
    AvatarStore& avatars() { return account().read(avatarStoreProvider); }

    // An image file the picker answers with.
    QString pictureFile(const QColor& color)
    {
        // The picture is wider than high, so the square avatar saved later can only come from the
        // crop.
        QImage image(900, 600, QImage::Format_RGB32);
        image.fill(color);
        // The name comes from the colour without its leading #: QColor(0x20, 0x80, 0xC0) gives
        // 2080c0.png.
        const QString path = QDir(home_.makeFolder(u"pictures"_s)).filePath(color.name().mid(1) + u".png"_s);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The path is taken by value because a coroutine keeps its parameters in its own frame. A task
    // already made keeps its answer when the test changes its variable afterwards.
    static QCoro::Task<std::optional<QString>> answerPath(std::optional<QString> path) { co_return path; }
};

TEST(AccountNamesTest, DisplayNameAndInitial)
{
    struct Case {
        QString nickname, email, name, initial;
    };
    // The nickname goes before the address, and the letter is put in upper case, so bob gives B.
    // With neither of them the name stays empty, but the letter falls back to T.
    const std::vector<Case> cases{{u"读者"_s, u"r@l.test"_s, u"读者"_s, u"读"_s},
                                  {u"bob"_s, u"r@l.test"_s, u"bob"_s, u"B"_s},
                                  {QString(), u"reader@l.test"_s, u"reader@l.test"_s, u"R"_s},
                                  {QString(), QString(), QString(), u"T"_s}};
    for (const Case& item : cases) {
        AccountSession session;
        session.nickname = item.nickname;
        session.email = item.email;
        EXPECT_EQ(accountDisplayName(session), item.name);
        EXPECT_EQ(accountInitial(session), item.initial) << item.email.toStdString();
    }
}

TEST(AccountNamesTest, DetailRows)
{
    AccountSession session;
    session.userid = u"u-7"_s;
    session.deviceId = u"dev-1"_s;
    // The time is built in the local zone, so the expected day does not depend on where the test
    // runs.
    session.createdAt = QDateTime(QDate(2024, 3, 7), QTime(9, 30)).toMSecsSinceEpoch();
    // The last value of a row says whether it can be copied: true for the two identifiers when
    // they are present, false for the date and for a row that shows only a dash.
    const QList<AccountDetailRow> full{{u"用户 ID"_s, u"u-7"_s, true},
                                       {u"注册时间"_s, u"2024-03-07"_s, false},
                                       {u"设备 ID"_s, u"dev-1"_s, true}};
    EXPECT_EQ(accountDetailRows(session), full);
    session.userid.clear();
    session.deviceId.clear();
    // Zero and negative times both count as unknown and give a dash, not a date around 1970.
    for (const qint64 created : {qint64(0), qint64(-1)}) {
        session.createdAt = created;
        const QList<AccountDetailRow> empty{
            {u"用户 ID"_s, u"-"_s, false}, {u"注册时间"_s, u"-"_s, false}, {u"设备 ID"_s, u"-"_s, false}};
        EXPECT_EQ(accountDetailRows(session), empty);
    }
}

TEST_F(AccountScreensTest, SignedOutAsksNothingAndSigningInShowsTheAccount)
{
    AccountScreen* screen = openAccount();
    // Handling events once more gives an unwanted request time to show up before the count is
    // compared with zero.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(sessionReads(), 0) << "no session, no question";
    EXPECT_TRUE(screen->cardTexts().contains(u"未登录"_s));
    ASSERT_NE(screen->loginButton(), nullptr);
    EXPECT_EQ(screen->loginButton()->text(), u"登录"_s);
    EXPECT_EQ(screen->avatar(), nullptr);
    shoot(u"account-signed-out-warm"_s);
    setPaper(true);
    shoot(u"account-signed-out-night"_s);
    setPaper(false);

    press(screen->loginButton());
    ASSERT_TRUE(waitFor([&] { return shown<LoginScreen>() != nullptr; }));
    LoginScreen* login = shown<LoginScreen>();
    type(login->emailField(), QString::fromLatin1(kAccountEmail));
    press(login->agreementRow()->checkBox());
    press(login->submitButton());
    // The first submit carries only the address. The password may be typed only after the screen
    // has turned to Login mode and is no longer busy.
    ASSERT_TRUE(waitFor([&] { return login->mode() == AuthMode::Login && !login->isBusy(); }));
    type(login->passwordField(), QString::fromLatin1(kAccountPassword));
    press(login->submitButton());
    // Comparing pointers proves that the sign-in returned to the page already open, which must
    // then follow the new session by itself.
    ASSERT_TRUE(waitFor([&] { return shown<AccountScreen>() == screen; }, 5s, "the sign-in to close"));

    ASSERT_TRUE(waitFor([&] { return sessionReads() == 1; })) << "the new session is read once";
    ASSERT_NE(screen->avatar(), nullptr);
    EXPECT_EQ(screen->avatar()->initial(), u"读"_s);
    EXPECT_EQ(screen->cardTexts(), (QStringList{u"读者"_s, QString::fromLatin1(kAccountEmail)}));
    EXPECT_EQ(screen->loginButton(), nullptr);
    // The wait above ends at the first read, so a second one could still follow. The count is
    // checked again after more events.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(sessionReads(), 1);
    shoot(u"account-signed-in-warm"_s);
    setPaper(true);
    shoot(u"account-signed-in-night"_s);
    setPaper(false);
}

TEST_F(AccountScreensTest, AStoredSessionIsReadOncePerOpeningAndRefreshRunsOnceAtATime)
{
    signIn();
    AccountScreen* first = openAccount();
    ASSERT_TRUE(waitFor([&] { return sessionReads() == 1; }));
    stack_->removePage(first);
    AccountScreen* screen = openAccount();
    ASSERT_TRUE(waitFor([&] { return sessionReads() == 2; })) << "closing and opening reads it once more";
    // The read started by opening must end first, or the tap below would fall into it and start no
    // refresh of its own.
    ASSERT_TRUE(waitFor([&] { return !screen->isRefreshing(); }));

    // The server answers slowly, so the second tap falls into the first refresh.
    FakeAccountReply slow = FakeAccountReply::envelope(600, "success", nlohmann::ordered_json::object());
    slow.delay = 300ms;
    server_.scriptOnce("POST", "/app/config", slow);
    const int before = sessionReads();
    press(screen->refreshButton());
    EXPECT_TRUE(screen->isRefreshing());
    EXPECT_FALSE(screen->refreshButton()->isEnabled());
    press(screen->refreshButton());
    // The button is disabled by now, so a tap alone would not reach the page's own guard. Calling
    // the method directly checks that a second refresh is turned away there too.
    startDetached(screen->refreshFromButton(), u"test"_s);
    ASSERT_TRUE(waitFor([&] { return !screen->isRefreshing(); }));
    // A surplus read might arrive after the refresh has ended, so background work is drained
    // before counting: two reads before, three after.
    ASSERT_TRUE(waitForBackgroundWork());
    EXPECT_EQ(sessionReads(), before + 1);
    EXPECT_TRUE(screen->refreshButton()->isEnabled());
}

TEST_F(AccountScreensTest, ASessionWithoutNicknameShowsTheAddressTwice)
{
    server_.addUser("nameless@lumora.test", kAccountPassword);
    runTask(sessions().login(u"nameless@lumora.test"_s, QString::fromLatin1(kAccountPassword)));
    AccountScreen* screen = openAccount();
    ASSERT_NE(screen->avatar(), nullptr);
    EXPECT_EQ(screen->avatar()->initial(), u"N"_s);
    EXPECT_EQ(screen->cardTexts(), (QStringList{u"nameless@lumora.test"_s, u"nameless@lumora.test"_s}));

    AccountInfoScreen* details = openDetails(screen);
    ASSERT_NE(details->avatar(), nullptr);
    EXPECT_EQ(details->avatar()->initial(), u"N"_s);
    const QStringList texts = details->bodyTexts();
    // The address stands in for the missing nickname and also fills its own row, hence two exact
    // matches. T is the letter for a session with neither, so it must not appear.
    EXPECT_EQ(texts.count(u"nameless@lumora.test"_s), 2);
    EXPECT_FALSE(texts.contains(u"T"_s));
}

TEST_F(AccountScreensTest, AFailedSignInShowsTheFailureViewAndRetryBringsBackTheCard)
{
    AccountScreen* screen = openAccount();
    // The sign-in fails in the session store, not on a sign-in screen, and the open page must
    // still show it. Retry then finds no session and returns to the signed-out card.
    EXPECT_THROW(runTask(sessions().login(QString::fromLatin1(kAccountEmail), u"wrong"_s)), UserFacingError);
    ASSERT_NE(screen->retryButton(), nullptr);
    EXPECT_EQ(screen->retryButton()->text(), u"重试"_s);
    shoot(u"account-failure-warm"_s);
    press(screen->retryButton());
    ASSERT_TRUE(waitFor([&] { return screen->loginButton() != nullptr; }));
    EXPECT_TRUE(screen->cardTexts().contains(u"未登录"_s));
}

TEST_F(AccountScreensTest, TheDetailsShowTheIdentifiersAndCopyThem)
{
    signIn();
    AccountSession session = *sessions().session();
    // One edited session covers two cases: an empty identifier, shown as a dash, and a fixed
    // registration time, whose date can be compared exactly.
    session.userid.clear();
    session.createdAt = QDateTime(QDate(2024, 3, 7), QTime(8, 0)).toMSecsSinceEpoch();
    runTask(sessions().setSession(session));
    AccountScreen* screen = openAccount();
    AccountInfoScreen* details = openDetails(screen);

    auto* user = qobject_cast<AccountDetailRowButton*>(details->detailRow(u"用户 ID"_s));
    ASSERT_NE(user, nullptr);
    EXPECT_EQ(user->value(), u"-"_s);
    EXPECT_FALSE(user->isCopyable());
    // A known text is placed on the clipboard first, so that copying either a dash or an empty
    // string would be noticed.
    QGuiApplication::clipboard()->setText(u"before"_s);
    press(user);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), u"before"_s) << "an empty id copies nothing";
    EXPECT_TRUE(details->bodyTexts().contains(u"2024-03-07"_s));

    auto* device = qobject_cast<AccountDetailRowButton*>(details->detailRow(u"设备 ID"_s));
    ASSERT_NE(device, nullptr);
    ASSERT_TRUE(device->isCopyable());
    press(device);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), session.deviceId);
    EXPECT_EQ(barText(), u"已复制"_s);
    EXPECT_EQ(VaskMessageBar::current(&window_)->duration(), 1s);
    press(details->emailCopy());
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QString::fromLatin1(kAccountEmail));

    UrlRecorder urls({u"https"_s});
    press(details->agreementLink());
    press(details->privacyLink());
    // The size is asserted before indexing. The entries follow the order of the taps, and only the
    // end of each path is compared.
    ASSERT_EQ(urls.opened.size(), 2);
    EXPECT_TRUE(urls.opened[0].path().endsWith(u"/agreement.html"_s));
    EXPECT_TRUE(urls.opened[1].path().endsWith(u"/private.html"_s));

    press(details->passwordRow());
    ASSERT_TRUE(waitFor([&] { return shown<ForgotPasswordScreen>() != nullptr; }));
    EXPECT_EQ(shown<ForgotPasswordScreen>()->emailField()->text(), QString::fromLatin1(kAccountEmail));
    shown<ForgotPasswordScreen>()->page()->backButton()->click();
    ASSERT_TRUE(waitFor([&] { return shown<AccountInfoScreen>() == details; }));
    // The message bar from the copying above is taken away so that it does not appear in the
    // pictures.
    VaskMessageBar::hideCurrent(&window_);
    shoot(u"account-details-warm"_s);
    setPaper(true);
    shoot(u"account-details-night"_s);
    setPaper(false);
}

TEST_F(AccountScreensTest, TheNicknameSheetSavesTrimmedAndKeepsARefusedText)
{
    signIn();
    AccountScreen* screen = openAccount();
    AccountInfoScreen* details = openDetails(screen);
    press(details->nicknameRow());
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    auto* body = sheet()->findChild<NicknameSheetBody*>();
    ASSERT_NE(body, nullptr);
    EXPECT_EQ(body->input()->text(), u"读者"_s);
    EXPECT_EQ(body->counter()->text(), u"2/20"_s);

    body->input()->clear();
    QTest::keyClicks(body->input(), u"   "_s);
    EXPECT_FALSE(body->saveButton()->isEnabled()) << "blanks are no nickname";
    body->input()->clear();
    // The text runs from a to u, which is 21 letters. The field keeps a to t and the counter stops
    // at 20/20.
    QTest::keyClicks(body->input(), u"abcdefghijklmnopqrstu"_s);
    EXPECT_EQ(body->input()->text(), u"abcdefghijklmnopqrst"_s) << "the 21st character is not taken";
    EXPECT_EQ(body->counter()->text(), u"20/20"_s);

    // Two blanks before and one after tell the two rules apart: the field keeps them after a
    // refusal, while the server must receive the bare three characters.
    body->input()->setText(u"  新名字 "_s);
    shoot(u"account-nickname-warm"_s);
    setPaper(true);
    shoot(u"account-nickname-night"_s);
    setPaper(false);
    // The refusal is scripted for one request only, so the second save gets the server's normal
    // answer.
    server_.scriptOnce("PUT", "/account/updateNick", FakeAccountReply::envelope(500, "refused"));
    press(body->saveButton());
    ASSERT_TRUE(waitFor([&] { return barText() == u"修改失败，请重试"_s; }));
    ASSERT_NE(sheet(), nullptr) << "the sheet stays";
    EXPECT_EQ(body->input()->text(), u"  新名字 "_s);
    EXPECT_TRUE(body->saveButton()->isEnabled());

    press(body->saveButton());
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    EXPECT_EQ(barText(), u"昵称已更新"_s);
    EXPECT_EQ(server_.nicknameOf(kAccountEmail), "新名字");
    EXPECT_EQ(server_.requestsTo("/account/updateNick").back().field(u"nickname"_s), u"新名字"_s);
    EXPECT_TRUE(details->bodyTexts().contains(u"新名字"_s));
    EXPECT_EQ(details->avatar()->initial(), u"新"_s);
    EXPECT_EQ(screen->cardTexts().first(), u"新名字"_s) << "the page under it follows at once";
}

TEST_F(AccountScreensTest, PickingCroppingViewingAndRemovingTheAvatar)
{
    signIn();
    // No picker is given here, so the tap on the avatar can only end in a message.
    AccountScreen* bare = openAccount({.avatarEditable = true});
    AccountInfoScreen* withoutPicker = openDetails(bare);
    QTest::mouseClick(withoutPicker->avatarTarget(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return barText() == u"未配置选图组件"_s; }));
    stack_->removePage(withoutPicker);
    stack_->removePage(bare);

    std::optional<QString> answer = pictureFile(QColor(0x20, 0x80, 0xC0));
    int picks = 0;
    // The lambda holds both variables by reference: picks counts the calls, and resetting answer
    // later makes the same picker act as cancelled.
    AccountScreen* screen = openAccount({.avatarEditable = true, .pickAvatarImage = [&](QWidget*) {
                                             ++picks;
                                             return answerPath(answer);
                                         }});
    AccountInfoScreen* details = openDetails(screen);
    QTest::mouseClick(details->avatarTarget(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return shown<AvatarCropPage>() != nullptr; }));
    AvatarCropPage* crop = shown<AvatarCropPage>();
    // The page is shown before its picture is loaded, so confirming has to wait for the load.
    ASSERT_TRUE(waitFor([&] { return crop->isLoaded(); }));
    shoot(u"account-crop-warm"_s);
    press(crop->confirmButton());
    ASSERT_TRUE(waitFor([&] { return shown<AccountInfoScreen>() == details; }));
    ASSERT_TRUE(waitFor([&] { return !avatars().path().isEmpty(); }));
    EXPECT_EQ(QImage(avatars().path()).size(), QSize(512, 512));
    EXPECT_TRUE(
        waitFor([&] { return details->avatar()->showsPicture() && screen->avatar()->showsPicture(); }));

    // A stored picture: the tap opens the three rows.
    QTest::mouseClick(details->avatarTarget(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() != nullptr; }));
    // The count is still 1, so with a stored picture the tap opened the sheet and did not call the
    // picker again.
    EXPECT_EQ(picks, 1);
    shoot(u"account-avatar-actions-warm"_s);
    press(sheet()->findChild<AccountSheetRow*>());
    ASSERT_TRUE(waitFor([&] { return window_.findChild<AvatarPreview*>() != nullptr; }));
    AvatarPreview* preview = window_.findChild<AvatarPreview*>();
    ASSERT_TRUE(waitFor([&] { return preview->showsPicture(); }));
    shoot(u"account-avatar-preview-warm"_s);
    // The preview is deleted when it closes. A QPointer then turns null, whereas the plain pointer
    // could not be tested.
    QPointer<AvatarPreview> watched(preview);
    QTest::mouseClick(preview, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }));

    QTest::mouseClick(details->avatarTarget(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"删除头像"_s) != nullptr; }));
    // The path is kept before deleting, because the store's own path is empty afterwards and the
    // file could no longer be looked up.
    const QString stored = avatars().path();
    press(sheetButton(u"删除头像"_s));
    ASSERT_TRUE(waitFor([&] { return avatars().path().isEmpty(); }));
    EXPECT_FALSE(QFile::exists(stored));
    EXPECT_FALSE(details->avatar()->showsPicture());
    EXPECT_FALSE(screen->avatar()->showsPicture());

    // Cancelling the picker changes nothing.
    answer.reset();
    QTest::mouseClick(details->avatarTarget(), Qt::LeftButton);
    // With the picture gone, the tap goes straight to the picker again, which makes this the
    // second call.
    ASSERT_TRUE(waitFor([&] { return picks == 2; }));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(shown<AccountInfoScreen>(), details);
}

TEST_F(AccountScreensTest, AnUnreadableStoredPictureClosesThePreview)
{
    signIn();
    const QString broken = avatars().newOutputFile();
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("broken");
    file.close();
    // The store accepts the path although the file holds no image. The avatar therefore falls back
    // to the letter, yet the tap still offers the rows for a stored picture.
    avatars().save(broken);
    AccountScreen* screen = openAccount({.avatarEditable = true});
    AccountInfoScreen* details = openDetails(screen);
    ASSERT_TRUE(waitForBackgroundWork());
    EXPECT_FALSE(details->avatar()->showsPicture()) << "the letter shows";
    QTest::mouseClick(details->avatarTarget(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"查看头像"_s) != nullptr; }));
    press(sheetButton(u"查看头像"_s));
    ASSERT_TRUE(waitFor([&] { return window_.findChild<AvatarPreview*>() != nullptr; }));
    EXPECT_TRUE(waitFor([&] { return window_.findChild<AvatarPreview*>() == nullptr; }))
        << "it closes itself";
}

TEST_F(AccountScreensTest, SigningOutOfflineStillSignsOutLocally)
{
    signIn();
    AccountScreen* screen = openAccount();
    AccountInfoScreen* details = openDetails(screen);

    press(details->logoutButton());
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"取消"_s) != nullptr; }));
    shoot(u"account-signout-warm"_s);
    setPaper(true);
    shoot(u"account-signout-night"_s);
    setPaper(false);
    // Declining comes first, while the session still exists, to show that nothing is sent or
    // cleared before the user confirms.
    press(sheetButton(u"取消"_s));
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_TRUE(sessions().session()) << "declining changes nothing";
    EXPECT_TRUE(server_.requestsTo("/account/signout").empty());

    FakeAccountReply dropped;
    dropped.dropConnection = true;
    // The script stays in force, unlike scriptOnce, so a repeated request would be dropped too.
    // The count of one below shows that the sign-out is not retried.
    server_.script("POST", "/account/signout", dropped);
    QPointer<AccountInfoScreen> watched(details);
    press(details->logoutButton());
    ASSERT_TRUE(waitFor([&] { return sheetButton(u"退出"_s) != nullptr; }));
    press(sheetButton(u"退出"_s));
    ASSERT_TRUE(waitFor([&] { return watched.isNull(); }, 5s, "the details to close"));
    EXPECT_EQ(barText(), u"已退出登录"_s);
    EXPECT_FALSE(sessions().session());
    EXPECT_EQ(server_.requestsTo("/account/signout").size(), 1u);
    // The dispatcher's part may finish after the page has closed, so it is waited for and not
    // checked at once.
    EXPECT_TRUE(waitFor([&] { return calls_.contains(u"onLogout"_s); })) << "the dispatcher's sign-out ran";
    EXPECT_TRUE(screen->cardTexts().contains(u"未登录"_s));
}

} // namespace
