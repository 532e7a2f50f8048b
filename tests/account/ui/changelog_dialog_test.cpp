// The changelog sheet, the copy of a release text, and the one opener of outside addresses.

#include "account/src/ui/browser/tovani_browser.h"
#include "account/src/ui/changelog_dialog.h"
#include "account/src/ui/vask_message_bar.h"
#include "tests/account/ui/gates_fixture.h"
#include "tests/support/url_recorder.h"

#include <QClipboard>
#include <QGuiApplication>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ChangelogDialogTest : public GatesFixture {
protected:
    ChangelogDialogTest() { show(new QLabel(u"书架"_s)); }

    ChangelogDialog* open(Changelog changelog)
    {
        startDetached(showChangelogSheet(window_.centralWidget(), std::move(changelog), config(),
                                         container_.read(configServiceProvider), clock_),
                      u"test"_s);
        EXPECT_TRUE(waitFor([&] { return find<ChangelogDialog>(u"changelogDialog"_s) != nullptr; }));
        return find<ChangelogDialog>(u"changelogDialog"_s);
    }

    static Changelog changelog(QList<ChangeSection> sections, QString date = u"2026-12-01"_s)
    {
        return Changelog{u"2.0.0"_s, std::move(date), std::move(sections)};
    }

    bool showsText(const QString& text) const
    {
        for (const VaskText* shown : window_.findChildren<VaskText*>()) {
            if (shown->text() == text)
                return true;
        }
        return false;
    }
};

TEST_F(ChangelogDialogTest, SectionsInTheirColoursAndTheFallbacks)
{
    ChangelogDialog* dialog = open(changelog(
        {{u"feature"_s, u"新功能"_s, {u"导出笔记"_s}}, {u"security"_s, u"安全"_s, {u"更新证书"_s}}}));
    snapshot(u"changelog-sections"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_NE(find<QWidget>(u"changelogDate"_s), nullptr);
    EXPECT_NE(find(u"changelogOpenFull"_s), nullptr) << "the app has a web changelog";
    const QList<QWidget*> marks = dialog->findChildren<QWidget*>(u"changelogSectionMark"_s);
    ASSERT_EQ(marks.size(), 2);
    const auto centreOf = [](QWidget* mark) {
        const QImage image = mark->grab().toImage();
        return image.pixelColor(image.rect().center());
    };
    EXPECT_EQ(centreOf(marks[0]), TovaniAccountTheme::changelogSectionColor(u"feature"_s, false));
    EXPECT_EQ(centreOf(marks[1]), TovaniAccountTheme::changelogSectionColor(u"other"_s, false)) << "grey";
    QTest::mouseClick(find(u"changelogDone"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return sheet() == nullptr; }));

    ASSERT_TRUE(waitFor([&] { return find<ChangelogDialog>(u"changelogDialog"_s) == nullptr; }));
    config().changelogUrlTemplate.clear();
    ChangelogDialog* plain = open(changelog({}, QString()));
    ASSERT_NE(plain, nullptr);
    EXPECT_TRUE(showsText(u"本次更新包含稳定性与体验优化。"_s));
    EXPECT_EQ(plain->findChild<QWidget*>(u"changelogDate"_s), nullptr);
    EXPECT_EQ(plain->findChild<QWidget*>(u"changelogOpenFull"_s), nullptr);
    EXPECT_NE(plain->findChild<QWidget*>(u"changelogDone"_s), nullptr);
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_TRUE(waitFor([&] { return sheet() == nullptr; })) << "opened on request, Escape closes it";
}

TEST_F(ChangelogDialogTest, TheCopyCarriesTheDownloadAddressWhenTheServerGivesOne)
{
    server_.setConfigData(
        {{"version", {{"name", "2.0.0"}, {"code", 120}, {"apkUrl", "https://dl.lumora.test/a.deb"}}}});
    ChangelogDialog* dialog = open(changelog({{u"fix"_s, u"修复"_s, {u"修复闪退"_s}}}));
    ASSERT_NO_THROW(runTask(dialog->copyReleaseText()));
    const QString copied = QGuiApplication::clipboard()->text();
    EXPECT_TRUE(copied.startsWith(u"【Lumora v2.0.0 更新日志】2026-12-01"_s)) << copied.toStdString();
    EXPECT_TRUE(copied.endsWith(u"下载地址：https://dl.lumora.test/a.deb"_s)) << copied.toStdString();
    EXPECT_EQ(dialog->notice(), u"已复制更新日志与下载链接，可直接粘贴进群"_s);
    snapshot(u"changelog-copied"_s);
}

TEST_F(ChangelogDialogTest, AnUnreachableServerStillCopiesWithinFiveSecondsAndSaysSo)
{
    FakeAccountReply slow = FakeAccountReply::envelope(600, "ok", nlohmann::ordered_json::object());
    slow.delay = 8s;
    server_.script("POST", "/app/config", slow);
    ChangelogDialog* dialog = open(changelog({}));
    QElapsedTimer waited;
    waited.start();
    ASSERT_NO_THROW(runTask(dialog->copyReleaseText(), 7s));
    EXPECT_LT(waited.elapsed(), 6500);
    EXPECT_FALSE(QGuiApplication::clipboard()->text().contains(u"下载地址："_s));
    EXPECT_TRUE(QGuiApplication::clipboard()->text().contains(u"- 本次更新包含稳定性与体验优化"_s));
    EXPECT_EQ(dialog->notice(), u"已复制更新日志（下载链接未获取）"_s);
    // A second copy keeps the notice two seconds from then.
    server_.clearScripts();
    clock_.advance(1200ms);
    ASSERT_FALSE(dialog->notice().isEmpty());
    ASSERT_NO_THROW(runTask(dialog->copyReleaseText()));
    clock_.advance(1200ms);
    EXPECT_FALSE(dialog->notice().isEmpty());
    clock_.advance(800ms);
    EXPECT_TRUE(dialog->notice().isEmpty());
}

using TovaniBrowserTest = GatesFixture;

TEST_F(TovaniBrowserTest, HandsOnlyWebAddressesAndTheContactMailToTheSystem)
{
    UrlRecorder recorder({u"https"_s, u"http"_s, u"mailto"_s, u"file"_s, u"javascript"_s, u"smb"_s});
    TovaniBrowser::open(nullptr, u"   "_s);
    EXPECT_TRUE(logged(u"TovaniBrowser"_s).isEmpty()) << "a blank address is not even logged";

    TovaniBrowser::open(nullptr, u" https://x/a?token=1 "_s);
    TovaniBrowser::open(nullptr, u"http://reader:secret@lumora.app/agreement.html#top"_s);
    TovaniBrowser::open(nullptr, u"mailto:hello@tovani.app?subject=反馈"_s);
    for (const QString& refused :
         {u"mailto:someone@else.test"_s, u"mailto:hello@tovani.app?cc=someone@else.test"_s,
          u"javascript:alert(1)"_s, u"file:///etc/passwd"_s, u"smb://share/x"_s, u"no address at all"_s})
        TovaniBrowser::open(nullptr, refused);
    EXPECT_EQ(recorder.opened, (QList<QUrl>{QUrl(u"https://x/a?token=1"_s),
                                            QUrl(u"http://reader:secret@lumora.app/agreement.html#top"_s),
                                            QUrl(u"mailto:hello@tovani.app?subject=反馈"_s)}));
    const QStringList lines = logged(u"TovaniBrowser"_s);
    EXPECT_EQ(
        lines.filter(u"open external: "_s),
        (QStringList{u"open external: url=https://x/a, isExternal=false, desktop=true"_s,
                     u"open external: url=http://lumora.app/agreement.html, isExternal=false, desktop=true"_s,
                     u"open external: url=mailto:hello@tovani.app, isExternal=false, desktop=true"_s}));
    EXPECT_EQ(lines.filter(u"open external refused: "_s).size(), 6);
    EXPECT_EQ(lines.filter(u"refused: url=mailto:hello@tovani.app"_s).size(), 1)
        << "logged without its query";
    for (const QString& line : lines) {
        EXPECT_FALSE(line.contains(u"token"_s) || line.contains(u"secret"_s) || line.contains(u"cc="_s))
            << line.toStdString();
    }
}

TEST_F(TovaniBrowserTest, ALauncherThatFailsLeavesARecordAndNothingElse)
{
    // No handler and no desktop to hand the address to (the offscreen platform opens nothing).
    if (QGuiApplication::platformName() != u"offscreen"_s)
        GTEST_SKIP() << "only the offscreen platform is sure to fail";
    EXPECT_NO_THROW(TovaniBrowser::open(nullptr, u"https://lumora.app/broken?sid=1"_s));
    EXPECT_TRUE(
        logged(u"TovaniBrowser"_s).contains(u"open external not handled: url=https://lumora.app/broken"_s));
}

TEST_F(ChangelogDialogTest, OneMessageBarAtATime)
{
    VaskMessageBar::show(window_.centralWidget(), u"第一条"_s);
    VaskMessageBar* second = VaskMessageBar::show(window_.centralWidget(), u"第二条"_s, 300ms);
    ASSERT_EQ(VaskMessageBar::current(&window_), second);
    EXPECT_EQ(second->text(), u"第二条"_s);
    EXPECT_GT(second->y(), window_.height() / 2) << "at the bottom of the window";
    EXPECT_TRUE(waitFor([&] { return VaskMessageBar::current(&window_) == nullptr; }, 3s, "the bar to go"));
}

} // namespace
