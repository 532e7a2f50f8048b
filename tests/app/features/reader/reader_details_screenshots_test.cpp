// Pictures of the detail sheet and the notes screen for a person to look at, in the paper skin
// and under the night theme; they run only with LUMORA_SCREENSHOT_DIR set.

#include "app/core/theme/app_theme.h"
#include "app/features/reader/details/article_detail_sheet.h"
#include "app/features/reader/notes_screen/article_notes_screen.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/screenshots.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

// The reader screen fixture supplies the stores, the clock and the toast; this class adds only the
// picture taker that both shots of a theme share.
class ReaderDetailsScreenshots : public ReaderScreenTest {
protected:
    Screenshots shots_{std::chrono::milliseconds(400)};
};

TEST_F(ReaderDetailsScreenshots, DetailSheetAndNotesScreenInBothThemes)
{
    // Checked before anything is stored or shown, so a run without the folder ends here as skipped
    // instead of failing.
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    Article article =
        saveArticle(u"慢读的理由：在信息洪流里，给自己留一段安静的阅读时间"_s, ArticleStatus::Reading, 0.42);
    article.author = u"林间"_s;
    article.url = u"https://example.com/posts/slow-reading?from=feed"_s;
    const Collection collection = await(collections_.createCollection(u"阅读方法"_s));
    await(collections_.addToCollection(article.id, collection.id));
    // Keeps what addHighlight returned, because the notes screen takes its highlights as an
    // argument. The article note added after the loop is not passed along; it exists only in the
    // annotation store.
    QList<Highlight> highlights;
    const QStringList quotes{u"慢一点读，才能读出字里行间的意思。"_s,
                             u"读书不是为了记住，而是为了改变看问题的方式。"_s,
                             u"每一次停顿，都是一次和作者的对话。"_s};
    for (int index = 0; index < quotes.size(); ++index) {
        Highlight highlight;
        highlight.quote = quotes[index];
        highlight.startPos = {1, index};
        highlight.endPos = {1, index + 4};
        // Spreads the highlights through the article: indexes 0, 1 and 2 give 0.15, 0.45 and 0.75.
        highlight.percentage = 0.15 + 0.3 * index;
        highlight.color = index == 1 ? HighlightColor::Blue : HighlightColor::Red;
        highlight.createdAt = clock_.now();
        // The last highlight stays without a note, so the picture shows cards of both kinds. Two
        // highlight notes plus the article note make the noteCount of 3 given to the sheet.
        if (index != 2)
            highlight.notes = {
                HighlightNote{.id = u"note-shot-%1"_s.arg(index),
                              .content = index == 0 ? u"**停顿**是阅读的呼吸。\n\n- 先读完\n- 再回看"_s
                                                    : u"想起了 `精读` 和 *泛读* 的区别。"_s,
                              .createdAt = clock_.now()}};
        highlights << await(annotationStore_.addHighlight(article.id, highlight));
    }
    await(annotationStore_.addArticleNote(
        article.id, u"## 读后\n\n> 慢就是快\n\n这篇文章让我重新安排了每天的阅读时间。"_s));

    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString suffix = theme == PaperTheme::night ? u"night"_s : u"paper"_s;
        // Applied to the whole application before the window is built, so its widgets start out in
        // the theme being pictured.
        AppTheme::forPaperTheme(theme).applyTo(*qApp);
        const ReaderOptions options = resolveReaderOptions(ReaderOptions(), theme);
        QWidget window;
        window.resize(900, 820);
        window.setAutoFillBackground(true);
        // Auto-fill paints the Window role, so the skin's background has to be put there to appear
        // behind the sheet and the notes.
        QPalette palette = window.palette();
        palette.setColor(QPalette::Window, options.skin().background());
        window.setPalette(palette);
        window.show();

        auto* sheet = new ArticleDetailSheet(window,
                                             {.article = article,
                                              .options = options,
                                              .highlightCount = 3,
                                              .noteCount = 3,
                                              .collections = {collection}},
                                             {.onOpenOriginal = [] {},
                                              .onShare =
                                                  [] {
                                                  }},
                                             {.repository = &repository_, .toast = &toast_});
        // The statistics arrive after the sheet is built; a picture taken earlier would show it
        // still loading.
        ASSERT_TRUE(waitFor([&] { return !sheet->statisticsLoading(); }));
        shots_.ofWidget(window, u"detail_sheet_"_s + suffix);
        // The posted events are run after closing, so the sheet's closing work is done before the
        // notes screen opens on the same window.
        sheet->close();
        waitForPostedEvents();

        auto* notes =
            new ArticleNotesScreen({.article = article, .options = options, .highlights = highlights},
                                   {.annotationStore = &annotationStore_,
                                    .annotations = &annotations_,
                                    .toast = &toast_,
                                    .clock = &clock_},
                                   &window);
        // The window has no layout and is already visible, so the new child must be sized and
        // shown by hand.
        notes->setGeometry(window.rect());
        notes->show();
        // The end of loading alone is not enough, since the cards may still be under construction
        // at that point.
        ASSERT_TRUE(waitFor([&] { return !notes->loading() && notes->allCardsBuilt(); }));
        shots_.ofWidget(window, u"notes_screen_"_s + suffix);
        delete notes;
    }
    // The theme belongs to the application object, which outlives this test, so the loop's last
    // value, night, is replaced.
    AppTheme::forPaperTheme(PaperTheme::warmPaper).applyTo(*qApp);
}
