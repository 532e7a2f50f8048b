/*
 * Opens the custom font sheet over a real window and drives it with clicks and keys, checking what
 * it shows, what it returns and what it leaves in the store and the log. The fixture stands in for
 * the toast and the file picker with its own callbacks, so a test sets the path to pick and then
 * clicks the import button. The sheet runs as a coroutine that writes its end to a shared outcome,
 * and a test that expects a result waits for that outcome to close before reading it.
 */
#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_text.h"
#include "app/features/reader/options/custom_font_loader.h"
#include "app/features/reader/options/custom_font_sheet.h"
#include "tests/app/features/reader/custom_font_fixture.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QDialog>
#include <QPointer>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// A sheet's outcome, filled in when it closes.
struct SheetOutcome {
    bool closed = false;
    std::optional<QString> chosen;
};

// Runs at the call up to its first wait and goes on when the sheet closes. `selected`, `services`
// and `outcome` are taken by value, so they live in the coroutine's frame. `window` and `store`
// are only referred to and must outlive the sheet.
QCoro::Task<> showInto(QWidget* window, std::optional<QString> selected, CustomFontStore& store,
                       CustomFontSheetServices services, std::shared_ptr<SheetOutcome> outcome)
{
    QCoro::Task<std::optional<QString>> showing =
        showCustomFontSheet(window, std::move(selected), store, std::move(services));
    const std::optional<QString> chosen = co_await std::move(showing);
    // The choice is stored before the flag, so whoever sees `closed` set can read `chosen`.
    outcome->chosen = chosen;
    outcome->closed = true;
}

// Reads the accessible name, whatever kind of widget carries the text. A missing child gives an
// empty string, so the comparison fails instead of the test crashing.
QString fontSheetText(QWidget* parent, const QString& objectName)
{
    auto* text = parent->findChild<QWidget*>(objectName);
    return text ? text->accessibleName() : QString();
}

} // namespace

class CustomFontSheetTest : public CustomFontTest {
protected:
    CustomFontSheetTest()
    {
        // The height matters to the limit checked below: 0.72 of 700 lets the panel be at most 504
        // high.
        window_.resize(900, 700);
        window_.show();
    }

    // A sheet left open goes before the test does, so its opener ends.
    ~CustomFontSheetTest() override
    {
        // Nothing to end when the test opened no sheet or has already seen it close.
        if (!outcome_ || outcome_->closed)
            return;
        if (VaskSheetHost* host = VaskSheetHost::topmost(&window_))
            host->close();
        // The coroutine still refers to the window and the store, so it has to end before they are
        // destroyed.
        waitClosed();
    }

    // Opens the sheet and waits until it has read its list.
    CustomFontSheet* open(std::optional<QString> selected = std::nullopt)
    {
        CustomFontSheetServices services;
        services.toast = [this](QWidget*, const QString& text) {
            toasts_.append(text);
        };
        services.pickFile = [this](QWidget*) -> QCoro::Task<std::optional<QString>> {
            // Read when the sheet asks for a file, so a test can set `pick_` after open() and
            // before its click.
            std::optional<QString> path = pick_;
            co_return path;
        };
        outcome_ = std::make_shared<SheetOutcome>();
        QCoro::Task<> showing = showInto(&window_, std::move(selected), store_, services, outcome_);
        // Kept in the fixture because the sheet stays open after this method returns.
        showing_.emplace(std::move(showing));
        CustomFontSheet* sheet = nullptr;
        // Finding the widget is not enough, as fonts() has no value until the list is read. A
        // timeout is reported but does not stop the test, so callers still assert on the pointer.
        EXPECT_TRUE(waitFor([&] {
            sheet = window_.findChild<CustomFontSheet*>();
            return sheet && sheet->fonts().has_value();
        }));
        return sheet;
    }

    void waitClosed()
    {
        // Needs an earlier open(), which creates `outcome_`.
        EXPECT_TRUE(waitFor([this] { return outcome_->closed; }));
    }

    QWidget window_;
    QStringList toasts_;
    std::optional<QString> pick_;
    std::shared_ptr<SheetOutcome> outcome_;
    std::optional<QCoro::Task<>> showing_;
};

TEST_F(CustomFontSheetTest, AnEmptyListInvitesAnImport)
{
    CustomFontSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    auto* host = VaskSheetHost::topmost(&window_);
    ASSERT_NE(host, nullptr);
    EXPECT_EQ(host->sheet()->titleText()->text(), u"我的字体"_s);
    EXPECT_EQ(host->sheet()->subtitleText()->text(), u"导入的字体仅保存在本机，不占用云空间"_s);
    EXPECT_EQ(fontSheetText(sheet, u"customFontEmptyTitle"_s), u"还没有导入字体"_s);
    EXPECT_EQ(fontSheetText(sheet, u"customFontEmptyHint"_s), u"支持 ttf / otf / woff 格式"_s);
    EXPECT_FALSE(sheet->importButton()->isBusy());
    // At most 0.72 of the window's height.
    EXPECT_LE(host->panel()->height(), static_cast<int>(window_.height() * 0.72));
}

TEST_F(CustomFontSheetTest, AnImportedFontIsListedFirstAndClosesTheSheetWithItsName)
{
    // Imported through the store directly, so the sheet opens with a list and a current font.
    const CustomFontMeta older = runTask(store_.importFont(picked(u"older.ttf"_s)));
    clock_.advance(1s);
    CustomFontSheet* sheet = open(older.fileName);
    ASSERT_NE(sheet, nullptr);
    pick_ = picked(u"My Font.TTF"_s);
    QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
    waitClosed();

    const QList<CustomFontMeta> fonts = runTask(store_.list());
    ASSERT_EQ(fonts.size(), 2);
    EXPECT_EQ(fonts[0].displayName, u"My Font"_s);
    EXPECT_EQ(outcome_->chosen, fonts[0].fileName);
    // The picked file holds DejaVu Sans, so getting that family back shows the new font was loaded
    // for preview.
    EXPECT_EQ(previewFontFamily(CustomFontStore::previewFamilyOf(fonts[0].fileName)), u"DejaVu Sans"_s);
    const auto imported = behaviors("custom_font_imported");
    // Two fonts were imported, but only the one that went through the sheet is expected to log
    // this event.
    ASSERT_EQ(imported.size(), 1u);
    EXPECT_EQ(imported[0]["input"]["displayName"], "My Font");
    EXPECT_TRUE(toasts_.isEmpty());
}

TEST_F(CustomFontSheetTest, AFailedImportSaysWhyAndKeepsTheSheetOpen)
{
    struct Case {
        QString file;
        QString toast;
        // The start of the expected warning; what follows it is left open.
        std::string logged;
    };
    const QList<Case> cases = {
        {u"plain"_s, CustomFontSheet::kFormatToast, "custom font import rejected: 不支持的字体格式：."},
        {u"missing.ttf"_s, CustomFontSheet::kFailedToast, "custom font import failed: "},
    };
    CustomFontSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file.toStdString());
        // Emptied for each case, or the wait below would end at once on the previous toast.
        toasts_.clear();
        // "plain" is a real font without a suffix, so its name alone gets it rejected.
        // "missing.ttf" has a good suffix but is never written, so the import fails later, at the
        // copy.
        pick_ = c.file == u"plain"_s ? picked(c.file) : home_.path() + u"/picked/"_s + c.file;
        QTest::mouseClick(sheet->importButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([this] { return !toasts_.isEmpty(); }));
        EXPECT_EQ(toasts_, QStringList{c.toast});
        EXPECT_FALSE(sheet->isImporting());
        EXPECT_FALSE(sheet->importButton()->isBusy());
        EXPECT_FALSE(outcome_->closed);
        bool logged = false;
        // Warnings of both cases pile up in the log. The two prefixes differ, so the first case's
        // message cannot satisfy the second.
        for (const std::string& message : messages("Reader", "warn"))
            logged = logged || message.starts_with(c.logged);
        EXPECT_TRUE(logged);
    }
    EXPECT_TRUE(runTask(store_.list()).isEmpty());
    EXPECT_TRUE(folderFiles().isEmpty());
}

TEST_F(CustomFontSheetTest, TheCurrentFontIsCheckedOthersCanBeDeletedAndATapChoosesOne)
{
    // One second between imports gives the order newest first: third, newer, older.
    const CustomFontMeta older = runTask(store_.importFont(picked(u"Older.ttf"_s)));
    clock_.advance(1s);
    const CustomFontMeta newer = runTask(store_.importFont(picked(u"Newer.ttf"_s)));
    clock_.advance(1s);
    const CustomFontMeta third = runTask(store_.importFont(picked(u"Third.otf"_s)));
    CustomFontSheet* sheet = open(older.fileName);
    ASSERT_NE(sheet, nullptr);

    QWidget* current = sheet->rowOf(older.fileName);
    ASSERT_NE(current, nullptr);
    EXPECT_NE(current->findChild<QWidget*>(u"customFontCheck"_s), nullptr);
    // The font in use carries the check mark and offers no delete button.
    EXPECT_EQ(current->findChild<QAbstractButton*>(u"customFontDelete"_s), nullptr);
    EXPECT_EQ(fontSheetText(current, u"customFontSample"_s), CustomFontSheet::kSample);
    EXPECT_EQ(fontSheetText(current, u"customFontName"_s), u"Older"_s);

    // Deleting asks first; "删除" removes the font and its row.
    auto* remove = sheet->rowOf(newer.fileName)->findChild<QAbstractButton*>(u"customFontDelete"_s);
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->toolTip(), u"删除该字体"_s);
    QTest::mouseClick(remove, Qt::LeftButton);
    QDialog* dialog = nullptr;
    // The dialog comes up from the event loop after the click, so it is polled for until visible.
    ASSERT_TRUE(waitFor([&] {
        dialog = window_.findChild<QDialog*>(u"confirmDestructiveDialog"_s);
        return dialog && dialog->isVisible();
    }));
    QTest::mouseClick(dialog->findChild<QAbstractButton*>(u"deleteButton"_s), Qt::LeftButton);
    // The deletion also ends later; the row's absence marks that the list was read again or
    // updated.
    ASSERT_TRUE(waitFor([&] { return sheet->rowOf(newer.fileName) == nullptr; }));
    EXPECT_EQ(runTask(store_.list()), (QList<CustomFontMeta>{third, older}));
    EXPECT_EQ(behaviors("custom_font_deleted").size(), 1u);

    QTest::mouseClick(sheet->rowOf(third.fileName), Qt::LeftButton);
    waitClosed();
    EXPECT_EQ(outcome_->chosen, third.fileName);
    const auto applied = behaviors("custom_font_applied");
    ASSERT_EQ(applied.size(), 1u);
    EXPECT_EQ(applied[0]["input"]["fileName"], third.fileName.toStdString());
}

TEST_F(CustomFontSheetTest, ClosingWithoutAChoiceGivesNothing)
{
    CustomFontSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QTest::keyClick(VaskSheetHost::topmost(&window_), Qt::Key_Escape);
    waitClosed();
    // Escape ends the coroutine like a choice does, but with no value.
    EXPECT_FALSE(outcome_->chosen);
}
