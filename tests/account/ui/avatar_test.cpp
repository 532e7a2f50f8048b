// The avatar: its store over a real preferences file and folder, the crop page's geometry and
// output, and the round avatar following the store.

#include "account/src/services/avatar_store.h"
#include "account/src/ui/avatar/avatar_crop_page.h"
#include "account/src/ui/avatar/avatar_crop_view.h"
#include "account/src/ui/avatar/avatar_image_picker.h"
#include "account/src/ui/avatar/tovani_avatar.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/utils/preferences.h"
#include "tests/support/fake_clock.h"
#include "tests/support/qt_printers.h"
#include "tests/support/task_runner.h"
#include "tests/support/temp_home.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QMainWindow>
#include <QPainter>
#include <QTest>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Tests the avatar classes against a temporary home: pictures are written to disk, a store keeps
// the chosen path in a preferences file, and a settable clock names the files. The tests start
// with the store's rules on deleting, go on to the crop arithmetic without a page, and end with
// the crop page, the avatars and the file picker in shown widgets. The crop page hands its result
// back as an answer that is still readable after the page closes. Loading runs in the background,
// so tests wait for a state before they check it.
class AvatarTest : public testing::Test {
protected:
    AvatarTest() { clock_.set(QDateTime::fromMSecsSinceEpoch(1'700'000'000'000)); }

    // A file in the avatars folder, as a crop leaves it.
    QString croppedFile(const QColor& color)
    {
        const QString path = store_.newOutputFile();
        // The store names files by the time in milliseconds. Without this step the next call would
        // get the same path and overwrite this picture.
        clock_.advance(std::chrono::milliseconds(1));
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(color);
        EXPECT_TRUE(image.save(path, "PNG"));
        return path;
    }

    // A picture with a different colour in each quarter, so a crop shows where it was taken.
    QString sourceImage(QSize size, const QString& name)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        const int w = size.width() / 2;
        const int h = size.height() / 2;
        painter.fillRect(0, 0, w, h, Qt::red);
        painter.fillRect(w, 0, size.width() - w, h, Qt::green);
        painter.fillRect(0, h, w, size.height() - h, Qt::blue);
        painter.fillRect(w, h, size.width() - w, size.height() - h, Qt::yellow);
        painter.end();
        const QString path = QDir(home_.makeFolder(u"pictures"_s)).filePath(name);
        EXPECT_TRUE(image.save(path));
        return path;
    }

    // The order of these fields matters: the preferences and the avatars folder lie in the
    // temporary home, and the store is built from the preferences and the clock, so it comes last
    // and is destroyed first.
    TempHome home_;
    FakeClock clock_;
    Preferences preferences_{home_.path() + u"/config/lumora/lumora.conf"_s};
    AvatarStore store_{preferences_, u"1011"_s, AvatarStore::defaultFolder(), clock_};
};

// Versions count calls, not changes of path: the three saves give 1, 2 and 3, the two clears 4 and
// 5. The second save keeps the same path and the second clear finds nothing, yet both raise the
// number.
TEST_F(AvatarTest, TheStoreKeepsThePathAndDeletesOnlyReplacedPicturesOfItsFolder)
{
    EXPECT_EQ(store_.preferenceKey(), u"tovani_account_avatar_path_1011"_s);
    EXPECT_EQ(store_.folder(), QDir(home_.appDataPath()).filePath(u"avatars"_s));
    const QString first = croppedFile(Qt::red);
    EXPECT_EQ(QFileInfo(first).fileName(), u"avatar_1700000000000.png"_s);

    store_.save(first);
    EXPECT_EQ(store_.path(), first);
    EXPECT_EQ(preferences_.getString(u"tovani_account_avatar_path_1011"_s), first);
    EXPECT_EQ(store_.version(), 1);

    store_.save(first);
    EXPECT_TRUE(QFile::exists(first)) << "saving the stored path deletes nothing";
    EXPECT_EQ(store_.version(), 2);

    const QString second = croppedFile(Qt::green);
    store_.save(second);
    EXPECT_FALSE(QFile::exists(first)) << "the replaced picture goes";
    EXPECT_EQ(store_.version(), 3);

    store_.clear();
    EXPECT_FALSE(QFile::exists(second));
    EXPECT_EQ(store_.path(), QString());
    EXPECT_FALSE(preferences_.contains(u"tovani_account_avatar_path_1011"_s));
    store_.clear();
    EXPECT_EQ(store_.version(), 5) << "clearing without an avatar still raises the version";
}

TEST_F(AvatarTest, APreferencePointingOutsideTheAvatarsFolderGetsNothingDeleted)
{
    const QString outside = QDir(home_.makeFolder(u"documents"_s)).filePath(u"thesis.png"_s);
    QFile(outside).open(QIODevice::WriteOnly);
    // The picture itself is not used. Writing it proves that the avatars folder exists, which a
    // path that steps through "avatars/.." needs.
    croppedFile(Qt::red);
    // A file beside the folder, named through the folder and "..".
    const QString sneaky = store_.folder() + u"/../avatars/../keep.png"_s;
    // The text begins with the avatars folder, yet the path resolves to keep.png next to it.
    // Comparing the start of the text would take it for one of the store's own pictures.
    ASSERT_TRUE(QFile(sneaky).open(QIODevice::WriteOnly));

    for (const QString& foreign : {outside, sneaky}) {
        SCOPED_TRACE(foreign.toStdString());
        // The key is written past the store, and again before the clear, because the save in
        // between puts the blue picture's path there.
        preferences_.setString(store_.preferenceKey(), foreign);
        store_.save(croppedFile(Qt::blue));
        EXPECT_TRUE(QFile::exists(foreign));
        preferences_.setString(store_.preferenceKey(), foreign);
        store_.clear();
        EXPECT_TRUE(QFile::exists(foreign));
    }
}

// The longer side is brought down to 1024 and the other follows in proportion; smaller pictures
// keep their size. Fractions are dropped: 7 * 1024 / 1025 is 6.99, which gives 6.
TEST(AvatarCropViewTest, DecodeSizes)
{
    const std::vector<std::pair<QSize, QSize>> cases{{{4000, 3000}, {1024, 768}},
                                                     {{1000, 1000}, {1000, 1000}},
                                                     {{3000, 4000}, {768, 1024}},
                                                     {{1025, 7}, {1024, 6}},
                                                     {{1024, 2048}, {512, 1024}}};
    for (const auto& [source, decoded] : cases)
        EXPECT_EQ(avatarDecodeSize(source), decoded) << source.width() << "x" << source.height();
}

// In an 800 x 600 area the circle is 432 wide, so the shorter side spans it at 432 / 768 = 0.5625;
// the largest scale is five times that. The drawn picture is 576 x 432, and centring it leaves
// (800 - 576) / 2 = 112 and (600 - 432) / 2 = 84.
TEST(AvatarCropViewTest, FirstLayoutCentresTheImageAtTheScaleThatSpansTheCircle)
{
    AvatarCropView view;
    view.setImageSize({1024, 768});
    view.setViewport({800, 600});
    EXPECT_DOUBLE_EQ(view.circleDiameter(), 432);
    EXPECT_DOUBLE_EQ(view.minScale(), 0.5625);
    EXPECT_DOUBLE_EQ(view.scale(), 0.5625);
    EXPECT_DOUBLE_EQ(view.maxScale(), 2.8125);
    EXPECT_EQ(view.offset(), QPointF(112, 84));
    // Back in picture pixels, the circle's left edge at 400 - 216 = 184 becomes (184 - 112) /
    // 0.5625 = 128, and its width 432 / 0.5625 = 768, the full height.
    EXPECT_EQ(view.sourceSquare(), QRect(128, 0, 768, 768));

    // A later size of the area moves the circle, not the image, until the next gesture.
    view.setViewport({1000, 600});
    EXPECT_EQ(view.offset(), QPointF(112, 84));
    EXPECT_EQ(view.center(), QPointF(500, 300));
}

TEST(AvatarCropViewTest, DragsStopAtTheCircleAndZoomStaysWithinItsBounds)
{
    AvatarCropView view;
    view.setImageSize({1024, 768});
    view.setViewport({800, 600});

    view.beginGesture({400, 300});
    view.updateGesture({4000, 300}, 1);
    // The image's left edge meets the circle's: c.x - r.
    EXPECT_DOUBLE_EQ(view.offset().x(), 400 - 216);
    // Now the right edge stops at the circle: x = 616 - 576 = 40. The drawn height equals the
    // circle's 432, so y has no play and stays at 84.
    view.updateGesture({-4000, -4000}, 1);
    EXPECT_DOUBLE_EQ(view.offset().x(), 400 + 216 - 1024 * 0.5625);
    EXPECT_DOUBLE_EQ(view.offset().y(), 300 + 216 - 768 * 0.5625);

    view.beginGesture({400, 300});
    view.updateGesture({400, 300}, 0.1);
    EXPECT_DOUBLE_EQ(view.scale(), 0.5625);
    view.updateGesture({400, 300}, 100);
    EXPECT_DOUBLE_EQ(view.scale(), 2.8125);
    // Zoomed in, the circle still lies inside the image.
    const QRect square = view.sourceSquare();
    // 432 / 2.8125 is 153.6, rounded up to 154. Rounding can widen the square, so the next check
    // makes sure it still lies within the picture.
    EXPECT_EQ(square.width(), 154);
    EXPECT_TRUE(QRect(0, 0, 1024, 768).contains(square));
}

// The crop page on a page stack in a shown window.
class AvatarCropPageTest : public AvatarTest {
protected:
    AvatarCropPageTest()
    {
        // The stack starts with an empty root page, so a count of 1 in the tests means the crop
        // page has gone. The window owns the stack and is destroyed before the store that the
        // pages use.
        stack_ = new TovaniPageStack(new QWidget);
        window_.setCentralWidget(stack_);
        window_.resize(800, 700);
        window_.show();
    }

    AvatarCropPage* open(const QString& source)
    {
        auto* page = new AvatarCropPage(store_, source);
        stack_->pushPage(page);
        return page;
    }

    QMainWindow window_;
    TovaniPageStack* stack_;
};

TEST_F(AvatarCropPageTest, ConfirmingUntouchedWritesTheCentredSquareAt512)
{
    const QString source = sourceImage({4000, 3000}, u"photo.png"_s);
    AvatarCropPage* page = open(source);
    ASSERT_TRUE(waitFor([&] { return page->isLoaded(); }));
    EXPECT_EQ(page->image().size(), QSize(1024, 768));
    const AvatarCropView& view = page->view();
    EXPECT_DOUBLE_EQ(view.scale(), view.minScale());
    EXPECT_DOUBLE_EQ(view.minScale(), view.circleDiameter() / 768);

    // Taken before the click, because confirming closes the page.
    const ModalAnswer<QString> answer = page->result();
    QTest::mouseClick(page->confirmButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return answer.isGiven(); }));
    const std::optional<QString> written = runTask(answer.wait());
    ASSERT_TRUE(written);
    EXPECT_EQ(QFileInfo(*written).absolutePath(), store_.folder());
    EXPECT_TRUE(QFileInfo(*written).fileName().startsWith(u"avatar_"_s));
    QImageReader reader(*written);
    EXPECT_EQ(reader.format(), "png");
    const QImage saved = reader.read().convertToFormat(QImage::Format_RGB32);
    EXPECT_EQ(saved.size(), QSize(512, 512));

    // Rebuilds the expected picture by hand: decode at 1024 x 768, cut the middle square, which
    // leaves out (1024 - 768) / 2 = 128 on each side, and scale it to 512. Images are compared
    // pixel for pixel and by format, hence the conversion to RGB32 on both sides.
    QImageReader decoder(source);
    decoder.setScaledSize({1024, 768});
    const QImage expected = decoder.read()
                                .copy(QRect(128, 0, 768, 768))
                                .scaled(512, 512, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                                .convertToFormat(QImage::Format_RGB32);
    EXPECT_TRUE(saved == expected);
    EXPECT_TRUE(waitFor([&] { return stack_->count() == 1; })) << "the page closes";
}

TEST_F(AvatarCropPageTest, DraggingAndTheWheelMoveTheImageOnTheCanvas)
{
    AvatarCropPage* page = open(sourceImage({1000, 1000}, u"square.png"_s));
    ASSERT_TRUE(waitFor([&] { return page->isLoaded(); }));
    EXPECT_EQ(page->image().size(), QSize(1000, 1000));
    QWidget* canvas = page->canvas();
    const double minScale = page->view().minScale();

    // An angle of 240 is two wheel notches of 120 each; at 1.1 a notch the scale grows by 1.1 *
    // 1.1 = 1.21.
    QWheelEvent wheel(QPointF(canvas->rect().center()), canvas->mapToGlobal(QPointF(canvas->rect().center())),
                      QPoint(), QPoint(0, 240), Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
    QCoreApplication::sendEvent(canvas, &wheel);
    EXPECT_NEAR(page->view().scale(), minScale * 1.21, 1e-9);

    // At the smallest scale the square picture just spans the circle and cannot move. The zoom
    // above makes room for a drag of 30 by 10.
    const QPointF before = page->view().offset();
    const QPoint centre = canvas->rect().center();
    QTest::mousePress(canvas, Qt::LeftButton, {}, centre);
    // Built by hand so that the move carries the left button as held down; the NoButton before it
    // says that no button caused the event.
    QMouseEvent move(QEvent::MouseMove, QPointF(centre + QPoint(30, 10)),
                     canvas->mapToGlobal(QPointF(centre + QPoint(30, 10))), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    QCoreApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::LeftButton, {}, centre + QPoint(30, 10));
    EXPECT_EQ(page->view().offset(), before + QPointF(30, 10));
}

TEST_F(AvatarCropPageTest, AnUnreadableSourceSaysSoAndClosesWithoutResult)
{
    const QString broken = QDir(home_.makeFolder(u"pictures"_s)).filePath(u"broken.png"_s);
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    for (const QString& source : QStringList{broken, broken + u".missing"_s}) {
        AvatarCropPage* page = open(source);
        // Nothing is clicked here: the page answers by itself once loading fails, and the empty
        // optional stands for no result.
        const ModalAnswer<QString> answer = page->result();
        ASSERT_TRUE(waitFor([&] { return answer.isGiven(); }));
        EXPECT_FALSE(runTask(answer.wait()));
        ASSERT_NE(VaskMessageBar::current(&window_), nullptr);
        EXPECT_EQ(VaskMessageBar::current(&window_)->text(), u"图片加载失败，请重试"_s);
        EXPECT_TRUE(waitFor([&] { return stack_->count() == 1; }));
    }
    EXPECT_EQ(store_.version(), 0);
}

TEST_F(AvatarTest, EveryAvatarFollowsTheStoreAndFallsBackOnAnUnreadablePicture)
{
    QWidget holder;
    auto* square = new QWidget;
    square->setFixedSize(30, 30);
    auto* withFallback = new TovaniAvatar(store_, 15, u"L"_s, {.fallback = square}, &holder);
    auto* lettered = new TovaniAvatar(store_, 27, u"R"_s, {}, &holder);
    holder.show();
    EXPECT_EQ(withFallback->size(), QSize(30, 30));
    EXPECT_FALSE(square->isHidden());

    store_.save(croppedFile(Qt::red));
    for (TovaniAvatar* avatar : {withFallback, lettered})
        EXPECT_TRUE(waitFor([&] { return avatar->showsPicture(); }));
    EXPECT_TRUE(square->isHidden());
    const QImage drawn = lettered->grab().toImage();
    EXPECT_EQ(QColor(drawn.pixel(drawn.rect().center())), QColor(Qt::red));

    const QString unreadable = croppedFile(Qt::green);
    QFile(unreadable).resize(10);
    store_.save(unreadable);
    for (TovaniAvatar* avatar : {withFallback, lettered}) {
        // The path is taken over first and the file decoded in the background. Without waiting for
        // that work, a picture still on its way would look like one that failed.
        EXPECT_TRUE(waitFor([&] { return avatar->shownPath() == unreadable; }));
        EXPECT_TRUE(waitForBackgroundWork());
        EXPECT_FALSE(avatar->showsPicture());
    }
    EXPECT_FALSE(square->isHidden());

    store_.save(croppedFile(Qt::blue));
    EXPECT_TRUE(waitFor([&] { return lettered->showsPicture(); }));
    store_.clear();
    EXPECT_FALSE(lettered->showsPicture());
    EXPECT_FALSE(square->isHidden());
}

} // namespace

namespace {

TEST_F(AvatarTest, TheImagePickerOffersImagesAndAnswersThePathOrNothing)
{
    QMainWindow window;
    window.show();
    const QString photo = sourceImage({40, 30}, u"photo.png"_s);
    for (const bool accept : {true, false}) {
        // The task stays pending while the dialog is answered below. Running it to its end here
        // would wait for an answer that nobody gives.
        QCoro::Task<std::optional<QString>> picking = pickAvatarImageFile(&window);
        QFileDialog* dialog = nullptr;
        ASSERT_TRUE(waitFor([&] { return (dialog = window.findChild<QFileDialog*>()) != nullptr; }));
        ASSERT_EQ(dialog->nameFilters().size(), 1);
        EXPECT_TRUE(dialog->nameFilters().first().contains(u"*.png"_s));
        EXPECT_TRUE(dialog->nameFilters().first().contains(u"*.jpg"_s));
        EXPECT_EQ(dialog->fileMode(), QFileDialog::ExistingFile);
        if (accept) {
            dialog->selectFile(photo);
            // QFileDialog makes accept() protected while QDialog has it public; the call is
            // virtual, so the file dialog's own version still runs.
            static_cast<QDialog*>(dialog)->accept();
        } else {
            dialog->reject();
        }
        const std::optional<QString> picked = runTask(std::move(picking));
        EXPECT_EQ(picked, accept ? std::optional(photo) : std::nullopt);
        // The next round looks for a dialog by type, so this one has to be gone or it could be
        // found again.
        ASSERT_TRUE(waitFor([&] { return window.findChild<QFileDialog*>() == nullptr; }));
    }
}

} // namespace
