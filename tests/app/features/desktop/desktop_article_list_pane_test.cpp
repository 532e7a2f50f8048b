/*
 * Drives the article list pane in a window and checks its rows, heading, notes, menu, drawn
 * colours, scroll offsets and signals. The fixture plays the workspace: a test fills input_,
 * apply() hands it to the pane and lays the rows out at once, and a plain selection the pane asks
 * for comes back to it as a new input. So input_.selectedId also tells which article was last
 * asked for. Scrolling to a selection is queued and may be animated, so those tests wait for it
 * before they read an offset. Settings live in a temporary home and the time comes from a fake
 * clock.
 */
#include "account/src/utils/preferences.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/article_list/desktop_article_list_delegate.h"
#include "app/features/desktop/article_list/desktop_article_list_heading.h"
#include "app/features/desktop/article_list/desktop_article_list_model.h"
#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/article_list/desktop_article_list_search_field.h"
#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/features/desktop/article_list/desktop_article_list_view.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAction>
#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QInputMethodEvent>
#include <QMenu>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Everything follows from the number. Article 3 is "a3", saved three minutes before 9:00, at 8:57,
// so a higher number means an older article and rising numbers run from newest to oldest.
Article makeArticle(int number, ArticleStatus status = ArticleStatus::Unread)
{
    Article a;
    a.id = u"a%1"_s.arg(number);
    a.title = u"第 %1 篇文章"_s.arg(number);
    a.url = u"https://example.com/%1"_s.arg(number);
    a.contentPath = u"/data/articles/a%1/content.md"_s.arg(number);
    a.status = status;
    a.savedAt = QDateTime(QDate(2026, 1, 10), QTime(9, 0)).addSecs(-number * 60);
    return a;
}

// The article at position i has the id "a" plus i; the tests rely on this when they go from an id
// to a row.
QList<Article> makeArticles(int count)
{
    QList<Article> articles;
    for (int i = 0; i < count; ++i)
        articles.append(makeArticle(i));
    return articles;
}

DesktopArticleListPaneInput titled(const QString& title)
{
    DesktopArticleListPaneInput input;
    input.title = title;
    return input;
}

// A window that takes focus, with the pane inside, standing in for the workspace: it answers the
// pane's selection and query the way the workspace does, with a new input.
class DesktopArticleListPaneTest : public testing::Test {
protected:
    DesktopArticleListPaneTest()
    {
        // Gives the focus somewhere to go: the Escape test expects it on the host once the search
        // field lets go of it.
        host_.setFocusPolicy(Qt::StrongFocus);
        auto* layout = new QVBoxLayout(&host_);
        layout->setContentsMargins(0, 0, 0, 0);
        pane_ = new DesktopArticleListPane(clock_, theme_, &host_);
        layout->addWidget(pane_);
        host_.resize(336, 700);
        // The workspace's answer to a selection. It runs inside the pane's signal, so the pane has
        // to bear a new input while it is still reporting. Unlike apply(), it does not lay the
        // rows out.
        QObject::connect(pane_, &DesktopArticleListPane::selectRequested, pane_,
                         [this](const Article& article) {
                             input_.selectedId = article.id;
                             pane_->setInput(input_);
                         });
        // The parts are found as children of the pane, which is owned by host_; none of these
        // pointers owns anything.
        view_ = pane_->findChild<DesktopArticleListView*>();
        model_ = pane_->findChild<DesktopArticleListModel*>();
        search_ = pane_->findChild<DesktopArticleListSearchField*>();
        heading_ = pane_->findChild<DesktopArticleListHeading*>();
    }

    // Needed by tests that draw, click or use the focus. A widget takes the keyboard focus only in
    // an active window, hence the activation.
    void show()
    {
        host_.show();
        host_.activateWindow();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&host_));
    }

    // Every change to input_ has to go through here to reach the pane. The layout is forced, so
    // row rectangles are right on return, even in a test that never shows the window.
    void apply()
    {
        pane_->setInput(input_);
        view_->layoutNow();
    }

    // In viewport coordinates, so the result moves with the scroll: a row whose top is 0 touches
    // the upper edge. An article has to be listed to have a useful rectangle.
    QRect rowRect(const QString& id) const
    {
        return view_->visualRect(model_->index(model_->rowOfArticle(id)));
    }
    int offset() const { return view_->verticalScrollBar()->value(); }

    // Delivers the reveal that a new selection queues and lets the scroll (and the selection's fade)
    // end; the pending rows' spinner turns for ever and does not count.
    static void waitForReveal(const DesktopArticleListPane& pane)
    {
        // The queued reveal has to be delivered first. Before that no animation is running yet,
        // and the wait below would end at once.
        ASSERT_TRUE(waitForPostedEvents());
        ASSERT_TRUE(waitFor(
            [&pane] {
                const QList<QVariantAnimation*> running = pane.findChildren<QVariantAnimation*>();
                return std::none_of(running.cbegin(), running.cend(), [](const QVariantAnimation* animation) {
                    // A loop count of -1 means an animation without end. Waiting for one would
                    // always run into the time limit.
                    return animation->loopCount() != -1 && animation->state() == QAbstractAnimation::Running;
                });
            },
            std::chrono::seconds(10), "the list's animations to end"));
    }
    int viewportHeight() const { return view_->viewport()->height(); }

    // Sent straight to the search field, whether or not it has the focus, and with no text, so it
    // types nothing. The autoRepeat flag stands for a key that is held down.
    void press(int key, Qt::KeyboardModifiers modifiers = Qt::NoModifier, bool autoRepeat = false)
    {
        QKeyEvent event(QEvent::KeyPress, key, modifiers, QString(), autoRepeat);
        QApplication::sendEvent(search_, &event);
    }

    // Asks for the menu at the middle of the article's row, which therefore has to be inside the
    // viewport. The call returns while the menu is open; the result is null if none was made.
    QMenu* openMenu(const QString& id)
    {
        const QPoint at = rowRect(id).center();
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, view_->viewport()->mapToGlobal(at));
        QApplication::sendEvent(view_->viewport(), &event);
        return pane_->findChild<QMenu*>(u"desktopArticleMenu"_s);
    }

    // The order of these members matters: the preferences live in this home, the theme reads the
    // preferences, and host_ comes after all of them, so the pane is destroyed while its clock and
    // theme still exist.
    TempHome home_;
    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
    PaperThemeController theme_{preferences_};
    // The same moment at which article 0 was saved.
    FakeClock clock_{QDateTime(QDate(2026, 1, 10), QTime(9, 0))};
    QWidget host_;
    DesktopArticleListPane* pane_ = nullptr;
    DesktopArticleListView* view_ = nullptr;
    DesktopArticleListModel* model_ = nullptr;
    DesktopArticleListSearchField* search_ = nullptr;
    DesktopArticleListHeading* heading_ = nullptr;
    DesktopArticleListPaneInput input_ = titled(u"全部文章"_s);
};

TEST_F(DesktopArticleListPaneTest, HeadingCountsTheListedArticlesAndShowsTheTrimmedDescription)
{
    input_.title = u"周末精读"_s;
    input_.description = u"  慢慢读的长文  "_s;
    input_.articles = makeArticles(3);
    // Two saves in flight add rows but no articles: the list has 3 + 2 = 5 rows while the heading
    // says 3.
    input_.pendingUrls = {u"https://a.example/1"_s, u"https://a.example/2"_s};
    apply();
    EXPECT_EQ(heading_->title(), u"周末精读"_s);
    EXPECT_EQ(heading_->countText(), u"3 篇"_s);
    EXPECT_EQ(heading_->description(), u"慢慢读的长文"_s);
    EXPECT_EQ(model_->rowCount(), 5);

    // Blanks alone trim to nothing, so they count as no description.
    input_.description = u"   "_s;
    apply();
    EXPECT_TRUE(heading_->description().isEmpty());
}

// The divider under the heading stays between the search field and the list whatever height a
// collection's description gives the heading.
TEST_F(DesktopArticleListPaneTest, TheDividerStaysBelowTheSearchFieldAsTheDescriptionChanges)
{
    show();
    const QWidget* divider = pane_->findChild<QWidget*>(u"desktopListDivider"_s);
    ASSERT_NE(divider, nullptr);
    const QString longer = u"一个很长的合集说明，"_s.repeated(12);
    // The heading has to grow, shrink and return to where it began, so no description stands at
    // both ends.
    for (const QString& description : {QString(), longer, u"短说明"_s, QString()}) {
        SCOPED_TRACE(description.toStdString());
        input_.description = description;
        apply();
        ASSERT_TRUE(waitFor([&] {
            // bottom() is the last pixel inside a rectangle, so the first one below the field is
            // bottom() + 1. The divider may start there and has to end above the list.
            return divider->geometry().top() >= search_->geometry().bottom() + 1 &&
                   divider->geometry().bottom() < view_->geometry().top();
        }));
        ASSERT_TRUE(waitForPostedEvents());
        const QImage shown = pane_->grab().toImage();
        // The geometry alone does not prove what is painted, so the picture is checked too: border
        // colour on the divider, another colour at the height of the field.
        EXPECT_EQ(shown.pixelColor(pane_->width() / 2, divider->geometry().top()),
                  paperThemeData(theme_.current()).border);
        EXPECT_NE(shown.pixelColor(pane_->width() - 4, search_->geometry().center().y()),
                  paperThemeData(theme_.current()).border)
            << "no line through the search field";
    }
}

TEST_F(DesktopArticleListPaneTest, SidebarButtonShowsOnlyWhileCollapsedAndAsksToShowTheSidebar)
{
    show();
    QToolButton* button = heading_->sidebarButton();
    apply();
    EXPECT_FALSE(button->isVisible());

    input_.sidebarCollapsed = true;
    apply();
    ASSERT_TRUE(button->isVisible());
    EXPECT_EQ(button->toolTip(), u"展开导航栏"_s);
    QSignalSpy toggled(pane_, &DesktopArticleListPane::toggleSidebarRequested);
    QTest::mouseClick(button, Qt::LeftButton);
    // The pane only asks. Whether the sidebar comes back is up to whoever sends the next input.
    EXPECT_EQ(toggled.count(), 1);
}

TEST_F(DesktopArticleListPaneTest, EmptyListSaysWhetherTheSearchFoundNothingAndPendingRowsReplaceTheNote)
{
    apply();
    EXPECT_EQ(model_->rowCount(), 0);
    EXPECT_EQ(view_->emptyNote(), u"这里还没有文章"_s);

    // The trimmed text decides between the notes: "  量子  " is a search that found nothing, while
    // three blanks are no search at all.
    pane_->setSearchText(u"  量子  "_s);
    EXPECT_EQ(view_->emptyNote(), u"没有匹配的文章"_s);
    pane_->setSearchText(u"   "_s);
    EXPECT_EQ(view_->emptyNote(), u"这里还没有文章"_s);

    // A pending row makes the list non-empty although there is still no article.
    input_.pendingUrls = {u"https://a.example/new"_s};
    apply();
    EXPECT_EQ(model_->rowCount(), 1);
}

TEST_F(DesktopArticleListPaneTest, ASaveInFlightShowsAPendingRowAndThenTheArticle)
{
    show();
    const QString url = u"https://a.example/new"_s;
    input_.articles = makeArticles(2);
    input_.pendingUrls = {url};
    apply();
    ASSERT_EQ(model_->rowCount(), 3);
    // Pending rows stand before the articles. Until the article exists, its address is the only
    // text there is to show.
    const QModelIndex pending = model_->index(0);
    EXPECT_TRUE(pending.data(DesktopArticleListModel::PendingRole).toBool());
    EXPECT_EQ(pending.data().toString(), url);
    EXPECT_EQ(heading_->countText(), u"2 篇"_s);

    // The pending row reacts to nothing.
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, view_->visualRect(pending).center());
    EXPECT_EQ(selected.count(), 0);

    Article saved = makeArticle(9);
    saved.url = url;
    // The address leaves and the article arrives in the same input, so the rows stay at three: 1 +
    // 2 before, 0 + 3 after. The count in the heading goes from 2 to 3.
    input_.pendingUrls.clear();
    input_.articles.prepend(saved);
    apply();
    ASSERT_EQ(model_->rowCount(), 3);
    EXPECT_FALSE(model_->index(0).data(DesktopArticleListModel::PendingRole).toBool());
    EXPECT_EQ(model_->index(0).data(DesktopArticleListModel::ArticleIdRole).toString(), saved.id);
    EXPECT_EQ(heading_->countText(), u"3 篇"_s);
}

TEST_F(DesktopArticleListPaneTest, ClickingARowSelectsItsArticle)
{
    show();
    input_.articles = makeArticles(5);
    apply();
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, {}, rowRect(u"a2"_s).center());
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().value<Article>().id, u"a2"_s);
    // The whole round trip: the click emits the signal, the fixture answers with a new input and
    // the model marks the row.
    EXPECT_TRUE(model_->isSelected(model_->rowOfArticle(u"a2"_s)));

    // A secondary click selects nothing.
    QTest::mouseClick(view_->viewport(), Qt::RightButton, {}, rowRect(u"a3"_s).center());
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(DesktopArticleListPaneTest, ShiftAndCtrlClicksAskForSeveralRowsWhichAreDrawnSelected)
{
    show();
    input_.articles = makeArticles(5);
    input_.selectedId = u"a0"_s;
    apply();
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    QSignalSpy extended(pane_, &DesktopArticleListPane::extendSelectionRequested);
    QSignalSpy toggled(pane_, &DesktopArticleListPane::toggleSelectionRequested);
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ShiftModifier, rowRect(u"a2"_s).center());
    QTest::mouseClick(view_->viewport(), Qt::LeftButton, Qt::ControlModifier, rowRect(u"a4"_s).center());
    // With a modifier the plain signal stays silent; otherwise the fixture would answer it and
    // replace the selection.
    EXPECT_EQ(selected.count(), 0);
    ASSERT_EQ(extended.count(), 1);
    EXPECT_EQ(extended.first().first().value<Article>().id, u"a2"_s);
    ASSERT_EQ(toggled.count(), 1);
    EXPECT_EQ(toggled.first().first().value<Article>().id, u"a4"_s);

    // Nothing answers the two signals here, so the outcome is set by hand. It leaves out a2, which
    // was clicked, to show that the drawn selection follows the input and not the clicks.
    input_.multiSelection = {u"a0"_s, u"a1"_s, u"a4"_s};
    apply();
    for (const char16_t* id : {u"a0", u"a1", u"a4"})
        EXPECT_TRUE(model_->index(model_->rowOfArticle(QString::fromUtf16(id)))
                        .data(DesktopArticleListModel::SelectedRole)
                        .toBool());
    EXPECT_FALSE(
        model_->index(model_->rowOfArticle(u"a2"_s)).data(DesktopArticleListModel::SelectedRole).toBool());
}

TEST_F(DesktopArticleListPaneTest, FullTextHitsFollowTheFilterMatchesWithTheirSnippetAndTheArrowsReachThem)
{
    show();
    input_.articles = makeArticles(2);
    ArticleSearchResult body{.article = makeArticle(7),
                             .field = ArticleMatchField::Content,
                             .snippet = u"...谈到量子纠缠的实验"_s};
    Article withExcerpt = makeArticle(8);
    withExcerpt.excerpt = u"摘要里有 量子纠缠"_s;
    // The rows become a0, a1, a7 and a8. A hit in the content carries a label and its snippet; the
    // hit in the excerpt has no snippet, so its line falls back to the article's excerpt, without
    // a label.
    input_.fullTextHits = {
        body,
        ArticleSearchResult{.article = withExcerpt, .field = ArticleMatchField::Excerpt, .snippet = {}}};
    input_.selectedId = u"a1"_s;
    apply();

    EXPECT_EQ(model_->rowCount(), 4);
    EXPECT_EQ(model_->rowOfArticle(u"a7"_s), 2);
    EXPECT_EQ(model_->hitLineAt(2), (DesktopSearchHitLine{u"正文命中"_s, u"...谈到量子纠缠的实验"_s}));
    EXPECT_EQ(model_->hitLineAt(3), (DesktopSearchHitLine{QString(), u"摘要里有 量子纠缠"_s}));
    EXPECT_EQ(model_->hitLineAt(0), std::nullopt);
    EXPECT_GT(view_->visualRect(model_->index(2)).height(), view_->visualRect(model_->index(0)).height())
        << "a hit's row holds its snippet";
    EXPECT_EQ(heading_->countText(), u"4 篇"_s) << "the heading counts every listed article, hits too";

    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    search_->setFocus();
    // From a1, the last filter match, one step down has to cross into the hits and reach a7.
    QTest::keyClick(search_, Qt::Key_Down);
    ASSERT_EQ(selected.count(), 1);
    EXPECT_EQ(selected.first().first().value<Article>().id, u"a7"_s);
}

TEST_F(DesktopArticleListPaneTest, ArrowsInTheSearchFieldMoveTheSelectionWithoutWrapping)
{
    show();
    input_.articles = makeArticles(3);
    apply();
    search_->setFocus();

    // With no selection Down starts at the first row. The held key counts as well, so three
    // presses go a0, a1, a2.
    press(Qt::Key_Down);
    EXPECT_EQ(input_.selectedId, u"a0"_s);
    press(Qt::Key_Down);
    press(Qt::Key_Down, Qt::NoModifier, true);
    EXPECT_EQ(input_.selectedId, u"a2"_s);
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    // a2 is the last row: nothing is asked for, not even a2 again.
    press(Qt::Key_Down);
    EXPECT_EQ(selected.count(), 0);
    press(Qt::Key_Up);
    EXPECT_EQ(input_.selectedId, u"a1"_s);

    // With no selection Up starts from the other end, at the last row.
    input_.selectedId.reset();
    apply();
    press(Qt::Key_Up);
    EXPECT_EQ(input_.selectedId, u"a2"_s);
}

TEST_F(DesktopArticleListPaneTest, HeldModifiersAndInputMethodCompositionLeaveArrowsToTheField)
{
    show();
    input_.articles = makeArticles(3);
    apply();
    search_->setFocus();
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    // Each modifier is tried alone, since one that slipped through would be enough to break
    // selecting or moving in the text.
    for (const Qt::KeyboardModifiers modifiers :
         {Qt::KeyboardModifiers(Qt::ShiftModifier), Qt::KeyboardModifiers(Qt::ControlModifier),
          Qt::KeyboardModifiers(Qt::AltModifier), Qt::KeyboardModifiers(Qt::MetaModifier)})
        press(Qt::Key_Down, modifiers);
    EXPECT_EQ(selected.count(), 0);

    // Composing text is not yet part of the field's text. Until it is committed, arrows, Return
    // and Escape belong to the input method, so neither the selection nor the focus may move.
    QInputMethodEvent composing(u"zhong"_s, {});
    QApplication::sendEvent(search_, &composing);
    ASSERT_TRUE(search_->isComposing());
    press(Qt::Key_Down);
    press(Qt::Key_Return);
    press(Qt::Key_Escape);
    EXPECT_EQ(selected.count(), 0);
    EXPECT_TRUE(search_->hasFocus());

    // An event without composing text ends the composition, and its commit string goes into the
    // field. After that the next arrow works again.
    QInputMethodEvent committed;
    committed.setCommitString(u"中"_s);
    QApplication::sendEvent(search_, &committed);
    EXPECT_FALSE(search_->isComposing());
    EXPECT_EQ(search_->text(), u"中"_s);
    press(Qt::Key_Down);
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(DesktopArticleListPaneTest, EnterSelectsTheFirstArticleOnlyWhenTheSelectionIsNotListed)
{
    show();
    input_.articles = makeArticles(3);
    input_.selectedId = u"a1"_s;
    apply();
    search_->setFocus();
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);

    // a1 is listed, so Enter has nothing to choose.
    press(Qt::Key_Return);
    EXPECT_EQ(selected.count(), 0);

    input_.selectedId = u"elsewhere"_s;
    apply();
    // A held Enter does nothing, unlike a held arrow. The keypad modifier comes with the key
    // itself and must not count as a held modifier.
    press(Qt::Key_Enter, Qt::KeypadModifier, true);
    EXPECT_EQ(selected.count(), 0);
    press(Qt::Key_Enter, Qt::KeypadModifier);
    EXPECT_EQ(input_.selectedId, u"a0"_s);
    EXPECT_TRUE(search_->hasFocus());

    // An empty list has no first article, so the count stays at the 1 from the keypad's Enter.
    input_.articles.clear();
    input_.selectedId.reset();
    apply();
    press(Qt::Key_Return);
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(DesktopArticleListPaneTest, EscapeClearsTheSearchFirstAndThenHandsTheFocusBack)
{
    show();
    input_.articles = makeArticles(3);
    apply();
    QSignalSpy queries(pane_, &DesktopArticleListPane::queryChanged);
    pane_->focusSearchField();
    QTest::keyClicks(search_, u"abc"_s);
    // One query per letter: "a", "ab", "abc".
    EXPECT_EQ(queries.count(), 3);
    EXPECT_EQ(queries.last().first().toString(), u"abc"_s);

    press(Qt::Key_Escape);
    EXPECT_TRUE(search_->text().isEmpty());
    EXPECT_EQ(queries.last().first().toString(), QString());
    EXPECT_TRUE(search_->hasFocus());

    // A held Escape stops after clearing; giving up the focus takes a fresh press.
    press(Qt::Key_Escape, Qt::NoModifier, true);
    EXPECT_TRUE(search_->hasFocus());
    press(Qt::Key_Escape);
    EXPECT_FALSE(search_->hasFocus());
    EXPECT_TRUE(host_.hasFocus());
    // Three letters and one clearing. The Escape that hands the focus back changes no text, so it
    // reports no query.
    EXPECT_EQ(queries.count(), 4);
}

TEST_F(DesktopArticleListPaneTest, ClearButtonEmptiesTheFieldAndReportsAnEmptyQuery)
{
    show();
    QSignalSpy queries(pane_, &DesktopArticleListPane::queryChanged);
    QAction* clear = search_->actions().value(0);
    ASSERT_NE(clear, nullptr);
    EXPECT_FALSE(clear->isVisible());
    pane_->focusSearchField();
    QTest::keyClicks(search_, u"du"_s);
    EXPECT_TRUE(clear->isVisible());
    clear->trigger();
    EXPECT_TRUE(search_->text().isEmpty());
    EXPECT_FALSE(clear->isVisible());
    // "d", "du" and the empty query: the button reports one change, not two.
    ASSERT_EQ(queries.count(), 3);
    EXPECT_EQ(queries.last().first().toString(), QString());
}

TEST_F(DesktopArticleListPaneTest, CtrlKIsLeftToTheWorkspace)
{
    show();
    pane_->focusSearchField();
    QTest::keyClicks(search_, u"abc"_s);
    // QLineEdit can take Ctrl+K as "delete to the end of the line". With the cursor at the start
    // that would remove all of "abc"; at the end it would go unnoticed.
    search_->setCursorPosition(0);
    QTest::keyClick(search_, Qt::Key_K, Qt::ControlModifier);
    EXPECT_EQ(search_->text(), u"abc"_s);
}

TEST_F(DesktopArticleListPaneTest, ContextMenuOffersTheArticlesActionsInRowsOf48)
{
    show();
    input_.articles = makeArticles(3);
    // A starred, unread article, so the menu has to offer removing the star and marking as read.
    input_.articles[1].starred = true;
    apply();
    QMenu* menu = openMenu(u"a1"_s);
    ASSERT_NE(menu, nullptr);
    QStringList labels;
    for (QAction* action : menu->actions()) {
        labels.append(action->isSeparator() ? u"-"_s : action->text());
        if (!action->isSeparator()) {
            // Separators are left out, since only the entries have to be 48 high.
            EXPECT_EQ(menu->actionGeometry(action).height(), 48) << action->text().toStdString();
        }
    }
    EXPECT_EQ(labels, (QStringList{u"取消标星"_s, u"标为已读"_s, u"加入合集…"_s, u"-"_s, u"打开原文"_s,
                                   u"复制原文链接"_s, u"-"_s, u"删除文章…"_s}));

    QSignalSpy deleted(pane_, &DesktopArticleListPane::deleteRequested);
    QSignalSpy starred(pane_, &DesktopArticleListPane::toggleStarRequested);
    menu->actions().last()->trigger();
    ASSERT_EQ(deleted.count(), 1);
    EXPECT_EQ(deleted.first().first().value<Article>().id, u"a1"_s);
    EXPECT_EQ(starred.count(), 0);
    // trigger() runs an action without closing the menu, so it is closed here.
    menu->close();
}

TEST_F(DesktopArticleListPaneTest, InACollectionRowsOfferRemovalAndShowNoChip)
{
    show();
    input_.articles = makeArticles(2);
    input_.primaryCollectionNames = {{u"a0"_s, u"精读"_s}};
    apply();
    EXPECT_EQ(model_->chipAt(model_->rowOfArticle(u"a0"_s)), u"精读"_s);

    // The name stays in the input, so the missing chip comes from this flag alone.
    input_.canRemoveFromCollection = true;
    apply();
    EXPECT_TRUE(model_->chipAt(model_->rowOfArticle(u"a0"_s)).isEmpty());
    QMenu* menu = openMenu(u"a0"_s);
    ASSERT_NE(menu, nullptr);
    QSignalSpy removed(pane_, &DesktopArticleListPane::removeFromCollectionRequested);
    // Found by its text, not its place. If the entry were missing nothing would be triggered, and
    // the count below would fail.
    for (QAction* action : menu->actions()) {
        if (action->text() == u"从当前合集移出")
            action->trigger();
    }
    ASSERT_EQ(removed.count(), 1);
    EXPECT_EQ(removed.first().first().value<Article>().id, u"a0"_s);
    menu->close();
}

TEST_F(DesktopArticleListPaneTest, RowsGrowForATwoLineTitleAndForTheProgressBar)
{
    input_.articles = makeArticles(4);
    // Half read shows the bar and makes the row taller; 0.98 shows none, so that row is as high as
    // an unread one. The sixty characters need a second title line.
    input_.articles[1].readProgress = 0.5;
    input_.articles[2].readProgress = 0.98;
    input_.articles[3].title = QString(60, u'长');
    apply();
    const auto height = [this](int row) {
        return view_->visualRect(model_->index(row)).height();
    };
    EXPECT_GT(height(1), height(0));
    EXPECT_EQ(height(2), height(0));
    // The last row has no divider under it.
    EXPECT_GE(height(3) + 1, height(0) + 18);
}

// A title of kerned letter pairs is narrower than the sum of its letters: the row's first
// estimate gives it two lines, the drawn layout one, and the row shrinks to it.
TEST_F(DesktopArticleListPaneTest, ARowDrawnWithFewerTitleLinesThanEstimatedTakesItsDrawnHeight)
{
    show();
    // The width a title has in this viewport; both measurements below are compared with it.
    const double room = DesktopArticleListDelegate::titleWidth(view_->viewport()->width(), false, false);
    const QFontMetricsF metrics(desktop_list_style::font(desktop_list_style::kTitleSize, QFont::Medium));
    QString title;
    for (const QString& pair : {u"AV"_s, u"To"_s, u"Yo"_s, u"Te"_s}) {
        // Repeats a pair until a title fits the case. Once one is found, the condition ends this
        // loop and keeps the loops of the later pairs from starting.
        for (QString candidate = pair; title.isEmpty() && candidate.size() < 200; candidate += pair) {
            double letters = 0;
            for (const QChar c : candidate)
                letters += metrics.horizontalAdvance(c);
            // The letters one by one have to be too wide while the whole still fits with a pixel
            // to spare. With a room of 300, letters adding up to 303 and a drawn width of 296
            // would do.
            if (letters > room && metrics.horizontalAdvance(candidate) < room - 1)
                title = candidate;
        }
    }
    if (title.isEmpty())
        GTEST_SKIP() << "the title face kerns none of the pairs";

    input_.articles = makeArticles(2);
    // Both rows get the same status, so that their heights differ only by the title and the
    // divider.
    input_.articles[0].status = ArticleStatus::Read;
    input_.articles[0].title = title;
    input_.articles[1].status = ArticleStatus::Read;
    apply();
    const auto height = [this](int row) {
        return view_->visualRect(model_->index(row)).height();
    };
    const int estimated = height(0);
    // The 1 is the first row's divider; the 15 more leaves no doubt that the estimate holds a
    // second line.
    EXPECT_GT(estimated, height(1) + 1 + 15);

    // Painting is what finds the true number of lines. The new height arrives through the event
    // loop, so it is read only after the posted events.
    pane_->repaint();
    ASSERT_TRUE(waitForPostedEvents());
    // The last row has no divider, the first one has.
    EXPECT_EQ(height(0), height(1) + 1);
}

TEST_F(DesktopArticleListPaneTest, ReplacingTheRowsKeepsTheScrollOffset)
{
    show();
    input_.articles = makeArticles(100);
    apply();
    view_->verticalScrollBar()->setValue(900);
    // A change to one row still hands over the whole list, which must not send the view back to
    // the top.
    input_.articles[50].starred = true;
    apply();
    EXPECT_EQ(offset(), 900);
}

// Starts with 200 rows, far more than fit, so there is always room to scroll. The window is shown
// before the rows are applied, so they are laid out for its real size.
class DesktopArticleListRevealTest : public DesktopArticleListPaneTest {
protected:
    void SetUp() override
    {
        show();
        input_.articles = makeArticles(200);
        apply();
    }

    // The first article whose row ends below the viewport.
    int firstRowBelow() const
    {
        // The last pixel inside a viewport of 600 is 599: a row with bottom 599 fits, one with 600
        // is cut. The answer depends on the present scroll offset, and -1 means that every row
        // ends inside.
        for (int i = 0; i < input_.articles.size(); ++i) {
            if (rowRect(input_.articles[i].id).bottom() >= viewportHeight())
                return i;
        }
        return -1;
    }
};

TEST_F(DesktopArticleListRevealTest, FirstBuildAndAClearedSelectionScrollNothing)
{
    // A pane of its own, because the fixture's has already had its first input. A selection that
    // comes with the first rows must not scroll to row 150.
    DesktopArticleListPane fresh(clock_, theme_);
    fresh.resize(336, 600);
    fresh.show();
    DesktopArticleListPaneInput input = titled(u"全部文章"_s);
    input.articles = makeArticles(200);
    input.selectedId = u"a150"_s;
    fresh.setInput(input);
    waitForReveal(fresh);
    EXPECT_EQ(fresh.findChild<DesktopArticleListView*>()->verticalScrollBar()->value(), 0);

    view_->verticalScrollBar()->setValue(300);
    input_.selectedId.reset();
    apply();
    waitForReveal(*pane_);
    EXPECT_EQ(offset(), 300);
}

TEST_F(DesktopArticleListRevealTest, DownArrowPastTheLastVisibleRowScrollsItInAtTheBottomIn160Ms)
{
    // The bottom edge cuts a row in half; the row above it is the last fully visible one.
    const int cut = firstRowBelow() + 1;
    const QRect half = rowRect(input_.articles[cut].id);
    // The offset is still 0, so the rectangle is also the row's place in the whole list. With a
    // top of 640, a height of 60 and a viewport of 600 this gives 640 + 30 - 600 = 70, which puts
    // the lower edge through the row's middle.
    const int start = half.top() + half.height() / 2 - viewportHeight();
    ASSERT_GT(start, 0);
    view_->verticalScrollBar()->setValue(start);
    input_.selectedId = input_.articles[cut - 1].id;
    apply();
    waitForReveal(*pane_);
    // The selected row is wholly visible, so revealing it moves nothing. That keeps the scroll
    // below the work of the arrow key alone.
    ASSERT_EQ(offset(), start);

    search_->setFocus();
    press(Qt::Key_Down);
    EXPECT_EQ(input_.selectedId, input_.articles[cut].id);
    // The reveal waits for the next layout and then scrolls in steps, not at once.
    ASSERT_TRUE(waitForPostedEvents());
    EXPECT_EQ(offset(), start);
    waitForReveal(*pane_);
    // Scrolled just far enough: the row's last pixel is the viewport's last one.
    EXPECT_EQ(rowRect(input_.articles[cut].id).bottom() + 1, viewportHeight());
    EXPECT_GT(offset(), start);
}

TEST_F(DesktopArticleListRevealTest, UpArrowOnTheFirstVisibleRowScrollsThePreviousInAtTheTop)
{
    const QRect tenth = rowRect(u"a10"_s);
    // Puts a10 exactly at the upper edge, so a9 lies just out of sight above it.
    view_->verticalScrollBar()->setValue(tenth.top());
    input_.selectedId = u"a10"_s;
    apply();
    waitForReveal(*pane_);
    ASSERT_EQ(rowRect(u"a10"_s).top(), 0);

    search_->setFocus();
    press(Qt::Key_Up);
    waitForReveal(*pane_);
    EXPECT_EQ(input_.selectedId, u"a9"_s);
    EXPECT_EQ(rowRect(u"a9"_s).top(), 0);
}

TEST_F(DesktopArticleListRevealTest, AFarSelectionIsJumpedToAtOnceAndCentred)
{
    input_.selectedId = u"a150"_s;
    apply();
    // A second selection before the queued reveal of the first has run: the view has to end up at
    // the later one.
    input_.selectedId = u"a160"_s;
    apply();
    // Once the queued reveal has run: no animation runs for a far row.
    ASSERT_TRUE(waitForPostedEvents());
    const QRect row = rowRect(u"a160"_s);
    EXPECT_GE(row.top(), 0);
    EXPECT_LE(row.bottom(), viewportHeight());
    // Centred to within one row's height, so rounding and uneven rows do not matter.
    EXPECT_NEAR(row.center().y(), viewportHeight() / 2, row.height());

    // A selection that is not listed scrolls nothing.
    const int before = offset();
    // There is no row to go to, so the view stays with the earlier selection.
    input_.selectedId = u"not-listed"_s;
    apply();
    waitForReveal(*pane_);
    EXPECT_EQ(offset(), before);
}

TEST_F(DesktopArticleListPaneTest, PressingARowFor220MsStartsADragInsteadOfAClick)
{
    show();
    input_.articles = makeArticles(3);
    apply();
    QSignalSpy drags(view_, &DesktopArticleListView::rowDragRequested);
    QSignalSpy selected(pane_, &DesktopArticleListPane::selectRequested);
    const QRect row = rowRect(u"a1"_s);
    // A point that is neither a corner nor the middle, so the position reported by the drag can be
    // checked: it is measured from the row's own corner.
    const QPoint grab = row.topLeft() + QPoint(40, 12);

    // Pressed and released at once, well within the hold, so this is the click that the drag is
    // compared with.
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, grab);
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, grab);
    EXPECT_EQ(drags.count(), 0);
    EXPECT_EQ(selected.count(), 1);

    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, grab);
    ASSERT_TRUE(
        waitFor([&] { return drags.count() == 1; }, std::chrono::seconds(10), "the hold to start a drag"));
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, grab);
    ASSERT_EQ(drags.count(), 1);
    EXPECT_EQ(drags.first().at(0).value<QModelIndex>().row(), model_->rowOfArticle(u"a1"_s));
    EXPECT_EQ(drags.first().at(1).toPoint(), QPoint(40, 12));
    // Letting go after the drag began adds no click, so the count is still the 1 from the short
    // press.
    EXPECT_EQ(selected.count(), 1);
    EXPECT_FALSE(model_->isDragging(model_->rowOfArticle(u"a1"_s)));

    // Moving away before the hold is long enough is neither a click nor a drag.
    QTest::mousePress(view_->viewport(), Qt::LeftButton, {}, grab);
    // Moved by 30 while the hold is still counting, which has to call it off.
    QTest::mouseMove(view_->viewport(), grab + QPoint(0, 30));
    // The hold's own timer: nothing but its expiry would show it was not stopped. A coarse timer
    // may fire up to 5 % late.
    runEventLoopFor(std::chrono::milliseconds(DesktopArticleListView::kHoldToDragMs * 105 / 100 + 20));
    // For a hold of 220 ms the wait was 220 * 105 / 100 + 20 = 251 ms, so a timer left running
    // would have started a second drag by now.
    QTest::mouseRelease(view_->viewport(), Qt::LeftButton, {}, grab + QPoint(0, 30));
    EXPECT_EQ(drags.count(), 1);
    EXPECT_EQ(selected.count(), 1);
}

TEST_F(DesktopArticleListPaneTest, FollowsThePaperTheme)
{
    show();
    input_.articles = makeArticles(3);
    apply();
    // Takes a new picture on each call, so the colour is that of the theme in force at that
    // moment.
    const auto colourAt = [this](QPoint at) {
        return pane_->grab().toImage().pixelColor(at);
    };
    // Near the lower edge, below the three rows, where the bare surface shows. The second point is
    // the pane's last column, which carries the border.
    const QPoint inside(pane_->width() / 2, pane_->height() - 5);
    const QPoint border(pane_->width() - 1, pane_->height() - 5);
    EXPECT_EQ(colourAt(inside), paperThemeData(PaperTheme::warmPaper).surface);

    // No apply() follows: the pane has to hear of the new theme from the controller.
    theme_.setTheme(PaperTheme::night);
    EXPECT_EQ(colourAt(inside), paperThemeData(PaperTheme::night).surface);
    EXPECT_EQ(colourAt(border), paperThemeData(PaperTheme::night).border);
}

} // namespace
