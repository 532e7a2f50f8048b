// The data screen over a real library: counts, the restore through its guide, picker and preview
// sheets into the workspace's library, its toasts, and pictures of the pane and its sheets in warm
// paper and night (only when LUMORA_SCREENSHOT_DIR names a folder; run under xvfb-run with xcb).

#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_text.h"
#include "account/src/utils/share_service.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/data_screen/export_data_screen.h"
#include "app/features/export/data_screen/import_preview_sheet.h"
#include "app/features/settings/settings_tile.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QFile>
#include <QLabel>
#include <QVBoxLayout>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

// The save dialog, answered by the test (none: cancelled).
class SaveAnswerDesktop final : public ShareDesktop {
public:
    // Read each time a save path is asked for, so a test sets it before it activates the choice
    // that saves.
    std::optional<QString> answer;
    void copyText(const QString&) override {}
    std::optional<QString> chooseSavePath(const QString&, QWidget*) override { return answer; }
    void showFolder(const QString&) override {}
};

// A name of up to 40 characters stays whole. At 41 it keeps its first 24 and last 8 characters
// around one ellipsis, 33 in all, so the date at the front and the end of the name both stay
// readable.
TEST(ImportPreviewTextsTest, LongFileNamesAreShortenedInTheMiddle)
{
    const QString forty = u"lumora_archive_20260115_100000_abcdefghi"_s;
    // Checks the sample itself: if it were not exactly 40 long, the two cases below would no
    // longer sit on either side of the limit.
    ASSERT_EQ(forty.size(), 40);
    EXPECT_EQ(ellipsizeMiddle(forty), forty);
    const QString fortyOne = forty + u'j';
    EXPECT_EQ(ellipsizeMiddle(fortyOne), u"lumora_archive_20260115_…cdefghij"_s);
    EXPECT_EQ(ellipsizeMiddle(fortyOne).size(), 24 + 1 + 8);
}

// Puts one data screen in a shown window over the base fixture's repository, database, preferences
// and clock. The tests drive it as a user does, through rows and sheet buttons, and read the
// outcome from labels, sheets and toasts. The screen works asynchronously, so the tests wait for a
// state before they act on it or check it.
class ExportDataScreenTest : public RepositoryTest {
protected:
    ExportDataScreenTest()
    {
        window_.resize(760, 760);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        // The window has to be shown, because the helpers below rely on isVisible(), which is
        // false for any child of a hidden window.
        window_.show();
    }

    // A statistics count still running would outlive the test's database.
    ~ExportDataScreenTest() override
    {
        // The screens go first, so that they can start no further work. The database is drained
        // again after the background wait, to cover work queued on it in the meantime.
        qDeleteAll(window_.findChildren<ExportDataScreen*>());
        database_->drain(std::chrono::seconds(10));
        waitForBackgroundWork();
        database_->drain(std::chrono::seconds(10));
    }

    // Styles the application from the controller's current theme before it builds the screen, so a
    // test that wants another theme sets it before calling this.
    ExportDataScreen* openScreen()
    {
        AppTheme::forPaperTheme(theme_.current()).applyTo(*qApp);
        auto* screen = new ExportDataScreen({.theme = &theme_,
                                             .toast = &toast_,
                                             .exports = &exports_,
                                             .imports = &imports_,
                                             .share = &share_,
                                             .chooseBackupFile = [this](QWidget*) {
                                                 // Evaluated when the picker is asked for, not when
                                                 // the screen is built, so a test may set picked_
                                                 // after openScreen(). An empty path stands for a
                                                 // cancelled picker.
                                                 return picked_;
                                             }});
        // Adding the screen to the layout makes it a child of window_, which is how the destructor
        // and the search helpers find it.
        window_.layout()->addWidget(screen);
        return screen;
    }

    // The toast's message as its accessible name, or an empty string while no toast is up.
    QString toastText() const
    {
        return toast_.visibleToast() ? toast_.visibleToast()->accessibleName() : QString();
    }
    // Compares the whole text. A toast still up with the same text would satisfy it at once, so
    // steps that follow each other in one test need to expect different texts.
    bool waitForToast(const QString& text)
    {
        return waitFor([&] { return toastText() == text; });
    }
    // Waits for a visible button with this label and clicks it. The assertion ends only this
    // helper, so a test that goes on after a missing button fails again further down.
    void pressSheetAction(const QString& label)
    {
        VaskButton* found = nullptr;
        waitFor([&] {
            for (VaskButton* button : window_.findChildren<VaskButton*>()) {
                if (button->text() == label && button->isVisible())
                    found = button;
            }
            return found != nullptr;
        });
        ASSERT_NE(found, nullptr) << label.toStdString();
        found->click();
    }
    // Looks once without waiting and gives null when there is no such visible button. Callers wrap
    // it in waitFor when the sheet may still be opening.
    VaskButton* sheetAction(const QString& label)
    {
        for (VaskButton* button : window_.findChildren<VaskButton*>()) {
            if (button->text() == label && button->isVisible())
                return button;
        }
        return nullptr;
    }
    // A VaskText counts even while hidden, a QLabel only while visible. A negative check therefore
    // also proves that no hidden VaskText holds the text.
    bool sheetShows(const QString& text)
    {
        for (VaskText* shown : window_.findChildren<VaskText*>()) {
            if (shown->text() == text)
                return true;
        }
        for (QLabel* shown : window_.findChildren<QLabel*>()) {
            if (shown->text() == text && shown->isVisible())
                return true;
        }
        return false;
    }
    // Closed means that the host object is gone, not merely hidden, so a later findChild cannot
    // return the old sheet.
    bool waitForSheetClosed()
    {
        return waitFor([&] { return window_.findChild<VaskSheetHost*>() == nullptr; });
    }
    // Fetches the tile anew on each round, since a row at work is not a navigation row, and waits
    // until it is an enabled navigation row before activating it.
    void tap(ExportDataScreen* screen, const QString& title)
    {
        SettingsTile* row = nullptr;
        waitFor([&] {
            row = screen->tile(title);
            return row != nullptr && row->isEnabled() && row->type() == TileType::navigation;
        });
        ASSERT_NE(row, nullptr) << title.toStdString();
        row->activate();
    }

    // A library of three articles in another folder, exported as the archive the user picks.
    QString exportedArchive()
    {
        // The source library has its own database, preferences, bus and data folder, so what is
        // saved here does not show up in repository_, and the archive's articles are new to it
        // when restored.
        const QString folder = home_.makeFolder(u"source"_s);
        std::unique_ptr<AppDatabase> database = makeDatabase(folder + u"/content.sqlite"_s);
        Preferences preferences(folder + u"/lumora.conf"_s);
        UniqueMillis millis;
        SaveBus bus;
        const QString data = home_.makeFolder(u"source/data"_s);
        ArticleRepository source(
            *database, std::make_unique<ParseService>(network_, ParseServiceOptions{}),
            ArticleRepositoryServices{preferences, bus, millis, network_},
            ArticleRepositoryOptions{.dataDirResolver = [data]() -> QCoro::Task<QString> {
                co_return QString(data);
            }});
        AnnotationStore annotations(source.store());
        const QStringList titles{u"长期主义的阅读方法"_s, u"如何做一份好的读书笔记"_s, u"专注与深度工作"_s};
        // Each round saves one article with one image and one highlight that carries one note.
        // That is where the later "3 篇文章 · 3 条划线 · 3 条想法" comes from.
        for (const QString& title : titles) {
            const Article saved =
                await(source.saveImported({.title = title,
                                           .url = {},
                                           .author = {},
                                           .source = ArticleSource::Imported,
                                           .savedAt = clock_.now(),
                                           .imageStatus = ImageStatus::None,
                                           .markdown = u"# "_s + title + u"\n\n正文。![](images/a.png)\n"_s,
                                           .images = {{u"a.png"_s, "png"}}}));
            await(annotations.addHighlight(saved.id,
                                           Highlight{.id = u"hl-"_s + saved.id,
                                                     .quote = u"慢即是快。"_s,
                                                     .createdAt = clock_.now(),
                                                     .notes = {HighlightNote{.id = u"note-"_s + saved.id,
                                                                             .content = u"想法"_s,
                                                                             .createdAt = clock_.now()}}}));
        }
        ExportService exports(source, *database, preferences, clock_);
        // The export reads from the source database, so it has to finish before the database is
        // closed below.
        const QString zip = await(exports.exportFullArchiveZip());
        database->close();
        return zip;
    }

    PaperThemeController theme_{preferences_};
    AppToast toast_{clock_};
    // Declared before share_, which is constructed from it.
    SaveAnswerDesktop desktop_;
    ShareService share_{desktop_};
    // Both services dereference database_ while this fixture's members are initialised, so the
    // base class must have created it in its own constructor.
    ExportService exports_{repository_, *database_, preferences_, clock_};
    ImportService imports_{repository_, *database_, preferences_, clock_};
    // Declared after the services, so it is destroyed before them, along with any widget that
    // still points to them.
    QWidget window_;
    QString picked_;
    Screenshots shots_{std::chrono::milliseconds(500)};
};

// Follows one archive twice through the same screen: the first restore adds all three articles,
// the second finds nothing left to do.
TEST_F(ExportDataScreenTest, AnEmptyLibraryShowsItsCountsAndTheArchiveRestoresIntoIt)
{
    ExportDataScreen* screen = openScreen();
    ASSERT_TRUE(waitFor([&] { return screen->statisticsLabel()->text() == u"还没有收藏内容"_s; }));
    EXPECT_TRUE(waitFor([&] { return screen->tile(u"全库备份"_s)->valueLabel()->text() == u"约 0 KB"_s; }));
    shots_.ofScreen(u"data_pane_warm_paper"_s);

    int announced = 0;
    // Counts the announcements of the fixture's store only. exportedArchive() saves into a store
    // of its own and leaves the count at 0.
    repository_.store().addChangeListener([&announced] { ++announced; });
    picked_ = exportedArchive();
    tap(screen, u"导入恢复"_s);
    ASSERT_TRUE(waitFor([&] { return sheetShows(u"备份文件从哪来"_s); }));
    EXPECT_FALSE(sheetShows(u"已开启自动备份？在「自动备份」页可直接从快照恢复。"_s));
    shots_.ofScreen(u"restore_guide_warm_paper"_s);
    pressSheetAction(u"选择备份文件（.zip / .json）"_s);

    ASSERT_TRUE(waitFor([&] { return sheetAction(u"开始导入（3 篇）"_s) != nullptr; }));
    EXPECT_TRUE(sheetShows(QFileInfo(picked_).fileName() + u" · 备份格式 v2"_s));
    // The archive carries its images, so the notice for backups without them must be absent. The
    // JSON backup in the next test is the opposite case.
    EXPECT_FALSE(sheetShows(u"此备份不含图片：本机已有的图片会保留，缺失的图片将回退在线加载"_s));
    shots_.ofScreen(u"restore_preview_warm_paper"_s);
    pressSheetAction(u"开始导入（3 篇）"_s);

    ASSERT_TRUE(waitForToast(u"导入完成：新增 3 · 合并 0 · 跳过 0"_s)) << toastText().toStdString();
    EXPECT_TRUE(toast_.visibleToastShowsCheckMark());
    // Three articles came in but listeners hear of it once: the restore announces itself as a
    // whole, not article by article.
    EXPECT_EQ(announced, 1);
    EXPECT_EQ(await(repository_.list()).size(), 3);
    EXPECT_TRUE(
        waitFor([&] { return screen->statisticsLabel()->text() == u"3 篇文章 · 3 条划线 · 3 条想法"_s; }));
    // Null means that the row no longer shows progress, so it has become an ordinary row again.
    EXPECT_EQ(screen->progressPercent(u"导入恢复"_s), nullptr);

    // The same archive again: all skipped, nothing to start.
    tap(screen, u"导入恢复"_s);
    pressSheetAction(u"选择备份文件（.zip / .json）"_s);
    // With all three articles skipped the count drops to 0, and the button changes its label and
    // is disabled. The sheet is then left by closing its host.
    ASSERT_TRUE(waitFor([&] { return sheetAction(u"没有需要导入的数据"_s) != nullptr; }));
    EXPECT_FALSE(sheetAction(u"没有需要导入的数据"_s)->isEnabled());
    window_.findChild<VaskSheetHost*>()->close();
    EXPECT_TRUE(waitForSheetClosed());
}

// Runs several restores through one screen, so every failure must also leave the row usable for
// the next step.
TEST_F(ExportDataScreenTest, RestoreToastsTellWhatHappened)
{
    ExportDataScreen* screen = openScreen();
    // Goes from the row through the guide to the picker, which answers with path. Without an
    // action it stops there, leaving the caller to look at a toast or at the preview.
    const auto pickAndConfirm = [&](const QString& path, const std::optional<QString>& action) {
        picked_ = path;
        tap(screen, u"导入恢复"_s);
        pressSheetAction(u"选择备份文件（.zip / .json）"_s);
        if (action)
            pressSheetAction(*action);
    };
    // EXPECT rather than ASSERT, since this lambda returns a value and ASSERT needs a void
    // function. The file is closed as the lambda returns, so the bytes are written out before
    // anyone reads the path.
    const auto write = [&](const QString& name, const QByteArray& bytes) {
        const QString path = home_.path() + u'/' + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(bytes);
        return path;
    };

    // Cancelling the picker changes nothing.
    pickAndConfirm(QString(), std::nullopt);
    EXPECT_TRUE(waitForSheetClosed());
    EXPECT_TRUE(
        waitFor([&] { return screen->tile(u"导入恢复"_s) && screen->tile(u"导入恢复"_s)->isEnabled(); }));
    EXPECT_EQ(toastText(), QString());

    // Format 3 is refused for its version alone, before any preview: the document is otherwise
    // well-formed and merely has no articles.
    pickAndConfirm(write(u"v3.json"_s, R"({"version":3,"articles":[]})"), std::nullopt);
    EXPECT_TRUE(waitForToast(u"备份格式 v3 比当前 App 支持的更新，请先升级 App"_s));
    // What the reader names reaches the user as it stands, marked as a failure.
    pickAndConfirm(write(u"garbage.zip"_s, "PK\3\4 not really"), std::nullopt);
    // The bytes start with the signature of a ZIP entry, but no archive follows, so the failure
    // comes from reading the contents.
    EXPECT_TRUE(waitForToast(u"备份文件已损坏或不完整，无法读取"_s)) << toastText().toStdString();
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark());
    // Well-formed JSON with 100 arrays inside one another in a field of an article. Only the depth
    // limit of 64 can refuse it, not a syntax error.
    const QByteArray deep =
        R"({"version":2,"articles":[{"id":"a","x":)" + QByteArray(100, '[') + QByteArray(100, ']') + "}]}";
    pickAndConfirm(write(u"deep.json"_s, deep), std::nullopt);
    EXPECT_TRUE(waitForToast(u"备份文件的嵌套层级超过 64 层，无法导入"_s)) << toastText().toStdString();
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark());

    // One unreadable entry beside a good article: "（0 篇失败）".
    const Json doc{{"version", 2},
                   {"articles", Json::array({Json{{"id", "ok"}, {"title", "好"}, {"content", "正文"}},
                                             Json{{"id", 5}}})}};
    pickAndConfirm(write(u"warn.json"_s, QByteArray::fromStdString(doc.dump())), std::nullopt);
    // The entry whose id is a number is not counted in the button's 1. The sheet reports it on a
    // line of its own instead.
    ASSERT_TRUE(waitFor([&] { return sheetAction(u"开始导入（1 篇）"_s) != nullptr; }));
    EXPECT_TRUE(sheetShows(u"此备份不含图片：本机已有的图片会保留，缺失的图片将回退在线加载"_s));
    EXPECT_TRUE(sheetShows(u"有 1 条数据无法解析将被跳过"_s));
    pressSheetAction(u"开始导入（1 篇）"_s);
    // The suffix counts articles that failed during the restore. The unreadable entry was dropped
    // earlier, so the number is 0, yet its presence is enough to bring up the suffix and withhold
    // the check mark.
    EXPECT_TRUE(waitForToast(u"导入完成：新增 1 · 合并 0 · 跳过 0（0 篇失败）"_s))
        << toastText().toStdString();
    EXPECT_FALSE(toast_.visibleToastShowsCheckMark()) << "what was skipped is no success";

    // The archive gone between the preview and the restore: the whole restore fails.
    const QString zip = exportedArchive();
    const QString moved = home_.path() + u"/moved.zip"_s;
    pickAndConfirm(zip, std::nullopt);
    ASSERT_TRUE(waitFor([&] { return sheetAction(u"开始导入（3 篇）"_s) != nullptr; }));
    // The preview has already been read, so the count of 3 stands. The restore needs the file at
    // its old path again and fails as a whole.
    ASSERT_TRUE(QFile::rename(zip, moved));
    pressSheetAction(u"开始导入（3 篇）"_s);
    EXPECT_TRUE(waitForToast(u"导入失败，请重试"_s)) << toastText().toStdString();
    EXPECT_TRUE(waitFor(
        [&] { return screen->progressPercent(u"导入恢复"_s) == nullptr && screen->tile(u"导入恢复"_s); }));
}

// Builds the preview by hand with one payload for each action, so the sheet's wording is checked
// without reading a backup. The path in preview.file is never created.
TEST_F(ExportDataScreenTest, APreviewOfAMergeSaysWhatItDoesInLinesThatWrap)
{
    ImportPreview preview;
    preview.file = home_.path() + u"/backup.json"_s;
    preview.formatLabel = u"v2"_s;
    for (const ImportAction action : {ImportAction::add, ImportAction::replace, ImportAction::skip}) {
        ArticleImportPayload payload;
        payload.action = action;
        preview.payloads.append(payload);
    }
    // Only the added article is tied to a local one with the same link, which brings up the line
    // about pages merged into one article.
    preview.payloads.front().sameLinkAs = u"local"_s;
    // Narrow enough that the merge note needs more than one line, and set before the sheet is
    // built.
    window_.resize(420, 760);
    // Kept as a task rather than awaited, because it finishes only once the sheet is answered,
    // which happens at the end of the test.
    QCoro::Task<bool> asking = showImportPreviewSheet(&window_, theme_, preview);
    VaskText* note = nullptr;
    ASSERT_TRUE(waitFor([&] {
        for (VaskText* shown : window_.findChildren<VaskText*>()) {
            if (shown->text() == kMergeNote && shown->isVisible() && shown->width() > 0)
                note = shown;
        }
        return note != nullptr;
    }));
    EXPECT_TRUE(sheetShows(u"将合并（备份中有较新的内容）"_s));
    EXPECT_TRUE(sheetShows(u"跳过（本机已有全部内容）"_s));
    EXPECT_TRUE(sheetShows(u"与本机同一网页的文章合为一篇"_s));
    // Add and replace make 2. The skipped article is not counted.
    EXPECT_NE(sheetAction(u"开始导入（2 篇）"_s), nullptr);
    // Every line of the note is shown: more than one at this width, none cut.
    const QStringList lines = note->linesAt(note->width());
    EXPECT_GT(lines.size(), 1);
    // Joining the lines without a separator must give back the note exactly, so no character is
    // lost at a break or replaced by an ellipsis.
    EXPECT_EQ(lines.join(QString()), kMergeNote);
    EXPECT_GE(note->height(), note->heightForWidth(note->width()));
    window_.findChild<VaskSheetHost*>()->close();
    // Closing the sheet without pressing the button counts as a refusal.
    EXPECT_FALSE(await(std::move(asking)));
}

TEST_F(ExportDataScreenTest, DataFilesAreSavedWhereTheUserPicks)
{
    insert(liveRow(u"a1"_s));
    ExportDataScreen* screen = openScreen();
    // Each case names the choice by its object name, the file to save and the bytes it must start
    // with. The CSV opens with the UTF-8 byte order mark, by which spreadsheet programs recognise
    // the encoding. The JSON is indented and states format 2.
    const struct {
        QString choice;
        QString file;
        QByteArray begins;
    } cases[] = {{u"csvChoice"_s, u"list.csv"_s, "\xEF\xBB\xBFID,"},
                 {u"jsonChoice"_s, u"backup.json"_s, "{\n  \"version\": 2"}};
    for (const auto& c : cases) {
        // Set before the choice is activated, because the path is asked for as part of the save.
        desktop_.answer = home_.path() + u'/' + c.file;
        tap(screen, u"数据文件"_s);
        SettingsTile* choice = nullptr;
        ASSERT_TRUE(
            waitFor([&] { return (choice = window_.findChild<SettingsTile*>(c.choice)) != nullptr; }));
        choice->activate();
        ASSERT_TRUE(waitFor([&] { return QFileInfo::exists(*desktop_.answer); })) << c.file.toStdString();
        QFile saved(*desktop_.answer);
        ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
        EXPECT_TRUE(saved.readAll().startsWith(c.begins)) << c.file.toStdString();
        // The row is a plain row again, and the others usable.
        EXPECT_TRUE(waitFor([&] {
            SettingsTile* row = screen->tile(u"数据文件"_s);
            return row && row->type() == TileType::navigation && row->isEnabled() &&
                   screen->tile(u"导入恢复"_s)->isEnabled();
        }));
    }
}

TEST_F(ExportDataScreenTest, PicturesInNight)
{
    if (!shots_.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    // Comes before openScreen(), which styles the application from theme_.current(). Set later,
    // the screen would be built in the former theme.
    theme_.setTheme(PaperTheme::night);
    AppTheme::forPaperTheme(PaperTheme::night).applyTo(*qApp);
    ExportDataScreen* screen = openScreen();
    picked_ = exportedArchive();
    // The counts arrive asynchronously, so the picture is taken only when the pane has settled.
    ASSERT_TRUE(waitFor([&] { return screen->statisticsLabel()->text() == u"还没有收藏内容"_s; }));
    shots_.ofScreen(u"data_pane_night"_s);
    tap(screen, u"全库备份"_s);
    ASSERT_TRUE(waitFor([&] { return sheetShows(u"包里有什么"_s); }));
    shots_.ofScreen(u"backup_guide_night"_s);
    window_.findChild<VaskSheetHost*>()->close();
    // The backup guide must be gone before the restore row is tapped, or two sheets could end up
    // in one picture.
    ASSERT_TRUE(waitForSheetClosed());
    tap(screen, u"导入恢复"_s);
    shots_.ofScreen(u"restore_guide_night"_s);
    pressSheetAction(u"选择备份文件（.zip / .json）"_s);
    ASSERT_TRUE(waitFor([&] { return sheetAction(u"开始导入（3 篇）"_s) != nullptr; }));
    shots_.ofScreen(u"restore_preview_night"_s);
}

} // namespace
