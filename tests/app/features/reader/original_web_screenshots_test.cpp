/*
 * Takes three pictures in each of two themes: the source page before a capture, the source page
 * with its body saved, and the content editor with a changed text. The pages come from the
 * fixture's local server, and each picture waits until the screen has reached the state it is to
 * show.
 */
#include "app/core/theme/app_theme.h"
#include "app/features/reader/original/article_content_editor_screen.h"
#include "tests/app/features/reader/original_web_fixture.h"
#include "tests/support/screenshots.h"

#include <QPlainTextEdit>

using namespace Qt::StringLiterals;

namespace {

// Pictures of the source page and the editor for a person to look at; they run only with
// LUMORA_SCREENSHOT_DIR set, under a real (virtual) display.
class OriginalWebScreenshots : public OriginalWebTest {
protected:
    // Long enough for the page to paint and the toast to have gone.
    Screenshots shots_{std::chrono::milliseconds(700)};
};

} // namespace

TEST_F(OriginalWebScreenshots, SourcePageAndEditorInBothThemes)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    window_.move(0, 0);
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString suffix = theme == PaperTheme::night ? u"night"_s : u"paper"_s;
        // The screens get theme_ through their services, while applyTo changes the application
        // itself; a picture needs both.
        theme_.setTheme(theme);
        AppTheme::forPaperTheme(theme).applyTo(*qApp);

        // Both rounds use one repository, so the suffix keeps the ids apart: "shot-thin-paper" and
        // "shot-thin-night".
        const Article thin = bareLink(u"shot-thin-"_s + suffix, at(u"/thin/1"_s));
        auto idle = openScreen(thin, {.capture = true, .replaceBody = false});
        ASSERT_TRUE(settledOn(*idle, u"/thin/1"_s));
        shots_.ofScreen(u"source_idle_"_s + suffix);
        // Removed before the next screen opens on the same window and area.
        idle.reset();

        const Article bare = bareLink(u"shot-good-"_s + suffix, at(u"/good"_s));
        auto saved = openScreen(bare, {.capture = true, .replaceBody = false});
        ASSERT_TRUE(waitFor([&] { return saved->phase() == OriginalWebScreen::Phase::saved; },
                            std::chrono::seconds(30)));
        shots_.ofScreen(u"source_saved_"_s + suffix);
        saved.reset();

        const Article stored =
            storedArticle(u"shot-edit-"_s + suffix, at(u"/good"_s),
                          u"# 慢读的理由\n\n慢一点读，才看得见作者留下的停顿与转折。\n\n- 一\n- 二\n"_s);
        ArticleContentEditorScreen editor(
            stored, {.repository = &repository_, .theme = &theme_, .toast = &toast_}, &window_);
        editor.setGeometry(window_.rect());
        editor.show();
        // The paragraph is added only once the stored body is in the field, so the picture shows
        // both.
        ASSERT_TRUE(waitFor([&] { return !editor.loading(); }));
        editor.bodyField()->appendPlainText(u"\n新加的一段。"_s);
        shots_.ofScreen(u"editor_"_s + suffix);
    }
}
