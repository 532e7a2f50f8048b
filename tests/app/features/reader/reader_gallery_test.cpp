// The reader's image gallery: which list a click opens, references kept inside the article's
// folder, the double-click zoom, the viewer over a window with local files and a fake image host,
// and the reader screen opening it from the page's "imageTap" and locating the image afterwards.

#include "account/src/async/detached_task.h"
#include "account/src/utils/share_service.h"
#include "app/features/reader/find/reader_find.h"
#include "app/features/reader/find/reader_search.h"
#include "app/features/reader/find/reader_search_bar.h"
#include "app/features/reader/gallery/gallery_image_source.h"
#include "app/features/reader/gallery/gallery_image_viewer.h"
#include "app/features/reader/gallery/gallery_remote_image.h"
#include "app/features/reader/gallery/reader_gallery.h"
#include "app/features/reader/reader_chrome.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/reader/reader_screen_fixture.h"
#include "tests/support/fake_http_server.h"
#include "tests/support/screenshots.h"
#include "tests/support/task_runner.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QNetworkAccessManager>
#include <QTemporaryDir>
#include <QTest>
#include <gtest/gtest.h>
#include <httplib.h>
#include <thread>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

// Creates the parent folders first, because saving an image does not. The fatal assertion returns
// only from this helper, so a calling test carries on after a failed save.
void writeGalleryPng(const QString& path, QSize size = {40, 30})
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(path, "PNG"));
}

// Encodes in memory and leaves the result of the save unchecked: a format without a writer gives
// empty bytes, which the WebP test uses to detect a missing plugin.
QByteArray encodedImage(const char* format, QSize size = {20, 10})
{
    QImage image(size, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray bytes;
    // The buffer writes straight into bytes and must be open for writing before the image is
    // saved.
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

// The save dialog, answered by the test.
class ScriptedSaveDesktop final : public ShareDesktop {
public:
    // An empty value plays a cancelled dialog; a path plays the user's choice.
    std::optional<QString> answer;
    // Lets tests prove that the dialog was not shown at all, which an empty answer alone could not
    // tell.
    int asked = 0;
    void copyText(const QString&) override {}
    std::optional<QString> chooseSavePath(const QString&, QWidget*) override
    {
        ++asked;
        return answer;
    }
    void showFolder(const QString&) override {}
};

} // namespace

TEST(ImageTapTarget, TheIndexWinsOnAnEqualElementElseTheFirstOccurrenceElseTheImageAlone)
{
    // The repeated a.png makes the index matter. Index 2 holds a.png and is kept; index 1 holds
    // b.png, so a.png falls back to its first place, 0. Index 9 is out of range, so b.png is
    // looked up and found at 1. A source missing from the list, or an empty list, gives a list of
    // that one image.
    const QStringList list{u"a.png"_s, u"b.png"_s, u"a.png"_s};
    struct Case {
        QStringList images;
        int index;
        QString src;
        ImageTapTarget expected;
    };
    const Case cases[] = {
        {{}, 3, u"a.png"_s, {{u"a.png"_s}, 0}},    {list, 2, u"a.png"_s, {list, 2}},
        {list, 1, u"a.png"_s, {list, 0}},          {list, 9, u"b.png"_s, {list, 1}},
        {list, -1, u"c.png"_s, {{u"c.png"_s}, 0}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(resolveImageTapTarget(c.images, c.index, c.src), c.expected)
            << c.src.toStdString() << c.index;
    // The same name counts as equal in percent-encoded and plain form. The next check uses a
    // percent sign that starts no valid escape, and such a name must still match itself.
    EXPECT_TRUE(sameImageReference(u"images/%E5%9B%BE.png"_s, u"images/图.png"_s));
    EXPECT_TRUE(sameImageReference(u"100%.png"_s, u"100%.png"_s));
    EXPECT_FALSE(sameImageReference(u"a.png"_s, u"b.png"_s));
}

TEST(GalleryImageSource, LocalReferencesCountOnlyInsideTheArticleFolder)
{
    QTemporaryDir home;
    const QString article = home.filePath(u"articles/a1"_s);
    writeGalleryPng(article + u"/images/图 1.png"_s);
    writeGalleryPng(home.filePath(u"secret.png"_s));
    // The link lies inside the article's folder but its target does not, so a check on the written
    // path alone would accept it.
    QFile::link(home.filePath(u"secret.png"_s), article + u"/images/link.png"_s);
    // The canonical form is used because the temporary folder may itself be reached through a
    // link; the expected path must be resolved the same way as the answer.
    const QString inside = QFileInfo(article + u"/images/图 1.png"_s).canonicalFilePath();

    struct Case {
        QString reference;
        GalleryImageSource::Kind kind;
    };
    // The four local spellings name one file. The escaping ones point at a secret.png that exists,
    // so they are refused for where they lead: from articles/a1, the encoded dots in
    // images/../../../secret.png climb through a1 and articles to the home folder. The last case
    // is a folder, which is no image even though it exists.
    const Case cases[] = {
        {u"https://img.example.com/1.jpg"_s, GalleryImageSource::Kind::remote},
        {u"images/图 1.png"_s, GalleryImageSource::Kind::local},
        {u"images/%E5%9B%BE%201.png"_s, GalleryImageSource::Kind::local},
        {u"file://"_s + article + u"/images/%E5%9B%BE%201.png"_s, GalleryImageSource::Kind::local},
        {article + u"/images/图 1.png"_s, GalleryImageSource::Kind::local},
        {u"images/gone.png"_s, GalleryImageSource::Kind::missing},
        {u"../../secret.png"_s, GalleryImageSource::Kind::missing},
        {u"images/%2E%2E/%2E%2E/%2E%2E/secret.png"_s, GalleryImageSource::Kind::missing},
        {home.filePath(u"secret.png"_s), GalleryImageSource::Kind::missing},
        {u"images/link.png"_s, GalleryImageSource::Kind::missing},
        {u"images"_s, GalleryImageSource::Kind::missing},
    };
    for (const Case& c : cases) {
        const GalleryImageSource source = resolveGalleryImage(c.reference, article);
        EXPECT_EQ(source.kind, c.kind) << c.reference.toStdString();
        if (c.kind == GalleryImageSource::Kind::local) {
            EXPECT_EQ(source.path, inside);
        }
    }
    // Without a content file there is no folder to resolve against.
    EXPECT_EQ(resolveGalleryImage(u"images/图 1.png"_s, QString()).kind, GalleryImageSource::Kind::missing);
}

TEST(DoubleTapTransform, ZoomsTwoAndAHalfAboutThePointAndBackToFit)
{
    // Keeping the point still needs a shift besides the scale: 2.5 × 100 − 150 = 100 across and
    // 2.5 × 40 − 60 = 40 down.
    const QTransform zoomed = doubleTapTransform(QTransform(), QPointF(100, 40));
    EXPECT_DOUBLE_EQ(transformScale(zoomed), 2.5);
    EXPECT_EQ(zoomed.map(QPointF(100, 40)), QPointF(100, 40));
    // Going back ignores the point: a zoomed view returns to the plain fit wherever the second
    // double-click lands.
    EXPECT_TRUE(doubleTapTransform(zoomed, QPointF(5, 5)).isIdentity());
    // A scale of 1.005 still counts as fitted, so the double-click zooms in instead of resetting.
    EXPECT_FALSE(doubleTapTransform(QTransform::fromScale(1.005, 1.005), QPointF(0, 0)).isIdentity());
}

// Gives the viewer a real window, three local images and scripted services. The article folder
// sits one level below the temporary home, which leaves room for files outside it; downloaded
// images go under the home folder too.
class GalleryViewerTest : public ::testing::Test {
protected:
    GalleryViewerTest()
    {
        window_.resize(800, 600);
        window_.show();
        article_ = home_.filePath(u"article"_s);
        for (const QString& name : {u"1.png"_s, u"2.png"_s, u"3.png"_s})
            writeGalleryPng(article_ + u"/images/"_s + name);
    }

    GalleryViewerServices services()
    {
        return {.toast = &toast_,
                .desktop = &desktop_,
                .share = nullptr,
                .network = &network_,
                .tempDir = home_.path()};
    }

    // The viewer is a child of the window, so one that a test leaves open is freed with it. Tests
    // that close theirs and then look at it again hold a QPointer, because a closed viewer is
    // deleted.
    GalleryImageViewer* open(const QStringList& images, int index)
    {
        auto* viewer = new GalleryImageViewer(images, article_, index, services(), &window_);
        viewer->setVisible(true);
        return viewer;
    }

    // Reads the message from the toast's accessible name; an empty string means that no toast is
    // visible.
    QString toastText() const
    {
        QWidget* toast = toast_.visibleToast();
        return toast ? toast->accessibleName() : QString();
    }

    QTemporaryDir home_;
    QString article_;
    QWidget window_;
    FakeClock clock_;
    // Declared after the clock because the toast is constructed with a reference to it.
    AppToast toast_{clock_};
    ScriptedSaveDesktop desktop_;
    QNetworkAccessManager network_;
};

TEST_F(GalleryViewerTest, PagesByKeysAndWheelButNotWhileZoomedAndLocatesTheCurrentImage)
{
    const QStringList images{u"images/1.png"_s, u"images/2.png"_s, u"images/3.png"_s};
    // Index 9 is past the end of three images and is brought back to the last one, 2.
    QPointer<GalleryImageViewer> viewer = open(images, 9);
    EXPECT_EQ(viewer->currentIndex(), 2);
    EXPECT_EQ(viewer->counterText(), u"3/3"_s);
    ASSERT_NE(viewer->locateButton(), nullptr);
    EXPECT_TRUE(waitFor([&] { return viewer->currentLoaded(); }));

    QTest::keyClick(viewer, Qt::Key_Left);
    EXPECT_EQ(viewer->counterText(), u"2/3"_s);
    // An angle of −120 is one notch of the wheel towards the user and moves one image forward,
    // from 2/3 back to the last.
    QWheelEvent wheel(QPointF(10, 10), viewer->mapToGlobal(QPointF(10, 10)), {}, QPoint(0, -120),
                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QApplication::sendEvent(viewer, &wheel);
    EXPECT_EQ(viewer->currentIndex(), 2);
    QTest::keyClick(viewer, Qt::Key_Left);
    // Loading is awaited before the double-click, so the zoom acts on an image that is already
    // there.
    ASSERT_TRUE(waitFor([&] { return viewer->currentLoaded(); }));

    // Zoomed by a double-click, the viewer stays on its page; a second double-click fits again.
    QTest::mouseDClick(viewer, Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_TRUE(viewer->zoomed());
    EXPECT_EQ(viewer->currentTransform().map(QPointF(100, 40)), QPointF(100, 40));
    QTest::keyClick(viewer, Qt::Key_Right);
    // A 200-pixel drag to the left, tried after the arrow key: while zoomed neither may turn the
    // page, so the index stays 1.
    QTest::mousePress(viewer, Qt::LeftButton, {}, QPoint(500, 300));
    QTest::mouseMove(viewer, QPoint(300, 300));
    QTest::mouseRelease(viewer, Qt::LeftButton, {}, QPoint(300, 300));
    EXPECT_EQ(viewer->currentIndex(), 1);
    QTest::mouseDClick(viewer, Qt::LeftButton, {}, QPoint(100, 40));
    EXPECT_FALSE(viewer->zoomed());
    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_EQ(viewer->currentIndex(), 2);

    // Starts at −2 because −1 is itself a result, reported on closing without locating; an
    // untouched variable thus stays recognisable.
    int located = -2;
    QObject::connect(viewer, &GalleryImageViewer::finished, [&](int index) { located = index; });
    static_cast<QAbstractButton*>(viewer->locateButton())->click();
    EXPECT_EQ(located, 2);
    // The signal is expected during the click, but the viewer itself goes away later, so its
    // deletion is awaited.
    EXPECT_TRUE(waitFor([&] { return viewer.isNull(); }));
}

TEST_F(GalleryViewerTest, ASingleClickClosesWithoutAResultAndOneImageHasNoCounterNorLocate)
{
    QPointer<GalleryImageViewer> viewer = open({u"images/1.png"_s}, 0);
    EXPECT_EQ(viewer->counterText(), QString());
    EXPECT_EQ(viewer->locateButton(), nullptr);
    int result = -2;
    QObject::connect(viewer, &GalleryImageViewer::finished, [&](int index) { result = index; });
    QTest::mouseClick(viewer, Qt::LeftButton, {}, QPoint(400, 300));
    // Awaited, unlike the locate button's result: a first click may still turn out to be half of a
    // double-click, which zooms instead of closing.
    EXPECT_TRUE(waitFor([&] { return result == -1; }));
    EXPECT_TRUE(waitFor([&] { return viewer.isNull(); }));
}

TEST_F(GalleryViewerTest, SavingCopiesTheFileSaysSoAndACancelledDialogSaysNothing)
{
    GalleryImageViewer* viewer = open({u"images/1.png"_s, u"images/2.png"_s}, 1);
    // With no path chosen the save ends quietly, but the dialog was still asked once, and busy has
    // to be cleared so that the second save can run.
    desktop_.answer = std::nullopt;
    runTask(viewer->saveCurrent());
    EXPECT_EQ(desktop_.asked, 1);
    EXPECT_EQ(toastText(), QString());
    EXPECT_FALSE(viewer->busy());

    desktop_.answer = home_.filePath(u"saved.png"_s);
    runTask(viewer->saveCurrent());
    EXPECT_EQ(toastText(), u"图片已保存"_s);
    // Compared byte for byte with the second image, the one index 1 shows, so the saved file must
    // match its source exactly.
    QFile saved(*desktop_.answer);
    QFile original(article_ + u"/images/2.png"_s);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly) && original.open(QIODevice::ReadOnly));
    EXPECT_EQ(saved.readAll(), original.readAll());
}

TEST_F(GalleryViewerTest, MissingOrOutsideFilesShowNotFoundAndCannotBeSaved)
{
    // This file exists just above the article folder, so its two references, relative and
    // absolute, must fail because of their place. The other two name files that were never
    // written.
    writeGalleryPng(home_.filePath(u"outside.png"_s));
    for (const QString& reference :
         {u"images/deleted.png"_s, u"../../x.png"_s, u"../outside.png"_s, home_.filePath(u"outside.png"_s)}) {
        GalleryImageViewer* viewer = open({reference}, 0);
        // Checked without waiting: a local reference is settled when the viewer opens, unlike a
        // remote one.
        EXPECT_EQ(viewer->currentFailureText(), u"图片文件不存在"_s) << reference.toStdString();
        EXPECT_EQ(viewer->openInBrowserButton(), nullptr);
        // The desktop is shared by the passes, so the count restarts. It must stay 0, since the
        // viewer refuses before asking for a path.
        desktop_.asked = 0;
        runTask(viewer->saveCurrent());
        EXPECT_EQ(toastText(), u"图片还没准备好"_s);
        EXPECT_EQ(desktop_.asked, 0);
        viewer->closeViewer();
    }
}

TEST_F(GalleryViewerTest, RemoteImagesComeFromTheHostAndOnlyA200WithABodyBecomesAFile)
{
    FakeHttpServer host;
    const QByteArray png = encodedImage("PNG");
    // Handlers run on the server's own threads, so the bytes are captured by value and not by
    // reference to a local of the test.
    host.on("GET", "/ok.png", [png](const httplib::Request&, httplib::Response& response) {
        response.set_content(png.toStdString(), "image/png");
    });
    host.on("GET", "/missing.png",
            [](const httplib::Request&, httplib::Response& response) { response.status = 404; });
    host.on("GET", "/empty.png", [](const httplib::Request&, httplib::Response& response) {
        response.set_content("", "image/png");
    });
    host.on("GET", "/slow.png", [png](const httplib::Request&, httplib::Response& response) {
        // Answers correctly but only after 800 ms, which is well beyond the 200 ms limit given
        // further down.
        std::this_thread::sleep_for(800ms);
        response.set_content(png.toStdString(), "image/png");
    });
    const QString ok = host.url(u"/ok.png"_s).toString();

    GalleryImageViewer* viewer = open({ok, host.url(u"/missing.png"_s).toString()}, 0);
    EXPECT_TRUE(viewer->currentSource().isRemote());
    EXPECT_TRUE(waitFor([&] { return viewer->currentLoaded(); }));
    EXPECT_FALSE(host.requests().empty());
    // Turns the shown image into a file under reader_images in the temporary folder, with the
    // extension kept. The bytes are the ones the host sent, not a fresh encoding.
    const std::optional<QString> file = runTask(viewer->materializeCurrent());
    ASSERT_TRUE(file.has_value());
    EXPECT_TRUE(file->startsWith(home_.filePath(u"reader_images/"_s)));
    EXPECT_TRUE(file->endsWith(u".png"_s));
    QFile written(*file);
    ASSERT_TRUE(written.open(QIODevice::ReadOnly));
    EXPECT_EQ(written.readAll(), png);
    // The same URL names the same file.
    EXPECT_EQ(runTask(viewer->materializeCurrent()), file);

    QTest::keyClick(viewer, Qt::Key_Right);
    EXPECT_TRUE(waitFor([&] { return !viewer->currentFailureText().isEmpty(); }));
    EXPECT_EQ(viewer->currentFailureText(), u"图片加载失败"_s);
    // A remote image that fails can still be opened in the browser; for missing local files the
    // same accessor gives null.
    EXPECT_NE(viewer->openInBrowserButton(), nullptr);
    runTask(viewer->saveCurrent());
    EXPECT_EQ(toastText(), u"图片还没准备好"_s);

    // An empty body is refused although the status is 200, so no empty image file is handed on.
    EXPECT_EQ(runTask(materializeRemoteImage(network_, host.url(u"/empty.png"_s).toString(), home_.path())),
              std::nullopt);
    // The default limit would let this reply arrive; the explicit 200 ms makes the request give up
    // first, with the same empty result as other failures.
    EXPECT_EQ(
        runTask(materializeRemoteImage(network_, host.url(u"/slow.png"_s).toString(), home_.path(), 200ms)),
        std::nullopt);
}

TEST_F(GalleryViewerTest, WebpDecodesWithTheImageFormatsPlugin)
{
    const QByteArray webp = encodedImage("WEBP");
    // Stops here when the format cannot be written, so a missing plugin is reported as such and
    // not as a viewer that fails to load.
    ASSERT_FALSE(webp.isEmpty()) << "the WebP image format plugin is missing";
    FakeHttpServer host;
    host.on("GET", "/a.webp", [webp](const httplib::Request&, httplib::Response& response) {
        response.set_content(webp.toStdString(), "image/webp");
    });
    GalleryImageViewer* viewer = open({host.url(u"/a.webp"_s).toString()}, 0);
    // Waits for either outcome, so a decoding failure ends the wait at once; the next check then
    // decides which one it was.
    EXPECT_TRUE(waitFor([&] { return viewer->currentLoaded() || !viewer->currentFailureText().isEmpty(); }));
    EXPECT_TRUE(viewer->currentLoaded());
}

class ReaderGalleryScreenTest : public ReaderScreenTest {
protected:
    // Polls because the viewer opens some time after the page's message is posted. It gives null
    // when the wait runs out, so callers assert on the pointer before using it.
    GalleryImageViewer* viewerOn(ReaderScreen& screen)
    {
        GalleryImageViewer* viewer = nullptr;
        waitFor([&] { return (viewer = screen.window()->findChild<GalleryImageViewer*>()) != nullptr; });
        return viewer;
    }
};

TEST_F(ReaderGalleryScreenTest, AnImageTapOpensTheViewerAndLocateScrollsThePageToIt)
{
    const Article article = saveArticle();
    auto screen = openLoaded(pushed(article));
    FakeReaderBridge* page = pageOf(*screen);
    ASSERT_NE(page, nullptr);
    // The folder is known only once the page is prepared, so the images are written after loading.
    // The references posted below are relative to it.
    const QString folder = screen->preparedPage().articleFolder;
    ASSERT_FALSE(folder.isEmpty());
    for (const QString& name : {u"a.png"_s, u"b.png"_s, u"c.png"_s})
        writeGalleryPng(folder + u"/images/"_s + name);

    post(*page, {{"type", "imageTap"},
                 {"src", "images/b.png"},
                 {"images", {"images/a.png", "images/b.png", "images/c.png"}},
                 {"index", 1}});
    GalleryImageViewer* viewer = viewerOn(*screen);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->counterText(), u"2/3"_s);
    // Moves from b.png to c.png, so the later script shows that locating uses the image on view
    // and not the one tapped.
    QTest::keyClick(viewer, Qt::Key_Right);
    page->clearScripts();
    static_cast<QAbstractButton*>(viewer->locateButton())->click();
    EXPECT_TRUE(waitFor([&] { return !page->scripts().isEmpty(); }));
    // The page receives the reference as it stood in its own list, not the resolved file path,
    // because it has to find the element by it.
    EXPECT_EQ(page->scripts(), QStringList{u"window.scrollToImage(\"images/c.png\");"_s});

    // An image not in the list opens alone; closing asks nothing of the page.
    post(*page, {{"type", "imageTap"}, {"src", "images/a.png"}, {"images", {"images/b.png"}}, {"index", 0}});
    viewer = viewerOn(*screen);
    ASSERT_NE(viewer, nullptr);
    EXPECT_EQ(viewer->counterText(), QString());
    EXPECT_EQ(viewer->locateButton(), nullptr);
    page->clearScripts();
    viewer->closeViewer();
    // Lets queued work run before the check, so a script sent late by the closing viewer would
    // still be caught.
    waitForPostedEvents();
    EXPECT_TRUE(page->scripts().isEmpty());
}

TEST_F(ReaderGalleryScreenTest, ABareLinkOpensRemoteImagesOnlyAndAnEmptySourceNothing)
{
    Article link = saveArticle();
    // Without a content path there is no article folder, so local references have nothing to
    // resolve against.
    link.contentPath.reset();
    auto screen = open(pushed(link));
    // Awaited to the end, which works because nothing opens: a local image of a bare link and the
    // empty source after it are both dropped.
    await(screen->tools().gallery->handleImageTap(
        {.src = u"images/a.png"_s, .images = {u"images/a.png"_s}, .index = 0}));
    await(screen->tools().gallery->handleImageTap({.src = QString(), .images = {}, .index = -1}));
    EXPECT_EQ(screen->window()->findChild<GalleryImageViewer*>(), nullptr);

    // Started without awaiting, because the test itself has to find and close the viewer while the
    // tap is still being handled.
    startDetached(screen->tools().gallery->handleImageTap(
                      {.src = u"https://img.example.com/a.png"_s, .images = {}, .index = -1}),
                  u"test"_s);
    GalleryImageViewer* viewer = viewerOn(*screen);
    ASSERT_NE(viewer, nullptr);
    EXPECT_TRUE(viewer->currentSource().isRemote());
    viewer->closeViewer();
}

// Pictures of the search bar with results and of the viewer, in warm paper and night, for a person
// to look at: taken only when LUMORA_SCREENSHOT_DIR names a folder, of the whole X screen.
TEST_F(ReaderGalleryScreenTest, Screenshots)
{
    const Screenshots shots(std::chrono::milliseconds(400));
    if (!shots.wanted())
        GTEST_SKIP() << "LUMORA_SCREENSHOT_DIR is not set";
    for (const PaperTheme paper : {PaperTheme::warmPaper, PaperTheme::night}) {
        const QString name = paper == PaperTheme::night ? u"night"_s : u"warm"_s;
        theme_.setTheme(paper);
        ReaderScreenServices given = services();
        ReaderScreenSheets sheets;
        // The search slots are filled before the screen is constructed, since the services are
        // handed over in its constructor.
        fillReaderSearchSlots(sheets);
        given.sheets = sheets;
        auto screen = std::make_unique<ReaderScreen>(embedded(saveArticle()), given);
        screen->resize(900, 640);
        // The pictures cover the whole display, so the window is put at the corner and must be
        // exposed before one is taken.
        screen->move(0, 0);
        screen->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(screen.get()));
        FakeReaderBridge* page = load(*screen);
        ASSERT_NE(page, nullptr);
        screen->layers().topBar->button(ReaderTopBar::Button::find)->click();
        waitForPostedEvents();
        // The characters have no key of their own, so each is sent as an unknown key carrying its
        // text, the way typed input reaches the field.
        for (const QChar character : u"慢读"_s)
            QTest::sendKeyEvent(QTest::Click, screen->tools().find->searchBar()->field(), Qt::Key_unknown,
                                QString(character), Qt::NoModifier);
        // The fake page does not search, so the test posts the outcome itself: match 3 of 120,
        // with the list cut short.
        post(*page, {{"type", "searchState"}, {"total", 120}, {"current", 3}, {"truncated", true}});
        shots.ofScreen(u"reader-search-"_s + name);

        const QString images = screen->preparedPage().articleFolder + u"/images/"_s;
        // Both images exceed the 900 by 640 screen in at least one direction: the wide one in
        // both, the tall one in height only. The third name in the list, gone.png, is deliberately
        // not written.
        writeGalleryPng(images + u"wide.png"_s, {1200, 800});
        writeGalleryPng(images + u"tall.png"_s, {300, 1200});
        post(*page, {{"type", "imageTap"},
                     {"src", "images/wide.png"},
                     {"images", {"images/tall.png", "images/wide.png", "images/gone.png"}},
                     {"index", 1}});
        GalleryImageViewer* viewer = viewerOn(*screen);
        ASSERT_NE(viewer, nullptr);
        // The outcome is not asserted; the picture is taken either way and left to the person
        // looking at it.
        waitFor([&] { return viewer->currentLoaded(); });
        shots.ofScreen(u"gallery-"_s + name);
        // Steps from wide.png at index 1 to gone.png at index 2, which puts the not-found state on
        // view for the last picture.
        QTest::keyClick(viewer, Qt::Key_Right);
        shots.ofScreen(u"gallery-missing-"_s + name);
        // Closed, with its events run, before the screen is destroyed at the end of the pass.
        viewer->closeViewer();
        waitForPostedEvents();
    }
}
