#include "app/core/theme/app_theme.h"
#include "app/features/reader/article_content_editor_screen.h"
#include "tests/app/features/reader/original_web_fixture.h"

#include <QDir>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScreen>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Pictures of the source page and the editor for a person to look at; they run only with
// LUMORA_SCREENSHOT_DIR set, under a real (virtual) display.
class OriginalWebScreenshots : public OriginalWebTest {
protected:
    void shoot(const QString& name)
    {
        // Long enough for the page to paint and the toast to have gone.
        bool settled = false;
        QTimer::singleShot(700, qApp, [&settled] { settled = true; });
        waitFor([&] { return settled; });
        const QString file = folder_ + u'/' + name + u".png"_s;
        if (QProcess::execute(u"import"_s, {u"-window"_s, u"root"_s, file}) != 0)
            QGuiApplication::primaryScreen()->grabWindow(0).save(file);
    }

    QString folder_ = qEnvironmentVariable("LUMORA_SCREENSHOT_DIR");
};

} // namespace

TEST_F(OriginalWebScreenshots, SourcePageAndEditorInBothThemes)
{
    if (folder_.isEmpty())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    QDir().mkpath(folder_);
    window_.move(0, 0);
    for (const PaperTheme theme : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString suffix = theme == PaperTheme::night ? u"night"_s : u"paper"_s;
        theme_.setTheme(theme);
        AppTheme::forPaperTheme(theme).applyTo(*qApp);

        const Article thin = bareLink(u"shot-thin-"_s + suffix, at(u"/thin/1"_s));
        auto idle = openScreen(thin, {.capture = true, .replaceBody = false});
        ASSERT_TRUE(settledOn(*idle, u"/thin/1"_s));
        shoot(u"source_idle_"_s + suffix);
        idle.reset();

        const Article bare = bareLink(u"shot-good-"_s + suffix, at(u"/good"_s));
        auto saved = openScreen(bare, {.capture = true, .replaceBody = false});
        ASSERT_TRUE(waitFor([&] { return saved->phase() == OriginalWebScreen::Phase::saved; },
                            std::chrono::seconds(30)));
        shoot(u"source_saved_"_s + suffix);
        saved.reset();

        const Article stored =
            storedArticle(u"shot-edit-"_s + suffix, at(u"/good"_s),
                          u"# 慢读的理由\n\n慢一点读，才看得见作者留下的停顿与转折。\n\n- 一\n- 二\n"_s);
        ArticleContentEditorScreen editor(
            stored, {.repository = &repository_, .theme = &theme_, .toast = &toast_}, &window_);
        editor.setGeometry(window_.rect());
        editor.show();
        ASSERT_TRUE(waitFor([&] { return !editor.loading(); }));
        editor.bodyField()->appendPlainText(u"\n新加的一段。"_s);
        shoot(u"editor_"_s + suffix);
    }
}
