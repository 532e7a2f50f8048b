// Pictures of the phone library for a person to look at, in warm paper and night: taken only when
// LUMORA_SCREENSHOT_DIR names a folder.

#include "app/core/theme/app_theme.h"
#include "tests/app/features/shell/phone_fixture.h"
#include "tests/app/features/shell/screenshot_fixture.h"

#include <QAbstractButton>
#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

class PhoneScreenshots : public ScreenshotFixture<PhoneTest> {
protected:
    void settle() override { waitUntilQuiet(); }
    // Fills the library with one article for each look of a card: unread with an excerpt, half
    // read and starred, without a body, read, and long forgotten. The ages are written in minutes,
    // so 20 * 24 * 60 is twenty days, beyond the fourteen that the stale card asks for.
    void insertLibrary()
    {
        ArticleRow a = articleRow(u"a"_s, 5);
        a.title = u"为什么慢阅读正在回归：一份关于注意力的长篇调查"_s;
        a.excerpt =
            u"我们花了三个月，采访了四十位仍在坚持读长文的人，想弄清楚他们是怎样在信息洪流里留住注意力的。"_s;
        a.source = u"wechat"_s;
        ArticleRow b = articleRow(u"b"_s, 60);
        b.title = u"Designing calm software"_s;
        b.excerpt = u"Calm technology asks for the smallest amount of attention."_s;
        b.status = 1;
        b.readProgress = 0.35;
        // Rows store times as milliseconds since the epoch. Taking this one from the fixture's
        // clock keeps it two minutes old in that clock's terms.
        b.lastReadAt = clock_.now().addSecs(-120).toMSecsSinceEpoch();
        b.starred = 1;
        ArticleRow c = articleRow(u"c"_s, 24 * 60);
        c.title = u"一篇还没有抓到正文的链接"_s;
        // Without a content path the card shows its body as pending.
        c.contentPath = std::nullopt;
        c.excerpt.clear();
        c.source = u"link"_s;
        ArticleRow d = articleRow(u"d"_s, 3 * 24 * 60);
        d.title = u"读完的文章：城市里的树"_s;
        d.status = 2;
        ArticleRow old = articleRow(u"old"_s, 20 * 24 * 60);
        old.title = u"被遗忘的好文：如何写一封好信"_s;
        old.source = u"jike"_s;
        for (const ArticleRow& row : {a, b, c, d, old})
            insert(row);
    }
};

} // namespace

TEST_F(PhoneScreenshots, LibraryMultiSelectBannerAndStaleCard)
{
    // Inserted once, before the loop; both themes draw the same rows, each with a shell of its
    // own.
    insertLibrary();
    for (bool night : {false, true}) {
        themed(night);
        makeShell();
        shoot(u"phone_library"_s);

        // Each theme copies a different link, so the second round offers one that the first has
        // not already offered.
        QGuiApplication::clipboard()->setText(u"https://offer.example/"_s + (night ? u"night"_s : u"warm"_s));
        clock_.advance(std::chrono::minutes(2));
        runTask(inbox_.checkClipboard());
        SaveEvent saving;
        saving.url = u"https://saving.example/post"_s;
        bus_.push(saving);
        shoot(u"phone_banner_saving"_s);
        // Takes the clipboard offer away, so that the banner does not stand in the pictures that
        // follow.
        inbox_.clearClipboardUrl();

        state().setFilter(LibraryFilter::all);
        state().enterMultiSelect(u"a"_s);
        state().toggleSelection(u"b"_s);
        shoot(u"phone_multiselect"_s);
        state().exitMultiSelect();

        longPress(rowOf(u"b"_s));
        shoot(u"phone_action_sheet"_s);
        // The key goes to the widget with the focus, or to the window if there is none, and closes
        // the sheet before the shell is torn down.
        QTest::keyClick(QApplication::focusWidget() ? QApplication::focusWidget() : &window_, Qt::Key_Escape);
        waitUntilQuiet();
        shell_.reset();
    }
}

TEST_F(PhoneScreenshots, EmptyLibrary)
{
    // Nothing is inserted here, so the first picture shows the empty library and the second the
    // empty text of a filter.
    for (bool night : {false, true}) {
        themed(night);
        makeShell();
        shoot(u"phone_empty"_s);
        state().setFilter(LibraryFilter::starred);
        shoot(u"phone_filtered_empty"_s);
        shell_.reset();
    }
}
