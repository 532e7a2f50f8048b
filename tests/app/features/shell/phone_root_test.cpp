// The phone layout as the app's root mounts it over the app's own services, with the real reader:
// a window dragged across 760 px keeps the article being read, its place and the phone's tab; and
// a user on a 720-px-wide screen saves a link, reads and highlights it, finds it by a word of its
// text and in a collection (with pictures in warm paper and night when LUMORA_SCREENSHOT_DIR is set).

#include "account/src/ui/vask_buttons.h"
#include "app/app_services.h"
#include "app/content_app.h"
#include "app/core/app_shutdown.h"
#include "app/core/startup_ready.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/widgets/add_article_sheet.h"
#include "app/features/reader/reader_navigation.h"
#include "app/features/reader/reader_progress_tracker.h"
#include "app/features/reader/reader_screen.h"
#include "app/features/reader/selection/reader_selection_bubble.h"
#include "app/features/reader/selection/reader_selection_controller.h"
#include "app/features/shell/app_shell.h"
#include "app/features/shell/phone/article_search_page.h"
#include "app/features/shell/phone/collection_detail_screen.h"
#include "app/features/shell/phone/collections/collection_cards.h"
#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_list_view.h"
#include "app/features/shell/phone/library_screen.h"
#include "app/features/shell/phone/library_screen_parts.h"
#include "tests/app/app_services_setup.h"
#include "tests/app/features/library/library_test_support.h"
#include "tests/app/features/shell/screenshot_fixture.h"
#include "tests/support/fake_parse_service.h"
#include "tests/support/visible_widgets.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QListView>
#include <QMainWindow>
#include <QTest>
#include <QToolButton>
#include <QWebEngineView>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// No test inserts this article. The tests expect it in the reader once the app has started on the
// desktop layout.
const QString kGuideId = u"lumora-guide"_s;

// The app's root in a window over the app's services in a temporary home; the parse service is a
// loopback fake.
class PhoneRootTest : public testing::Test, public LoggedTest {
protected:
    PhoneRootTest()
    {
        startLog(clock_);
        AppServicesSetup setup = appServicesSetupFor(home_, clock_);
        // The address of the loopback parser has to be in the setup before the services are built
        // from it, since the setup is moved into them.
        setup.parse.apiBaseUrl = parser_.baseUrl();
        services_ = std::make_unique<AppServices>(std::move(setup));
        account_ = std::make_unique<AccountContainerForTest>(*services_);
    }
    ~PhoneRootTest() override
    {
        // Shutdown works on the window and the database, so it runs while both exist. The account
        // container was built on the services and is therefore released before them.
        AppShutdown::run(&window_, services_->database());
        account_.reset();
        services_.reset();
        // Objects given to deleteLater would otherwise wait for an event loop that no longer runs
        // here. Deferred deletes have to be sent explicitly by their event type.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }

    void mount(QSize size)
    {
        root_ = new ContentApp(contentAppFor(*services_, *account_));
        // The window takes ownership of the root, so root_ is only a pointer for looking things up
        // and is not deleted by the fixture.
        window_.setCentralWidget(root_);
        window_.resize(size);
        window_.show();
        // The shell may not exist yet at the first poll, hence the null check. A failed ASSERT
        // ends mount only, which is why the tests check phone() or the reader afterwards.
        ASSERT_TRUE(waitFor([this] { return shell() && shell()->startupReady()->isReady(); }, 20s,
                            "the shell's start-up wiring"));
    }
    AppShell* shell() const { return root_ ? root_->shell() : nullptr; }
    // Null before mount and while the desktop layout is up. library() below dereferences it, so it
    // may be called only while the phone layout is showing.
    PhoneTabShell* phone() const { return shell() ? shell()->phoneShell() : nullptr; }
    LibraryScreen& library() const { return *phone()->library(); }
    void resizeTo(int width)
    {
        window_.resize(width, window_.height());
        // The layout changes through posted events. They are delivered here, so a test can ask for
        // phone() or the workspace right after the resize.
        waitForPostedEvents();
    }
    // The reader pushed over the window, once shown with its article.
    ReaderRoute* shownRoute()
    {
        ReaderRoute* found = nullptr;
        waitFor(
            [&] {
                // The pointer is cleared at each poll because a route seen earlier may have been
                // closed since. Hidden routes do not count, and the last visible one wins. On a
                // timeout the result is null or a reader that is still loading.
                found = nullptr;
                for (ReaderRoute* route : window_.findChildren<ReaderRoute*>())
                    if (route->isVisible())
                        found = route;
                return found && !found->screen()->isLoading();
            },
            60s, "the pushed reader");
        return found;
    }
    bool anyRouteShown() const
    {
        for (ReaderRoute* route : window_.findChildren<ReaderRoute*>())
            if (route->isVisible())
                return true;
        return false;
    }
    ReaderDesktopPane* desktopReader()
    {
        ReaderDesktopPane* pane = nullptr;
        waitFor(
            [&] {
                // The pane is looked up again at each poll, since crossing the width boundary
                // replaces it. It is returned without a visibility check; after a timeout it may
                // be null or still loading.
                pane = window_.findChild<ReaderDesktopPane*>();
                return pane && !pane->screen()->isLoading();
            },
            60s, "the embedded reader");
        return pane;
    }
    // Scrolls the reader's page to `fraction` of its range as a wheel would (which ends the page's
    // hold on the place it opened at) and waits for the reader to hear of it.
    static double scrollPage(ReaderScreen& screen, double fraction)
    {
        // The page height minus the window height is the largest possible scroll offset. A page
        // 3000 px high in an 800 px window, scrolled to 0.6, goes to 1320 px.
        const QString script =
            u"window.dispatchEvent(new Event('wheel'));"
            u"window.scrollTo(0, %1 * (document.scrollingElement.scrollHeight - window.innerHeight))"_s.arg(
                fraction);
        const auto arrived = [&] {
            return std::abs(screen.progress().progress() - fraction) < 0.05;
        };
        // The script is sent again if the reader has not reported the new place within 3 seconds,
        // at most ten times. A report within 0.05 of the target is accepted.
        for (int attempt = 0; attempt < 10 && !arrived(); ++attempt) {
            screen.runPageScript(script);
            waitFor(arrived, 3s);
        }
        EXPECT_TRUE(arrived()) << "the page's progress report";
        // The place really reached is returned, not the one asked for. If 0.57 was reported for
        // 0.6, the next layout has to restore 0.57 to within 0.01, which a comparison with 0.6
        // would get wrong.
        return screen.progress().progress();
    }
    static QVariant evaluate(ReaderScreen& screen, const QString& expression)
    {
        auto* view = qobject_cast<QWebEngineView*>(screen.pageView());
        if (!view)
            return {};
        // The answer may arrive after the wait has given up and this function has returned, so the
        // callback shares ownership of the result. The optional tells "no answer yet" from an
        // answer that is an invalid value.
        auto result = std::make_shared<std::optional<QVariant>>();
        // World 0 is the page's own JavaScript world, so the expression sees the same selection
        // and document as the page does.
        view->page()->runJavaScript(expression, 0, [result](const QVariant& value) { *result = value; });
        if (!waitFor([&] { return result->has_value(); }, 20s))
            return {};
        return result->value_or(QVariant());
    }

    TempHome home_;
    FakeClock clock_;
    FakeParseService parser_;
    std::unique_ptr<AppServices> services_;
    std::unique_ptr<AccountContainerForTest> account_;
    QMainWindow window_;
    ContentApp* root_ = nullptr;
};

} // namespace

TEST_F(PhoneRootTest, CrossingTheBoundaryKeepsTheArticleItsPlaceAndThePhoneTab)
{
    // A width of 1280 px is above the boundary of 760 px, so the test starts with the workspace
    // and its embedded reader.
    mount({1280, 820});
    ReaderDesktopPane* pane = desktopReader();
    ASSERT_NE(pane, nullptr);
    ASSERT_EQ(pane->screen()->currentArticle().id, kGuideId);
    const double desktopPlace = scrollPage(*pane->screen(), 0.6);

    // To the phone: the reader is pushed over the window where the workspace's reader was.
    resizeTo(700);
    ASSERT_NE(phone(), nullptr);
    ReaderRoute* route = shownRoute();
    ASSERT_NE(route, nullptr);
    EXPECT_EQ(route->screen()->currentArticle().id, kGuideId);
    // The restore place is compared, which is where the new reader was told to open, so the check
    // does not depend on how the narrower page is laid out.
    EXPECT_NEAR(route->screen()->progress().restorePercent(), desktopPlace, 0.01);
    // The phone reader moves to a place well away from 0.6. The check after the next resize can
    // then pass only with the phone's place, not with the old desktop one.
    const double phonePlace = scrollPage(*route->screen(), 0.3);

    // Back to the desktop: the workspace opens the article at the phone reader's place.
    resizeTo(1000);
    ASSERT_NE(shell()->workspace(), nullptr);
    // The pushed reader belongs to the phone layout and has to disappear, or it would cover the
    // workspace.
    EXPECT_TRUE(waitFor([this] { return !anyRouteShown(); }));
    pane = desktopReader();
    ASSERT_NE(pane, nullptr);
    EXPECT_EQ(pane->screen()->currentArticle().id, kGuideId);
    EXPECT_NEAR(pane->screen()->progress().restorePercent(), phonePlace, 0.01);

    // The phone's tab outlives a stay on the desktop.
    resizeTo(700);
    route = shownRoute();
    ASSERT_NE(route, nullptr);
    // The reader is closed first, then a tab other than the first is chosen, so that a phone shell
    // built with its default tab would be noticed.
    route->pop();
    phone()->selectTab(2);
    resizeTo(1280);
    // The phone shell is gone on the desktop, so the tab checked below must have been kept
    // somewhere outside it.
    ASSERT_EQ(phone(), nullptr);
    ASSERT_NE(desktopReader(), nullptr);
    resizeTo(700);
    ASSERT_NE(phone(), nullptr);
    EXPECT_EQ(phone()->currentTab(), 2);
    // The reader is pushed again although it was closed on the phone earlier, because the desktop
    // has meanwhile opened an article in its own reader.
    route = shownRoute();
    ASSERT_NE(route, nullptr);
    route->pop();
}

namespace {

const QString kLink = u"https://essays.example/slow-reading"_s;
// The word appears in the last paragraph of the page and not in its title, so the search below can
// succeed only through the body.
const QString kBodyWord = u"萤火虫"_s;

class PhoneJourneyBase : public PhoneRootTest {
protected:
    // The services are built by the base class constructor, so the reference to their theme
    // controller can be bound here. It must not be used after the base destructor has released
    // them.
    PhoneJourneyBase()
        : theme_(services_->themes())
    {}
    PaperThemeController& theme_;
};

class PhoneJourney : public ScreenshotFixture<PhoneJourneyBase> {
protected:
    void settle() override { waitForPostedEvents(); }
    void addPage()
    {
        QString body = u"读得慢一点，才看得见句子之间的东西。\n\n"_s;
        // Twelve paragraphs lie between the passage that is highlighted, in the first one, and the
        // word that is searched for, in the last.
        for (int i = 1; i <= 12; ++i)
            body += u"第 %1 段：在一个没有灯的夏夜，我们沿着河走，看那些安静的光。\n\n"_s.arg(i);
        body += u"最后，河边飞起了一群" + kBodyWord + u"，像是把整条河的星星都借了出来。\n"_s;
        parser_.addPage(kLink.toStdString(),
                        {"link", body.toStdString(), "慢读的理由", "林间", "2025-05-01"});
    }
    int rowOf(const QString& id) const
    {
        LibraryListModel* model = library().model();
        for (int row = 0; row < model->rowCount(); ++row) {
            const std::optional<Article> article = model->articleAt(row);
            if (article && article->id == id)
                return row;
        }
        // Also the answer while the list has not loaded the article yet, which lets journey poll
        // this method until the saved link appears.
        return -1;
    }
    QPoint centreOf(int row) const
    {
        LibraryListView* list = library().list();
        return list->visualRect(list->model()->index(row, 0)).center();
    }

    // After a page over the library closes the list reloads at once and again 300 ms later; a
    // press held across a reload would lose its row.
    void settleLibrary()
    {
        bool waited = false;
        // 400 ms is longer than the 300 ms after which the second reload starts. Waiting for the
        // load count alone could end in the gap between the two reloads.
        QTimer::singleShot(400, qApp, [&waited] { waited = true; });
        waitFor([&waited] { return waited; });
        waitFor([this] { return library().state().loadsRunning() == 0; });
        waitForPostedEvents();
    }

    void journey(bool night);
};

void PhoneJourney::journey(bool night)
{
    // The theme is chosen before the window is mounted, so the first picture already has its
    // colours.
    themed(night);
    addPage();
    mount({720, 1440});
    ASSERT_NE(phone(), nullptr) << "a 720 px window shows the phone layout";
    shoot(u"journey_library"_s);

    // Save the link through the add sheet.
    QTest::mouseClick(library().appBar()->addButton(), Qt::LeftButton);
    AddArticleSheet* sheet = nullptr;
    ASSERT_TRUE(waitFor([&] { return (sheet = window_.findChild<AddArticleSheet*>()) != nullptr; }));
    sheet->linkField()->setText(kLink);
    shoot(u"journey_add_link"_s);
    sheet->saveLink();
    std::optional<Article> saved;
    // Three things have to be true: the article is stored, its body has been fetched, and the list
    // shows it. Stopping at the first would open a reader without text or click a row that does
    // not exist.
    ASSERT_TRUE(waitFor(
        [&] {
            saved = runTask(services_->articles().byUrl(kLink));
            return saved && saved->contentPath && rowOf(saved->id) >= 0;
        },
        30s, "the saved link in the list"));
    shoot(u"journey_saved"_s);

    // Read it.
    QTest::mouseClick(library().list()->viewport(), Qt::LeftButton, {}, centreOf(rowOf(saved->id)));
    ReaderRoute* route = shownRoute();
    ASSERT_NE(route, nullptr);
    ReaderScreen& reader = *route->screen();
    ASSERT_EQ(reader.currentArticle().id, saved->id);
    shoot(u"journey_reader"_s);

    // Highlight a passage.
    evaluate(reader, uR"(
        (function () {
          var walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
          while (walker.nextNode()) {
            var at = walker.currentNode.data.indexOf('句子之间的东西');
            if (at < 0) continue;
            var range = document.createRange();
            range.setStart(walker.currentNode, at);
            range.setEnd(walker.currentNode, at + 7);
            window.getSelection().removeAllRanges();
            window.getSelection().addRange(range);
            return true;
          }
          return false;
        })())"_s);
    // The script selects the seven characters of the passage inside the page. The reader hears of
    // this later, and the bubble's action needs the selection, so it is awaited before the click.
    ASSERT_TRUE(waitFor([&] { return reader.tools().selection->selection().has_value(); }, 20s));
    shoot(u"journey_selection"_s);
    QTest::mouseClick(reader.tools().selection->bubble()->action(u"划线"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !reader.highlights().list().isEmpty(); }));
    // The reader's list holds the highlight first; the page draws it afterwards. The element is
    // looked up by the id of that highlight, so another mark in the page cannot satisfy the wait.
    const QString marks = u"document.querySelectorAll('span.orlo-hl[data-hl-id=\"%1\"]').length"_s.arg(
        reader.highlights().list().front().id);
    ASSERT_TRUE(waitFor([&] { return evaluate(reader, marks).toInt() > 0; }, 20s));
    shoot(u"journey_highlight"_s);
    reader.handleBack();
    ASSERT_TRUE(waitFor([this] { return !anyRouteShown(); }));

    // Find it by a word only its text holds.
    QTest::mouseClick(library().appBar()->searchButton(), Qt::LeftButton);
    ArticleSearchPage* search = nullptr;
    ASSERT_TRUE(waitFor([&] { return (search = window_.findChild<ArticleSearchPage*>()) != nullptr; }));
    search->field()->setText(kBodyWord);
    ASSERT_TRUE(waitFor([&] { return search->resultsModel()->rowCount() == 1; }, 10s));
    EXPECT_EQ(search->resultsModel()->resultAt(0).article.id, saved->id);
    // The label says that the match was in the body, which shows that the hit did not come from
    // the title or another field.
    EXPECT_EQ(search->resultsModel()->cardInputs(0).matchLabel, std::optional<QString>(u"正文命中"_s));
    shoot(u"journey_search"_s);
    QTest::mouseClick(search->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return window_.findChild<ArticleSearchPage*>() == nullptr; }));
    // The long press below holds the mouse button down for some time, so both reloads that follow
    // the closed search page must be over before it starts.
    settleLibrary();

    // Put it in a new collection from its action sheet, then find it there.
    QTest::mousePress(library().list()->viewport(), Qt::LeftButton, {}, centreOf(rowOf(saved->id)));
    bool held = false;
    // Events keep running while the button is held, so the list can recognise the long press
    // before the release.
    QTimer::singleShot(LibraryListView::kLongPressMs + 80, qApp, [&held] { held = true; });
    waitFor([&held] { return held; });
    QTest::mouseRelease(library().list()->viewport(), Qt::LeftButton, {}, centreOf(rowOf(saved->id)));
    QAbstractButton* addTo = nullptr;
    ASSERT_TRUE(waitFor([&] { return (addTo = visibleButton(u"加入合集"_s)) != nullptr; }));
    QTest::mouseClick(addTo, Qt::LeftButton);
    CollectionMembershipSheet* membership = nullptr;
    // Finding the sheet is not enough: its collections are read after it opens, so the name is
    // typed only once they are loaded.
    ASSERT_TRUE(waitFor([&] {
        membership = window_.findChild<CollectionMembershipSheet*>();
        return membership && membership->loaded();
    }));
    membership->nameField()->setText(u"夏夜"_s);
    QTest::mouseClick(membership->addButton(), Qt::LeftButton);
    // First the new collection has to be in the store, then the sheet has to finish its own work.
    // Closing it while busy could cut off adding the article.
    ASSERT_TRUE(waitFor([&] { return !runTask(services_->collections().listCollections()).isEmpty(); }));
    ASSERT_TRUE(waitFor([&] { return !membership->busy(); }));
    shoot(u"journey_membership"_s);
    QTest::keyClick(membership, Qt::Key_Escape);
    ASSERT_TRUE(waitFor([this] { return window_.findChild<CollectionMembershipSheet*>() == nullptr; }));

    phone()->selectTab(1);
    CollectionDigestCard* card = nullptr;
    ASSERT_TRUE(waitFor([&] {
        // Cards are filtered by visibility and by name, so a hidden card or one for another
        // collection is not taken.
        for (CollectionDigestCard* found : window_.findChildren<CollectionDigestCard*>())
            if (found->isVisible() && found->overview().collection.name == u"夏夜"_s)
                card = found;
        return card != nullptr;
    }));
    shoot(u"journey_collections"_s);
    // The card's signal is emitted directly, so this step tests what follows a tap and not the
    // card's own mouse handling.
    Q_EMIT card->tapped();
    CollectionDetailScreen* page = nullptr;
    ASSERT_TRUE(waitFor([&] {
        page = window_.findChild<CollectionDetailScreen*>();
        // The page exists before its content does, and detail() has no value until the collection
        // has been read.
        return page && page->detail().has_value();
    }));
    // An ASSERT, because the next line takes the first article and must not run on an empty list.
    ASSERT_EQ(page->detail()->articles.size(), 1);
    EXPECT_EQ(page->detail()->articles.front().id, saved->id);
    shoot(u"journey_collection_page"_s);
}

} // namespace

TEST_F(PhoneJourney, WarmPaper)
{
    journey(false);
}

// The test gets a fixture and a temporary home of its own, so the link is saved, highlighted and
// collected anew rather than carried over from the other run.
TEST_F(PhoneJourney, Night)
{
    journey(true);
}
