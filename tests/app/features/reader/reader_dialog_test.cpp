/*
 * Checks that dialogs and the delete sheet opened from the reader take their colours from the
 * reader's skin, even when the window around them wears another theme, and that closing them
 * settles the awaited answer. The widget tests open a dialog over a window, find it among that
 * window's children, inspect its palette, style or pixels, then close it and run the returned task
 * to read the result. A button gives a value through the dialog scope, while Escape or the loss of
 * the window gives an empty optional. The dialog must exist as soon as the show function returns,
 * because it is looked up before the task is run.
 */
#include "account/src/ui/vask_actions_bar.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet.h"
#include "app/features/reader/reader_dialog.h"
#include "tests/app/features/reader/reader_progress_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Keeps the default for the other options, so a difference between two dialogs can come only from
// the skin.
ReaderOptions withSkin(const ReaderSkin& skin)
{
    return ReaderOptions().copyWith({.skin = skin});
}

// A dialog's content as the confirmations build it: "取消" and a red "删除".
QWidget* confirmation(ReaderDialogScope& scope)
{
    auto* content = new QWidget();
    auto* layout = new QVBoxLayout(content);
    auto* cancel = new QPushButton(u"取消"_s);
    auto* remove = new QPushButton(u"删除"_s);
    remove->setObjectName(u"deleteButton"_s);
    AppTheme::setRole(remove, WidgetRole::destructiveButton);
    // The scope is captured by reference, so it has to live for as long as the buttons can be
    // clicked.
    QObject::connect(cancel, &QPushButton::clicked, [&scope] { scope.close(false); });
    QObject::connect(remove, &QPushButton::clicked, [&scope] { scope.close(true); });
    layout->addWidget(cancel);
    layout->addWidget(remove);
    return content;
}

// Owns the shown window that serves as parent for most dialogs here; the open ones are found
// through it, by object name or by type.
class ReaderDialogTest : public ReaderProgressTest {
protected:
    ReaderDialogTest()
    {
        window_.resize(900, 700);
        window_.show();
    }

    QDialog* openDialog() { return window_.findChild<QDialog*>(u"readerDialog"_s); }
    ArticleDeleteSheet* openSheet() { return window_.findChild<ArticleDeleteSheet*>(); }

    QWidget window_;
    // Pictures to look at when LUMORA_SHOTS names a folder.
    const Screenshots shots_{std::chrono::milliseconds(0), "LUMORA_SHOTS"};
};

} // namespace

TEST(ReaderDialogTheme, FollowsTheSkinNotThePaperTheme)
{
    for (const ReaderSkin& skin : ReaderSkin::all()) {
        const AppTheme theme = readerDialogTheme(withSkin(skin));
        // Only the skin's darkness picks the theme: dark skins map to night, and the others to
        // pure white whatever their own tint.
        const AppTheme expected =
            skin.isDark() ? AppTheme::dark(PaperTheme::night) : AppTheme::light(PaperTheme::pureWhite);
        EXPECT_EQ(theme.paperTheme(), expected.paperTheme()) << skin.id().toStdString();
        EXPECT_EQ(theme.roles().dark, skin.isDark()) << skin.id().toStdString();
        EXPECT_EQ(theme.roles().page, expected.roles().page) << skin.id().toStdString();
    }
}

TEST_F(ReaderDialogTest, NightSkinDialogIsDarkAndReturnsItsValue)
{
    // The application itself shows a light paper theme meanwhile.
    window_.setPalette(AppTheme::light(PaperTheme::sageGreen).palette());
    auto answer = showReaderDialog<bool>(&window_, withSkin(ReaderSkin::night), confirmation);
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    const AppTheme night = AppTheme::dark(PaperTheme::night);
    // Compared with a separately built night theme, so a colour leaking in from the sage green
    // window would show up as a difference.
    EXPECT_EQ(dialog->palette().color(QPalette::Window), night.roles().surface);
    EXPECT_EQ(dialog->palette().color(QPalette::WindowText), night.roles().text);
    EXPECT_EQ(dialog->styleSheet(), night.styleSheet());
    EXPECT_TRUE(dialog->isModal());
    shots_.ofWidget(*dialog, u"reader_dialog_night"_s);

    dialog->findChild<QPushButton*>(u"deleteButton"_s)->click();
    // The optional separates an answer from none: a cancel click would give false, not an empty
    // optional.
    EXPECT_EQ(runTask(std::move(answer), 2s), std::optional<bool>(true));
}

TEST_F(ReaderDialogTest, LightSkinDialogIsLightAndEscapeGivesNothing)
{
    auto answer = showReaderDialog<bool>(&window_, withSkin(ReaderSkin::rice), confirmation);
    QDialog* dialog = openDialog();
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->palette().color(QPalette::Window),
              AppTheme::light(PaperTheme::pureWhite).roles().surface);
    // Escape goes past both buttons, so neither close(false) nor close(true) runs and the result
    // stays empty.
    QTest::keyClick(dialog, Qt::Key_Escape);
    EXPECT_EQ(runTask(std::move(answer), 2s), std::nullopt);
}

TEST_F(ReaderDialogTest, DialogGoneWithItsWindowGivesNothing)
{
    // Created on the heap, unlike the fixture's window, so the test can destroy it while the
    // dialog is still open.
    auto* host = new QWidget();
    host->show();
    auto answer = showReaderDialog<bool>(host, withSkin(ReaderSkin::paper), confirmation);
    delete host;
    // The two-second limit matters here: a task still waiting for a dialog that no longer exists
    // must end with nothing, not hang.
    EXPECT_EQ(runTask(std::move(answer), 2s), std::nullopt);
}

TEST_F(ReaderDialogTest, DeleteSheetTakesTheSkinBackgroundAndTheme)
{
    const Article article = storeArticle(u"a1"_s);
    const struct {
        const ReaderSkin* skin;
        AppTheme theme;
    } cases[] = {{&ReaderSkin::night, AppTheme::dark(PaperTheme::night)},
                 {&ReaderSkin::green, AppTheme::light(PaperTheme::pureWhite)}};
    for (const auto& c : cases) {
        auto decision = showReaderArticleDeleteSheet(article, &window_, withSkin(*c.skin), annotationStore_);
        ArticleDeleteSheet* sheet = openSheet();
        ASSERT_NE(sheet, nullptr);
        // The count is an empty optional until it has been read from the store; the sheet is
        // inspected only in its loaded state.
        ASSERT_TRUE(waitFor([sheet] { return sheet->highlightCount().has_value(); }));
        const QImage shot = sheet->panel()->grab().toImage();
        // Samples the middle of the second row from the bottom, at (300, 398) for a 600 by 400
        // image. The size comes from the image itself because a grab may hold more pixels than the
        // widget's logical size.
        EXPECT_EQ(shot.pixelColor(shot.width() / 2, shot.height() - 2).rgb(), c.skin->background().rgb())
            << c.skin->id().toStdString();
        shots_.ofWidget(window_, u"reader_delete_sheet_"_s + c.skin->id());
        VaskButton* recycle = sheet->sheet()->actionsBar()->dangerButton();
        // The panel follows the skin's own background, but the button's colours come from the
        // theme chosen for that skin, so the two are checked against different sources.
        EXPECT_EQ(recycle->fillColor(), c.theme.roles().error) << c.skin->id().toStdString();
        EXPECT_EQ(recycle->contentColor(), c.theme.roles().onError);
        recycle->click();
        EXPECT_EQ(runTask(std::move(decision), 2s), ArticleDeleteDecision::recycle);
        // Deferred deletions are flushed explicitly so that the closed sheet is gone; otherwise
        // openSheet could find it again in the next pass.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
}
