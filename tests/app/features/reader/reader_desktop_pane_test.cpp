// The reader in the desktop workspace's reader column: a click on a row of the article list opens
// that article in the column at its saved place, and what is read there is saved.

#include "app/core/startup_ready.h"
#include "app/features/desktop/article_list/desktop_article_list_model.h"
#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/article_list/desktop_article_list_view.h"
#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "app/features/desktop/workspace/desktop_workspace_shell.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/reader/reader_chrome.h"
#include "app/features/reader/reader_embed_controller.h"
#include "app/features/reader/reader_embedding.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/app/features/sync/fake_sync_gateway.h"
#include "tests/support/wait_for.h"

#include <QPointer>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

class ReaderInWorkspaceTest : public ReaderScreenTest {
protected:
    ReaderInWorkspaceTest() { ready_.markReady(); }

    std::unique_ptr<DesktopWorkspaceShell> makeWorkspace()
    {
        DesktopWorkspaceDeps deps;
        deps.repository = &repository_;
        deps.search = &search_;
        deps.recycleBin = &recycleBin_;
        deps.collections = &collections_;
        deps.annotationStore = &annotationStore_;
        deps.saveBus = &bus_;
        deps.theme = &theme_;
        deps.sync = &sync_;
        deps.clock = &clock_;
        deps.toast = [](QWidget*, const QString&) {
        };
        deps.copyText = [](const QString&) {
        };
        DesktopWorkspaceScreens screens;
        screens.embeddedReader = [this](const DesktopEmbeddedReaderInputs& inputs,
                                        QWidget* parent) -> DesktopEmbeddedReader* {
            return new ReaderDesktopPane(inputs, inputs.embedController, services(), parent);
        };
        deps.screens = screens;
        auto shell =
            std::make_unique<DesktopWorkspaceShell>(&ready_, DesktopLayoutMode::ThreePane, deps.resolved());
        shell->resize(1400, 860);
        shell->show();
        return shell;
    }

    DesktopArticleListView* listOf(DesktopWorkspaceShell& shell) const
    {
        return shell.listPane()->findChild<DesktopArticleListView*>();
    }

    // Clicks the article's row in the list, once the list shows it.
    void clickRow(DesktopWorkspaceShell& shell, const QString& id)
    {
        DesktopArticleListView* view = listOf(shell);
        ASSERT_NE(view, nullptr);
        auto* model = qobject_cast<DesktopArticleListModel*>(view->model());
        ASSERT_NE(model, nullptr);
        ASSERT_TRUE(waitFor([&] { return model->rowOfArticle(id) >= 0; }));
        view->layoutNow();
        const QRect row = view->visualRect(model->index(model->rowOfArticle(id)));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, row.center());
    }

    // The reader the column shows for `id`, once it does.
    ReaderDesktopPane* paneFor(DesktopWorkspaceShell& shell, const QString& id)
    {
        DesktopReaderColumn* column = shell.readerColumn();
        const bool shown = waitFor([&] {
            return column->shows() == DesktopReaderColumn::Shows::Reader && column->reader() &&
                   column->reader()->objectName() == u"desktop-reader-"_s + id;
        });
        return shown ? qobject_cast<ReaderDesktopPane*>(column->reader()) : nullptr;
    }

    StartupReady ready_;
    FakeSyncGateway sync_; // idle, no sync target
};

TEST_F(ReaderInWorkspaceTest, AClickedArticleOpensInTheColumnAtItsSavedPlaceAndItsReadingIsSaved)
{
    const Article first = saveArticle(u"先读的"_s);
    const Article second = saveArticle(u"读了一半的"_s, ArticleStatus::Reading, 0.5);
    auto shell = makeWorkspace();

    clickRow(*shell, second.id);
    QPointer<ReaderDesktopPane> pane = paneFor(*shell, second.id);
    ASSERT_NE(pane, nullptr);
    ReaderScreen* screen = pane->screen();
    EXPECT_TRUE(screen->config().embedded);
    EXPECT_EQ(screen->embedding().controller(), shell->readerColumn()->embedController());
    FakeReaderBridge* page = load(*screen);
    ASSERT_NE(page, nullptr);
    EXPECT_DOUBLE_EQ(loadArticleArguments(*page)[3].get<double>(), 0.5);

    // Reading to the end in the column: the scroll engages, the end marks it read.
    scroll(*page, 600, 1800);
    post(*page, {{"type", "progress"}, {"percent", 1.0}});
    clock_.advance(1s);
    waitForWrites();
    EXPECT_EQ(stored(second.id)->status, 2);
    EXPECT_DOUBLE_EQ(stored(second.id)->readProgress, 1.0);

    // The inspector toggle only rebinds the flags of the same reader.
    const int pagesBefore = bridges_.createdCount();
    screen->layers().topBar->button(ReaderTopBar::Button::inspector)->click();
    ASSERT_TRUE(waitFor([&] { return screen->embedding().inspectorOpen(); }));
    EXPECT_EQ(shell->readerColumn()->reader(), pane.data());
    EXPECT_EQ(bridges_.createdCount(), pagesBefore);
    EXPECT_TRUE(screen->layers().topBar->button(ReaderTopBar::Button::inspector)->isActive());

    // Another article gets a reader of its own; the first one's session is written as it goes.
    clock_.advance(40s);
    clickRow(*shell, first.id);
    ReaderDesktopPane* other = paneFor(*shell, first.id);
    ASSERT_NE(other, nullptr);
    EXPECT_TRUE(pane.isNull());
    EXPECT_NE(other->screen(), nullptr);
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleId, second.id);
    EXPECT_EQ(rows[0].durationMs, 41'000);
}

TEST_F(ReaderInWorkspaceTest, LeavingTheListsDisposesTheReaderAndComingBackOpensTheArticleAfresh)
{
    const Article article = saveArticle(u"读四秒的"_s, ArticleStatus::Reading, 0.3);
    auto shell = makeWorkspace();
    QPointer<ReaderDesktopPane> pane = paneFor(*shell, article.id);
    ASSERT_NE(pane, nullptr);
    FakeReaderBridge* page = load(*pane->screen());
    ASSERT_NE(page, nullptr);
    // Scrolling engages the reader: its session starts.
    scroll(*page, 300, 900);
    post(*page, {{"type", "progress"}, {"percent", 0.6}});
    clock_.advance(4s);

    // In the thoughts section the reader is gone, not only hidden: 25 s there are no reading.
    shell->state().selectSection(DesktopNavSection::thoughts);
    EXPECT_TRUE(pane.isNull());
    EXPECT_EQ(shell->readerColumn()->reader(), nullptr);
    const int pagesMade = bridges_.createdCount();
    clock_.advance(25s);
    const auto rows = sessions();
    ASSERT_EQ(rows.size(), 1u);
    EXPECT_EQ(rows[0].articleId, article.id);
    EXPECT_EQ(rows[0].durationMs, 4000);
    EXPECT_DOUBLE_EQ(stored(article.id)->readProgress, 0.6);
    EXPECT_EQ(bridges_.createdCount(), pagesMade);

    // The saved place reaches the workspace; coming back opens a new reader there.
    ASSERT_TRUE(waitFor([&] {
        const std::optional<Article> loaded = shell->state().selectedArticle();
        return loaded && loaded->readProgress == 0.6;
    }));
    shell->state().selectSection(DesktopNavSection::all);
    ReaderDesktopPane* again = paneFor(*shell, article.id);
    ASSERT_NE(again, nullptr);
    FakeReaderBridge* fresh = load(*again->screen());
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(bridges_.createdCount(), pagesMade + 1);
    EXPECT_DOUBLE_EQ(loadArticleArguments(*fresh)[3].get<double>(), 0.6);
    // Its session begins anew, with this reader's own reading.
    scroll(*fresh, 300, 1200);
    clock_.advance(2s);
    again = nullptr;
    shell.reset();
    const auto after = sessions();
    ASSERT_EQ(after.size(), 2u);
    EXPECT_EQ(after[1].durationMs, 2000);
}
