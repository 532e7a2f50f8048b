// The batch import's wizard over a real library: folders picked through scripted pickers, images
// from a loopback host that answers only when the test lets it, and the stop dialog answered by
// clicks. With LUMORA_SCREENSHOT_DIR set, each step is shot in warm paper and in night.

#include "account/src/async/detached_task.h"
#include "account/src/ui/tovani_page_stack.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/batch_import/batch_import_screen.h"
#include "app/features/export/batch_import/batch_import_texts.h"
#include "app/features/export/batch_import/import_progress_ring.h"
#include "app/features/export/import_dialogs.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screenshots.h"
#include "tests/support/wait_for.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QToolButton>
#include <QVBoxLayout>
#include <atomic>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;

namespace {

// Answers the screen's file and folder choices at once with whatever the test stored, so no native
// dialog opens. The parent widget is ignored. Fill the fields before the click or call that asks
// for them; until then the answers are an empty list and an empty string.
class ScriptedBatchDialogs final : public ImportDialogs {
public:
    QStringList files;
    QString directory;
    QStringList chooseFiles(QWidget*) override { return files; }
    QString chooseDirectory(QWidget*) override { return directory; }
};

// Creates the missing parent folders first, so callers can name nested paths freely, and replaces
// a file that is already there.
void writeNote(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    // The fatal assertion needs a function returning void and leaves just this helper: the calling
    // test goes on with the failure recorded.
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

class BatchImportScreenTest : public RepositoryTest {
protected:
    BatchImportScreenTest()
    {
        window_.resize(720, 760);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        pages_ = new TovaniPageStack(new QWidget);
        layout->addWidget(pages_);
        window_.show();
        // The handler runs off the test's thread, which is why the flag it polls is atomic. While
        // the flag is false, a request for a gated image gets no reply, so an import rests at its
        // first article and the test can look at the progress page. One flag opens the gate for
        // every image under the path.
        host_.on("GET", "/gated/.*", [this](const httplib::Request&, httplib::Response& response) {
            while (!release_)
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
            response.set_content("image-bytes", "image/png");
        });
    }

    ~BatchImportScreenTest() override
    {
        // The gate opens first: a handler still polling would otherwise never return, and an
        // import waiting on its image could not end.
        release_ = true;
        // Screens hold plain pointers to fixture members, so they go while those members are still
        // alive.
        qDeleteAll(window_.findChildren<BatchImportScreen*>());
        database_->drain(std::chrono::seconds(10));
        waitForBackgroundWork();
        // Drained a second time because background work that ended after the first drain may have
        // queued more for the database.
        database_->drain(std::chrono::seconds(10));
    }

    // Pushes a new screen wired to the fixture's members. The returned pointer is good only while
    // the page is open; a test that closes the page watches it through a QPointer or searches the
    // window.
    BatchImportScreen* open()
    {
        auto* screen = new BatchImportScreen({.theme = &theme_,
                                              .repository = &repository_,
                                              .collections = &collections_,
                                              .dialogs = &dialogs_,
                                              .clock = &clock_,
                                              .network = &network_});
        pages_->pushPage(screen);
        return screen;
    }

    // `count` notes, each with one image of the folder and one from the gated host, and `tail` as
    // their last line.
    QString vault(int count, const QString& tail = {})
    {
        const QString root = home_.makeFolder(u"读书笔记"_s);
        writeNote(root + u"/assets/cover.png"_s, "cover");
        // Titles and image names count from 0: the first note is "第 0 篇" and asks for
        // /gated/0.png. The cover is one file shared by all notes, reached from notes/ by a
        // relative path. The tail is joined on after the placeholders are filled, so a percent
        // sign in it stays as it is.
        for (int k = 0; k < count; ++k)
            writeNote(root + u"/notes/%1.md"_s.arg(k),
                      (u"# 第 %1 篇\n![](../assets/cover.png)\n![](%2)\n"_s.arg(k).arg(
                           host_.url(u"/gated/%1.png"_s.arg(k)).toString()) +
                       tail)
                          .toUtf8());
        return root;
    }

    // Searches the current step's page anew on each call, so a wait follows the wizard from step
    // to step. Gives null when there is no page or no label of that name there.
    QLabel* label(BatchImportScreen* screen, const QString& name)
    {
        return screen->stepPage() ? screen->stepPage()->findChild<QLabel*>(name) : nullptr;
    }
    QPushButton* button(BatchImportScreen* screen, const QString& name)
    {
        return screen->stepPage() ? screen->stepPage()->findChild<QPushButton*>(name) : nullptr;
    }
    // Compares the whole text of each label, so a longer label that merely contains the wanted
    // words does not count.
    bool pageShowsText(BatchImportScreen* screen, const QString& text)
    {
        if (!screen->stepPage())
            return false;
        for (QLabel* shown : screen->stepPage()->findChildren<QLabel*>()) {
            if (shown->text() == text)
                return true;
        }
        return false;
    }
    // Null while no dialog is open. The search starts at the window, since the dialog is not part
    // of a step's page, and tests wait on it both to appear and to go.
    QDialog* stopDialog() { return window_.findChild<QDialog*>(u"confirmDestructiveDialog"_s); }

    PaperThemeController theme_{preferences_};
    ScriptedBatchDialogs dialogs_;
    FakeHttpServer host_;
    std::atomic<bool> release_{false};
    // Declared after the theme and the dialogs, so it is destroyed before them, along with widgets
    // still inside it.
    QWidget window_;
    TovaniPageStack* pages_ = nullptr;
    Screenshots shots_{std::chrono::milliseconds(500)};
};

TEST_F(BatchImportScreenTest, AFolderGoesThroughTheFiveStepsInEachTheme)
{
    // Both passes share one library, so the totals checked after the loop cover two imports.
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString suffix = paper == PaperTheme::night ? u"_night"_s : u"_warm_paper"_s;
        // Edited between the two imports: new notes, not the ones imported before.
        dialogs_.directory = vault(3, suffix);
        // The paper is set on the controller and on the application before the screen opens, so
        // the page is built in the theme under test.
        theme_.setTheme(paper);
        AppTheme::forPaperTheme(paper).applyTo(*qApp);
        // The pass before left the gate open; without closing it again, the second import could
        // run past the checks on the progress step.
        release_ = false;
        BatchImportScreen* screen = open();
        EXPECT_EQ(screen->appBar()->title(), u"从文件导入"_s);
        EXPECT_EQ(screen->appBar()->backButton()->toolTip(), u"返回"_s);
        shots_.ofScreen(u"batch_source"_s + suffix);

        QTest::mouseClick(button(screen, u"batchImportFolderTile"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::preview; }));
        ASSERT_NE(label(screen, u"batchImportPlanSummary"_s), nullptr);
        // Three notes, each with its folder image and its remote one; 3 × (≈60 bytes + 5 + 300 KiB).
        EXPECT_TRUE(label(screen, u"batchImportPlanSummary"_s)->text().startsWith(u"3 篇 · 图 6 张 · 约 "_s));
        // The notice appears only for a cut-off listing, and this folder is listed whole.
        EXPECT_EQ(label(screen, u"batchImportTruncated"_s), nullptr);
        shots_.ofScreen(u"batch_preview"_s + suffix);

        QTest::mouseClick(button(screen, u"batchImportContinue"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::options; }));
        QLineEdit* name = screen->stepPage()->findChild<QLineEdit*>(u"batchImportCollectionName"_s);
        ASSERT_NE(name, nullptr);
        // The collection's name is prefilled from the chosen folder's name.
        EXPECT_EQ(name->text(), u"读书笔记"_s);
        EXPECT_EQ(name->maxLength(), 40);
        EXPECT_EQ(label(screen, u"batchImportOptionsLine"_s)->text(), u"将导入 3 篇 · 6 张可本地化图片"_s);
        shots_.ofScreen(u"batch_options"_s + suffix);

        QTest::mouseClick(button(screen, u"batchImportStart"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->isImporting() && screen->ring() != nullptr; }));
        ASSERT_TRUE(
            waitFor([&] { return label(screen, u"batchImportCurrentTitle"_s)->text() == u"《第 0 篇》"_s; }));
        // The count includes the article in progress: the first is still held at the gate, yet the
        // page shows 1 of 3, and the ring 1/3 as 33%.
        EXPECT_EQ(label(screen, u"batchImportCount"_s)->text(), u"1 / 3"_s);
        EXPECT_EQ(screen->ring()->percentText(), u"33%"_s);
        // The progress step paints the page: nothing behind the screen shows through it.
        ASSERT_TRUE(waitFor([&] { return screen->stepPage()->graphicsEffect() == nullptr; }));
        // The colour must match exactly, hence the wait above for the page's graphics effect to be
        // gone: a page still under an effect could give a blended pixel.
        EXPECT_EQ(screen->stepPage()->grab().toImage().pixelColor(2, 2), paperThemeData(paper).page);
        shots_.ofScreen(u"batch_executing"_s + suffix);

        // The flag stays true, so the images of the second and third notes are answered without a
        // stop.
        release_ = true;
        ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::report; },
                            std::chrono::seconds(30)));
        EXPECT_EQ(label(screen, u"batchImportReportTitle"_s)->text(), u"导入完成"_s);
        EXPECT_EQ(label(screen, u"batchImportReportCounts"_s)->text(), u"成功 3 · 跳过 0 · 失败 0"_s);
        shots_.ofScreen(u"batch_report"_s + suffix);

        QTest::mouseClick(button(screen, u"batchImportFinish"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return window_.findChildren<BatchImportScreen*>().isEmpty(); }));
    }
    const QList<CollectionOverview> collections = await(collections_.listCollections());
    // Two imports under the same name make two collections of three articles each; the second is
    // not merged into the first.
    ASSERT_EQ(collections.size(), 2);
    for (const CollectionOverview& collection : collections) {
        EXPECT_EQ(collection.collection.name, u"读书笔记"_s);
        EXPECT_EQ(collection.articleCount, 3);
    }
    const QList<Article> articles = await(repository_.list());
    ASSERT_EQ(articles.size(), 6);
    for (const Article& article : articles)
        EXPECT_EQ(article.imageStatus, ImageStatus::Local);
}

TEST_F(BatchImportScreenTest, BackDuringTheImportAsksToStop)
{
    // The first pass stops and waits for the report; the second stops and then leaves the page
    // before the run has ended.
    for (const bool leaveAfterStop : {false, true}) {
        // Notes imported before are skipped: the second run gets notes of other text.
        dialogs_.directory = vault(3, leaveAfterStop ? u"\n再读一遍。\n"_s : QString());
        release_ = false;
        BatchImportScreen* screen = open();
        // Turns null when the screen is deleted, which is how the test sees the page close without
        // touching a dead pointer.
        QPointer<BatchImportScreen> alive(screen);
        QTest::mouseClick(button(screen, u"batchImportFolderTile"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::preview; }));
        // The screen's own methods take the place of clicks on the continue and start buttons. The
        // import is started detached because the test must go on while the run is held at the
        // gate.
        screen->goOn();
        startDetached(screen->startImport(), u"test"_s);
        ASSERT_TRUE(waitFor([&] { return screen->isImporting(); }));

        // "继续导入" keeps it going.
        QTest::mouseClick(screen->appBar()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return stopDialog() != nullptr; }));
        QTest::mouseClick(stopDialog()->findChild<QPushButton*>(u"cancelButton"_s), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return stopDialog() == nullptr; }));
        // Declining must leave no request behind, or the run would stop after the current article
        // anyway.
        EXPECT_FALSE(screen->stopRequested());

        // "停止" stays on the page and says when it stops.
        QTest::mouseClick(screen->appBar()->backButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return stopDialog() != nullptr; }));
        EXPECT_TRUE(stopDialog()->findChild<QPushButton*>(u"deleteButton"_s)->text() == u"停止"_s);
        QTest::mouseClick(stopDialog()->findChild<QPushButton*>(u"deleteButton"_s), Qt::LeftButton);
        ASSERT_TRUE(
            waitFor([&] { return screen->stopRequested() && label(screen, u"batchImportStopping"_s); }));
        EXPECT_EQ(label(screen, u"batchImportStopping"_s)->text(), u"会在当前篇完成后停止"_s);
        ASSERT_TRUE(alive);

        // Taken while the gate is shut, so the held article is not in it. The second pass starts
        // with the one article kept by the first, so its target is relative: 1 before, 2 after.
        const int before = int(await(repository_.list()).size());
        if (leaveAfterStop) {
            // A second back closes the page; the run ends after its article, unseen.
            QTest::mouseClick(screen->appBar()->backButton(), Qt::LeftButton);
            // The gate opens only once the screen is gone, so the article that arrives afterwards
            // shows that the run outlives its page.
            ASSERT_TRUE(waitFor([&] { return alive.isNull(); }));
            release_ = true;
            ASSERT_TRUE(waitFor([&] { return int(await(repository_.list()).size()) == before + 1; }));
        } else {
            release_ = true;
            ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::report; }));
            EXPECT_EQ(label(screen, u"batchImportReportTitle"_s)->text(), u"已停止，完成的都已保留"_s);
            // Of three notes, the one in progress is finished and kept, and the two never begun
            // are counted as unhandled, not as skipped or failed.
            EXPECT_EQ(label(screen, u"batchImportReportCounts"_s)->text(),
                      u"成功 1 · 跳过 0 · 失败 0 · 未处理 2"_s);
            QTest::mouseClick(button(screen, u"batchImportFinish"_s), Qt::LeftButton);
            ASSERT_TRUE(waitFor([&] { return alive.isNull(); }));
        }
    }
}

TEST_F(BatchImportScreenTest, PreviewsOfEmptyAndTruncatedSelections)
{
    // Three picked files, none importable.
    const QString folder = home_.makeFolder(u"picked"_s);
    for (const QString& name : {u"a.md"_s, u"b.md"_s, u"c.md"_s}) {
        // Only spaces and line breaks: the file exists and is readable but holds no article.
        writeNote(folder + u'/' + name, "   \n\n");
        dialogs_.files.append(folder + u'/' + name);
    }
    BatchImportScreen* screen = open();
    startDetached(screen->chooseFiles(), u"test"_s);
    ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::preview; }));
    EXPECT_TRUE(pageShowsText(screen, u"没有可导入的文章"_s));
    EXPECT_TRUE(pageShowsText(screen, u"共有 3 项不适用，略过"_s));
    QPushButton* none = button(screen, u"batchImportContinue"_s);
    EXPECT_EQ(none->text(), u"没有可导入文章"_s);
    EXPECT_FALSE(none->isEnabled());
    // With nothing to import, the unfit files are summed up in one line and get no rows of their
    // own.
    EXPECT_EQ(screen->stepPage()->findChildren<QWidget*>(u"batchImportInvalidRow"_s).size(), 0);

    // A folder whose listing stopped at its cap.
    writeNote(folder + u"/ok.md"_s, "# ok");
    auto tree = std::make_shared<IoTreeSource>(folder);
    const FolderItems items = assembleFolderItems(runTask(tree->listTree(kImportTreeMaxNodes)).nodes);
    // The last field marks the listing as cut off. The folder holds just four files, so the notice
    // is tested without creating thousands.
    startDetached(
        screen->prepare({ImportFileMode::folder, items.items, items.imageIndex, tree, u"picked"_s, true}),
        u"test"_s);
    // The step is already preview from the first selection, so the step alone would pass at once;
    // the scan must have ended too.
    ASSERT_TRUE(
        waitFor([&] { return screen->step() == BatchImportScreen::Step::preview && !screen->isScanning(); }));
    ASSERT_TRUE(waitFor([&] { return label(screen, u"batchImportTruncated"_s) != nullptr; }));
    EXPECT_EQ(label(screen, u"batchImportTruncated"_s)->text(), u"文件夹超出 5000 项，已截断，请拆批导入"_s);
    // Now that ok.md can be imported, the three blank notes are listed row by row beside it.
    EXPECT_EQ(screen->stepPage()->findChildren<QWidget*>(u"batchImportInvalidRow"_s).size(), 3);

    // Back on the preview goes to the source.
    QTest::mouseClick(screen->appBar()->backButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::source; }));
}

TEST_F(BatchImportScreenTest, TheReportNamesAPictureLeftOutAndWhy)
{
    // 3 GB without taking the disk: a sparse file.
    const QString root = home_.makeFolder(u"大图"_s);
    // Written empty first to create the folder and the file, which is then grown in place.
    writeNote(root + u"/big/huge.png"_s, {});
    QFile huge(root + u"/big/huge.png"_s);
    // The cast comes before the shift because 3 << 30 is 3,221,225,472, more than a 32-bit int can
    // hold.
    ASSERT_TRUE(huge.resize(qint64(3) << 30));
    writeNote(root + u"/note.md"_s, "# 大图\n![](big/huge.png)\n");
    dialogs_.directory = root;
    BatchImportScreen* screen = open();
    QTest::mouseClick(button(screen, u"batchImportFolderTile"_s), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return screen->step() == BatchImportScreen::Step::preview && !screen->isScanning(); }));
    QTest::mouseClick(button(screen, u"batchImportContinue"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return screen->step() == BatchImportScreen::Step::options; }));
    // The gate is still shut here, but the note has no remote image, so the run does not wait on
    // it.
    QTest::mouseClick(button(screen, u"batchImportStart"_s), Qt::LeftButton);
    ASSERT_TRUE(
        waitFor([&] { return screen->step() == BatchImportScreen::Step::report; }, std::chrono::seconds(30)));
    EXPECT_TRUE(pageShowsText(screen, u"未导入的图片"_s));
    // The line joins the article's title with the image path just as the note wrote it.
    EXPECT_TRUE(pageShowsText(screen, u"《大图》big/huge.png"_s));
    EXPECT_TRUE(pageShowsText(screen, u"图片超过 30 MB 上限，未导入"_s));
}

TEST(BatchImportTextsTest, SizesAndDates)
{
    // Units change at exact powers of 1024: 1023 stays in bytes and 1024 becomes 1 KB. KB are
    // rounded to whole numbers, so 1,048,575 bytes, one short of a megabyte, read 1024 KB. MB keep
    // one decimal: 1,572,864 / 1,048,576 is 1.5. Negative sizes read as zero.
    const QList<std::pair<qint64, QString>> sizes = {
        {0, u"0 B"_s},           {-5, u"0 B"_s},       {300, u"300 B"_s},         {1023, u"1023 B"_s},
        {1024, u"1 KB"_s},       {10'240, u"10 KB"_s}, {1'048'575, u"1024 KB"_s}, {1'048'576, u"1.0 MB"_s},
        {1'572'864, u"1.5 MB"_s}};
    for (const auto& [bytes, text] : sizes)
        EXPECT_EQ(batchImportBytesText(bytes), text) << bytes;
    // A year below 1000 is padded to four digits, and the late hour does not move the day.
    EXPECT_EQ(batchImportDateText(QDateTime(QDate(987, 3, 5), QTime(23, 0))), u"0987-03-05"_s);
}

} // namespace
