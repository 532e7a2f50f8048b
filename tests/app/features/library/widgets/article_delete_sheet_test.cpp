#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_sheet_overlay.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QPushButton>
#include <QTest>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

class ArticleDeleteSheetTest : public RepositoryTest {
protected:
    ArticleDeleteSheetTest()
    {
        window_.resize(900, 700);
        window_.show();
        ArticleRow row = liveRow(u"a1"_s);
        row.title = u"一篇要删的文章"_s;
        insert(row);
        article_ = Article::fromRow(row);
    }

    QCoro::Task<ArticleDeleteDecision> open(ArticleDeleteSheetOptions options = {})
    {
        return showArticleDeleteSheet(&window_, article_, annotationStore_, std::move(options));
    }
    // Opens and waits for the counts, so that no count query outlives the test.
    QCoro::Task<ArticleDeleteDecision> openCounted(ArticleDeleteSheetOptions options = {})
    {
        QCoro::Task<ArticleDeleteDecision> decision = open(std::move(options));
        EXPECT_TRUE(countsLoaded());
        return decision;
    }
    ArticleDeleteSheet* sheet() { return window_.findChild<ArticleDeleteSheet*>(); }
    QString title() { return sheet()->sheet()->titleText()->text(); }
    QString message() { return sheet()->sheet()->findChild<VaskText*>(u"articleDeleteMessage"_s)->text(); }
    VaskButton* danger() { return sheet()->sheet()->actionsBar()->dangerButton(); }
    VaskButton* secondary(const QString& label)
    {
        for (VaskButton* button : sheet()->sheet()->actionsBar()->secondaryButtons()) {
            if (button->text() == label)
                return button;
        }
        return nullptr;
    }
    // Clicks, then lets the old step go.
    static void click(QAbstractButton* button)
    {
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    bool countsLoaded()
    {
        return waitFor([this] { return sheet()->highlightCount().has_value(); });
    }

    Highlight highlight(const QString& id, HighlightOrigin origin, int notes)
    {
        Highlight h;
        h.id = id;
        h.articleId = article_.id;
        h.quote = u"一段文字"_s;
        h.origin = origin;
        h.createdAt = clock_.now();
        for (int i = 0; i < notes; ++i)
            h.notes.append({.id = id + u"-note-"_s + QString::number(i),
                            .content = u"想法"_s,
                            .createdAt = clock_.now()});
        return h;
    }

    QWidget window_;
    Article article_;
};

} // namespace

TEST_F(ArticleDeleteSheetTest, FirstStepOffersTheRecycleBin)
{
    auto decision = openCounted();
    ASSERT_NE(sheet(), nullptr);
    EXPECT_EQ(title(), u"删除文章"_s);
    EXPECT_EQ(sheet()->sheet()->subtitleText()->text(), u"一篇要删的文章"_s);
    EXPECT_TRUE(message().startsWith(u"默认移入回收站：文章、离线图片及划线想法将保留 30 天"_s));
    EXPECT_EQ(sheet()->sheet()->closeButton(), nullptr);
    EXPECT_EQ(danger()->text(), u"移入回收站"_s);
    ASSERT_NE(secondary(u"彻底删除…"_s), nullptr);
    ASSERT_NE(secondary(u"取消"_s), nullptr);
    click(danger());
    EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::recycle);
}

TEST_F(ArticleDeleteSheetTest, PurgeNeedsASecondStepAndBackReturnsToTheFirst)
{
    auto decision = openCounted();
    click(secondary(u"彻底删除…"_s));
    EXPECT_TRUE(sheet()->purgeConfirm());
    EXPECT_EQ(title(), u"彻底删除"_s);
    EXPECT_EQ(danger()->text(), u"彻底删除"_s);

    click(secondary(u"返回"_s));
    EXPECT_FALSE(sheet()->purgeConfirm()) << "back goes to the first step, not out";
    EXPECT_EQ(title(), u"删除文章"_s);

    click(secondary(u"彻底删除…"_s));
    click(danger());
    EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::purge);
}

TEST_F(ArticleDeleteSheetTest, SecondStepSaysWhatWillBeLost)
{
    const struct {
        const char* name;
        std::vector<std::pair<HighlightOrigin, int>> highlights;
        int articleNotes;
        QString text;
    } cases[] = {
        {"nothing annotated", {}, 0, u"将永久删除该文章的本地正文与配图，删除后无法找回。"_s},
        {"one article note", {}, 1, u"将永久删除本地正文、配图以及 0 条划线、1 条想法，删除后无法找回。"_s},
        {"AI question traces are not counted",
         {{HighlightOrigin::Query, 0}, {HighlightOrigin::Manual, 2}},
         1,
         u"将永久删除本地正文、配图以及 1 条划线、3 条想法，删除后无法找回。"_s},
        {"a question with a thought counts",
         {{HighlightOrigin::Query, 1}},
         0,
         u"将永久删除本地正文、配图以及 1 条划线、1 条想法，删除后无法找回。"_s},
    };
    int made = 0;
    for (const auto& c : cases) {
        // Each case on a fresh article.
        ArticleRow row = liveRow(u"case"_s + QString::number(++made));
        insert(row);
        article_ = Article::fromRow(row);
        int n = 0;
        for (const auto& [origin, notes] : c.highlights)
            await(annotationStore_.addHighlight(
                article_.id, highlight(article_.id + u"-hl-"_s + QString::number(++n), origin, notes)));
        for (int i = 0; i < c.articleNotes; ++i)
            await(annotationStore_.addArticleNote(article_.id, u"读后记"_s));

        auto decision = openCounted();
        click(secondary(u"彻底删除…"_s));
        ASSERT_TRUE(countsLoaded()) << c.name;
        EXPECT_EQ(message(), c.text) << c.name;
        click(secondary(u"返回"_s));
        click(secondary(u"取消"_s));
        EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::cancel);
    }
}

TEST_F(ArticleDeleteSheetTest, CountsThatCannotBeReadStayUnknownAndAreLogged)
{
    await(database_->run([](DbSession& session) {
        session.execute(u"DROP TABLE highlights"_s);
        return 0;
    }));
    auto decision = open();
    ASSERT_TRUE(waitFor([this] { return !messages("ArticleDeleteSheet", "error").empty(); }, 5s,
                        "the failed count in the log"));
    EXPECT_EQ(messages("ArticleDeleteSheet", "error"),
              std::vector<std::string>{"counting what a purge loses failed (a1)"});
    EXPECT_FALSE(sheet()->highlightCount().has_value());
    click(secondary(u"取消"_s));
    EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::cancel);
}

TEST_F(ArticleDeleteSheetTest, DismissalsAreCancel)
{
    auto byEscape = openCounted();
    QTest::keyClick(sheet(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(byEscape), 2s), ArticleDeleteDecision::cancel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto byBarrier = openCounted();
    QTest::mouseClick(sheet(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(runTask(std::move(byBarrier), 2s), ArticleDeleteDecision::cancel);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);

    auto* other = new QWidget();
    other->show();
    auto byWindow = showArticleDeleteSheet(other, article_, annotationStore_);
    delete other;
    EXPECT_EQ(runTask(std::move(byWindow), 2s), ArticleDeleteDecision::cancel);
    // The counting of the sheet that went reads on for a few statements.
    for (int i = 0; i < 5; ++i)
        await(database_->query(u"SELECT 1"_s));
}

TEST_F(ArticleDeleteSheetTest, PanelStandsAtTheBottomInItsFillAndTheRestTakesNoInput)
{
    auto* behind = new QPushButton(u"背后"_s, &window_);
    behind->setGeometry(10, 10, 100, 40);
    behind->show();
    int behindClicks = 0;
    QObject::connect(behind, &QPushButton::clicked, [&behindClicks] { ++behindClicks; });

    const QColor fill = QColor::fromRgb(0xF7F1E3);
    auto decision = openCounted({.fillColor = fill});
    QWidget* panel = sheet()->panel();
    EXPECT_EQ(panel->geometry().bottom(), window_.height() - 1);
    EXPECT_LE(panel->width(), ArticleDeleteSheet::kMaxWidth);
    EXPECT_LE(panel->height(), int(window_.height() * ArticleDeleteSheet::kMaxHeightRatio));
    const QImage shot = panel->grab().toImage();
    EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 2).rgb(), fill.rgb());
    const QImage whole = window_.grab().toImage();
    EXPECT_NE(whole.pixelColor(panel->geometry().topLeft() + QPoint(1, 1)).rgb(), fill.rgb())
        << "the top corners are round";
    EXPECT_EQ(whole.pixelColor(panel->geometry().center()).rgb(), fill.rgb());
    Screenshots(std::chrono::milliseconds(0), "LUMORA_SHOTS").ofWidget(window_, u"delete_sheet"_s);

    QTest::keyClick(behind, Qt::Key_Space);
    EXPECT_EQ(behindClicks, 0);
    click(secondary(u"取消"_s));
    EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::cancel);
}

TEST_F(ArticleDeleteSheetTest, OpensOverAnOpenSheetOfTheKit)
{
    QPushButton* below = nullptr;
    int belowClicks = 0;
    auto detail = showVaskSheetValue(&window_, [&below, &belowClicks](VaskSheetScope&) {
        below = new QPushButton(u"详情里的按钮"_s);
        QObject::connect(below, &QPushButton::clicked, [&belowClicks] { ++belowClicks; });
        return below;
    });
    ASSERT_NE(below, nullptr);
    auto decision = showArticleDeleteSheet(below, article_, annotationStore_);
    ASSERT_NE(sheet(), nullptr);
    ASSERT_TRUE(countsLoaded());
    EXPECT_EQ(sheet()->parentWidget(), VaskSheetOverlay::topmost(&window_)) << "inside the kit's sheet";
    EXPECT_EQ(sheet()->geometry(), window_.rect());

    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(belowClicks, 0) << "the sheet below takes no input meanwhile";
    // Real mouse events, so that both input guards see them.
    QTest::mouseClick(secondary(u"彻底删除…"_s), Qt::LeftButton);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(sheet()->purgeConfirm());
    QTest::mouseClick(danger(), Qt::LeftButton);
    EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::purge);

    ASSERT_NE(VaskSheetOverlay::topmost(&window_), nullptr) << "the sheet below stays open";
    QTest::mouseClick(below, Qt::LeftButton);
    EXPECT_EQ(belowClicks, 1);
    VaskSheetOverlay::topmost(&window_)->close();
    runTask(std::move(detail), 2s);
}

TEST(BatchArticleDeleteSheetTest, TheCountStandsInBothStepsAndEveryOtherCloseIsCancel)
{
    QWidget window;
    window.resize(900, 700);
    window.show();
    const auto sheetOf = [&window] {
        return window.findChild<BatchArticleDeleteSheet*>();
    };
    const auto message = [&] {
        return sheetOf()->sheet()->findChild<VaskText*>(u"articleDeleteMessage"_s)->text();
    };
    const auto secondary = [&](const QString& label) -> VaskButton* {
        for (VaskButton* button : sheetOf()->sheet()->actionsBar()->secondaryButtons()) {
            if (button->text() == label)
                return button;
        }
        return nullptr;
    };
    const auto click = [](QAbstractButton* button) {
        ASSERT_NE(button, nullptr);
        button->click();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    };

    auto decision = showBatchArticleDeleteSheet(&window, 3);
    ASSERT_NE(sheetOf(), nullptr);
    EXPECT_EQ(sheetOf()->sheet()->titleText()->text(), u"批量删除"_s);
    EXPECT_EQ(sheetOf()->sheet()->subtitleText()->text(), u"已选择 3 篇文章"_s);
    EXPECT_EQ(sheetOf()->sheet()->actionsBar()->dangerButton()->text(), u"移入回收站 (3)"_s);
    EXPECT_TRUE(message().endsWith(u"也可选择彻底删除，立即清除全部本地数据。"_s));

    click(secondary(u"彻底删除…"_s));
    EXPECT_EQ(sheetOf()->sheet()->subtitleText()->text(), u"已选择 3 篇文章 · 不可撤销"_s);
    EXPECT_EQ(sheetOf()->sheet()->actionsBar()->dangerButton()->text(), u"彻底删除 (3)"_s);
    EXPECT_EQ(message(), u"将永久删除这 3 篇文章的本地离线正文、配图以及所有划线和深度思考，"
                         u"无法通过回收站或云同步找回。"_s);
    click(secondary(u"返回"_s));
    EXPECT_FALSE(sheetOf()->purgeConfirm()) << "back goes to the first step, not out";
    EXPECT_EQ(sheetOf()->sheet()->titleText()->text(), u"批量删除"_s);
    click(secondary(u"彻底删除…"_s));
    click(sheetOf()->sheet()->actionsBar()->dangerButton());
    EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::purge);

    auto byEscape = showBatchArticleDeleteSheet(&window, 2);
    QTest::keyClick(sheetOf(), Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(byEscape), 2s), ArticleDeleteDecision::cancel);

    auto byWindowGone = showBatchArticleDeleteSheet(&window, 2);
    delete sheetOf();
    EXPECT_EQ(runTask(std::move(byWindowGone), 2s), ArticleDeleteDecision::cancel);
}
