// A collection's page in a 390-px window over a real library: its header and articles, the bar
// title, the description line, the menus and their failures, the add sheet, the cover picker and
// the page closing itself when its collection is gone.

#include "account/src/async/detached_task.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_text.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/collections/collection_add_articles_sheet.h"
#include "app/features/library/collections/collection_cover_codec.h"
#include "app/features/library/collections/collection_cover_sheet.h"
#include "app/features/library/collections/collection_edit_sheet.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/features/shell/phone/collection_detail_parts.h"
#include "app/features/shell/phone/collection_detail_screen.h"
#include "app/features/shell/phone/library_list_view.h"
#include "tests/app/features/shell/phone_fixture.h"
#include "tests/app/features/shell/screenshot_fixture.h"
#include "tests/support/test_finger.h"

#include <QAbstractButton>
#include <QApplication>
#include <QDir>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QScrollBar>
#include <QTest>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

// Runs a collection's page over the fixture's repository and collections, and compares what the
// page shows with what was stored. A test inserts articles, puts them into a collection, calls
// openDetail() and then mostly acts through mouse or finger events. The page reports back through
// a callback, counted in changes_, and a signal, counted in closeRequests_; both counts run on
// across pages unless a test resets them. Loads end in the background, so waitUntilLoaded()
// belongs between whatever makes the page read again and a look at its cards. Sheets are found as
// the topmost one over the window, not through the page.
class CollectionDetailTest : public PhoneTest {
protected:
    ~CollectionDetailTest() override
    {
        // waitUntilLoaded() reads screen_, which is null when a test has already dropped its page,
        // as the screenshots do.
        if (screen_)
            waitUntilLoaded();
        // A test may end with its sheet still open; the sheet then goes here, ahead of the page.
        if (QWidget* sheet = VaskSheetHost::topmost(&window_))
            delete sheet;
        screen_.reset();
        waitForBackgroundWork();
    }

    CollectionDetailScreenDeps detailDeps()
    {
        CollectionDetailScreenDeps deps;
        deps.repository = &repository_;
        deps.recycleBin = &recycleBin_;
        deps.collections = &collections_;
        deps.annotationStore = &annotationStore_;
        deps.theme = &theme_;
        deps.toast = &toast_;
        // Only notes the id and ends at once, so to the page the reader is closed again as soon as
        // it was opened.
        deps.openReader = [this](QWidget*, Article article) -> QCoro::Task<> {
            opened_.append(article.id);
            co_return;
        };
        return deps;
    }

    Collection createCollection(const QString& name, const QString& description = {})
    {
        return runTask(collections_.createCollection(name, description));
    }
    // Each write ends before the next begins, so the last id in the list is the one added last and
    // heads the page.
    void addTo(const Collection& collection, const QStringList& ids)
    {
        for (const QString& id : ids)
            runTask(collections_.addToCollection(id, collection.id));
    }

    // Returns when the first loads have ended, whether they succeeded or not: a test of a failed
    // load uses it as well.
    CollectionDetailScreen& openDetail(const QString& collectionId)
    {
        // The new page is built before the assignment destroys an older one, so tests that open a
        // second page reset screen_ first and never have two alive.
        screen_ = std::make_unique<CollectionDetailScreen>(
            detailDeps(), collectionId, [this] { ++changes_; }, &window_);
        // The page only asks to be closed; it stays alive in screen_ until the test lets it go.
        QObject::connect(screen_.get(), &CollectionDetailScreen::closeRequested,
                         [this] { ++closeRequests_; });
        screen_->setGeometry(0, 0, kWidth, kHeight);
        window_.show();
        screen_->show();
        waitUntilLoaded();
        return *screen_;
    }
    void waitUntilLoaded()
    {
        // A reload that has only been posted is not counted yet. Without this round the wait could
        // see zero loads and end before the load had begun.
        waitForPostedEvents();
        waitFor([this] { return screen_->loadsRunning() == 0; }, std::chrono::seconds(10),
                "the page's loads");
        // Handles what the finished loads posted in turn, such as layout requests, before the
        // caller looks at the page.
        waitForPostedEvents();
    }

    // Hidden cards are left out. isHidden() reads the card's own flag, so a card that is merely
    // scrolled out of view still counts.
    QStringList cardIds() const
    {
        QStringList ids;
        for (CollectionArticleCardView* card : screen_->cards())
            if (!card->isHidden())
                ids.append(card->article().id);
        return ids;
    }
    // Gives null when no card has this id. The tests look a card up again after a reload instead
    // of keeping the pointer.
    CollectionArticleCardView* card(const QString& id) const
    {
        for (CollectionArticleCardView* card : screen_->cards())
            if (card->article().id == id)
                return card;
        return nullptr;
    }

    // Null if no sheet of this type comes to the top in time: the cast fails for another kind of
    // sheet just as for none, so callers assert the result.
    template <typename Sheet>
    Sheet* waitForSheet()
    {
        Sheet* sheet = nullptr;
        waitFor([&] { return (sheet = qobject_cast<Sheet*>(VaskSheetHost::topmost(&window_))) != nullptr; });
        return sheet;
    }
    // Presses the visible button or menu row with this text, once it shows.
    void press(const QString& text)
    {
        QAbstractButton* button = nullptr;
        // The wait is needed because menus and confirmations appear some time after the click that
        // asks for them. A failure returns from this helper only, not from the test.
        ASSERT_TRUE(waitFor([&] { return (button = visibleButton(text)) != nullptr; })) << text.toStdString();
        QTest::mouseClick(button, Qt::LeftButton);
        waitForPostedEvents();
    }
    // Presses, holds for real time and releases. The card must exist and be the one the menu is
    // wanted for.
    void longPressCard(const QString& id)
    {
        CollectionArticleCardView* view = card(id);
        ASSERT_NE(view, nullptr);
        QTest::mousePress(view, Qt::LeftButton, {}, view->rect().center());
        bool held = false;
        // The 80 ms on top let the page's long-press time run out before the release; let go
        // sooner, the press could pass for a tap. The hold is a timer and not a sleep, because the
        // event loop has to keep running meanwhile.
        QTimer::singleShot(LibraryListView::kLongPressMs + 80, qApp, [&held] { held = true; });
        waitFor([&held] { return held; });
        QTest::mouseRelease(view, Qt::LeftButton, {}, view->rect().center());
        waitForPostedEvents();
    }
    // Goes straight to the database, past the repository and the collections, so a test can make
    // their next statements fail.
    void sql(const QString& statement) { runTask(database_->execute(statement)); }
    // Read from the store, not from the page. A collection that no longer exists gives an empty
    // list, the same as one without articles.
    QStringList memberIds(const QString& collectionId)
    {
        QStringList ids;
        const std::optional<CollectionDetail> detail = runTask(collections_.collectionDetail(collectionId));
        if (detail)
            for (const Article& article : detail->articles)
                ids.append(article.id);
        return ids;
    }
    // A picture file in the article's images folder.
    QString writePicture(const QString& articleId, const QString& name, QSize size, bool valid = true)
    {
        // For article "a" and the name "1.png" the path is articles/a/images/1.png under dataDir_.
        const QString folder = dataDir_ + u"/articles/"_s + articleId + u"/images"_s;
        QDir().mkpath(folder);
        const QString path = folder + u'/' + name;
        if (valid) {
            QImage image(size, QImage::Format_RGB32);
            image.fill(QColor(0x4A, 0x7B, 0x9D));
            EXPECT_TRUE(image.save(path));
        } else {
            QFile file(path);
            // The bytes are no picture but the file keeps its name, so the picker lists it and
            // only decoding shows that it is broken.
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("not a picture at all");
        }
        return path;
    }

    std::unique_ptr<CollectionDetailScreen> screen_;
    // Calls of the page's change callback. Tests wait for an exact value as the sign that a write
    // has gone through.
    int changes_ = 0;
    int closeRequests_ = 0;
};

} // namespace

TEST_F(CollectionDetailTest, ThePageShowsTheHeaderAndTheArticlesNewestAddedFirst)
{
    // Saved a, b, c from newest to oldest, added to the collection in the opposite order.
    for (const auto& [id, minutes] : {std::pair{u"a"_s, 1}, std::pair{u"b"_s, 2}, std::pair{u"c"_s, 3}})
        insert(articleRow(id, minutes));
    const Collection collection = createCollection(u"慢读"_s, u"关于注意力的长文"_s);
    addTo(collection, {u"a"_s, u"b"_s, u"c"_s});
    // Read again because `collection` is the copy from before the articles were added.
    const Collection stored = runTask(collections_.collectionDetail(collection.id))->collection;

    CollectionDetailScreen& page = openDetail(collection.id);
    // c was added last but is the oldest article, so this order can only come from the time of
    // adding: sorted by age it would be a, b, c.
    EXPECT_EQ(cardIds(), (QStringList{u"c"_s, u"b"_s, u"a"_s}));
    EXPECT_EQ(page.nameText()->text(), u"慢读"_s);
    ASSERT_TRUE(stored.updatedAt.has_value());
    // The expected day is taken in local time, which near midnight can differ from the day in
    // another zone.
    EXPECT_EQ(page.countLine()->text(),
              u"3 篇 · 最近更新 "_s + stored.updatedAt->toLocalTime().toString(u"yyyy-MM-dd"_s));
    EXPECT_EQ(page.descriptionLine()->text(), u"关于注意力的长文"_s);
    ASSERT_NE(page.thumbnail(), nullptr);
    EXPECT_EQ(page.thumbnail()->size(), QSize(76, 76));
    EXPECT_TRUE(page.moreButton()->isEnabled());
    EXPECT_EQ(page.emptyBlock(), nullptr);
    EXPECT_EQ(closeRequests_, 0);
}

TEST_F(CollectionDetailTest, TheNameShowsInTheBarOnlyPastSixtyFourPixels)
{
    // Fourteen cards make the page long enough to scroll past the threshold.
    for (int i = 0; i < 14; ++i)
        insert(articleRow(u"a"_s + QString::number(i), i));
    const Collection collection = createCollection(u"很长的合集"_s);
    QStringList ids;
    for (int i = 0; i < 14; ++i)
        ids.append(u"a"_s + QString::number(i));
    addTo(collection, ids);
    CollectionDetailScreen& page = openDetail(collection.id);
    QScrollBar* bar = page.scrollArea()->verticalScrollBar();
    // setValue() stops at the maximum, so the offsets below mean something only if the page
    // scrolls well past 64: here even 200, cut to the maximum, stays above it.
    ASSERT_GT(bar->maximum(), 100);
    EXPECT_FALSE(page.titleShown());
    // The bar holds the name from the start; scrolling only changes whether it is shown.
    EXPECT_EQ(page.barTitle()->text(), u"很长的合集"_s);
    // The threshold is crossed in both directions: 65 shows the name, 64 itself hides it again,
    // then 200 shows it and 0 hides it.
    for (const auto& [offset, shown] :
         {std::pair{65, true}, std::pair{64, false}, std::pair{200, true}, std::pair{0, false}}) {
        bar->setValue(offset);
        EXPECT_EQ(page.titleShown(), shown) << offset;
    }
}

TEST_F(CollectionDetailTest, ABlankDescriptionOffersToAddOneAndOpensTheFormOnIt)
{
    // Three spaces, not an empty text: a description of blanks only counts as none.
    const Collection collection = createCollection(u"空白"_s, u"   "_s);
    CollectionDetailScreen& page = openDetail(collection.id);
    EXPECT_EQ(page.descriptionLine()->text(), u"添加合集说明…"_s);

    QTest::mouseClick(page.descriptionLine(), Qt::LeftButton);
    CollectionEditSheetBody* form = nullptr;
    ASSERT_TRUE(waitFor([&] {
        form = window_.findChild<CollectionEditSheetBody*>();
        // The form can exist before it gets the focus, so both belong in the condition; the null
        // check covers the rounds before it exists.
        return form && form->descriptionField()->hasFocus();
    }));
    EXPECT_FALSE(form->nameField()->hasFocus());
    EXPECT_EQ(form->nameField()->text(), u"空白"_s);
    form->descriptionField()->setPlainText(u"一句线索"_s);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return changes_ == 1; }));
    // changes_ tells that the write is done, but the line on the page changes only with the reload
    // that follows.
    waitUntilLoaded();
    EXPECT_EQ(page.descriptionLine()->text(), u"一句线索"_s);
    EXPECT_EQ(runTask(collections_.collectionDetail(collection.id))->collection.description, u"一句线索"_s);
}

TEST_F(CollectionDetailTest, RemovingTheLastArticleToastsAndShowsTheEmptyBlock)
{
    insert(articleRow(u"a"_s));
    const Collection collection = createCollection(u"只有一篇"_s);
    addTo(collection, {u"a"_s});
    CollectionDetailScreen& page = openDetail(collection.id);
    ASSERT_EQ(cardIds(), QStringList{u"a"_s});

    longPressCard(u"a"_s);
    press(u"移出本合集"_s);
    // The block exists only once a reload has found no articles left, so this waits for both the
    // removal and the reload.
    ASSERT_TRUE(waitFor([&] { return page.emptyBlock() != nullptr; }));
    EXPECT_EQ(toastText(), u"已移出合集"_s);
    EXPECT_TRUE(cardIds().isEmpty());
    EXPECT_TRUE(memberIds(collection.id).isEmpty());
    EXPECT_TRUE(runTask(repository_.byId(u"a"_s)).has_value()) << "the article itself stays";
    // The block shows once the page is laid out again.
    EXPECT_TRUE(waitFor([&] { return visibleButton(u"添加文章"_s) != nullptr; }));
    // Only "0 篇 ", the first four characters, is compared; the rest of the line is the date.
    EXPECT_EQ(page.countLine()->text().left(4), u"0 篇 "_s);
    EXPECT_GE(changes_, 1);
}

TEST_F(CollectionDetailTest, TheArticleMenuTogglesStatusAndStarAndOffersTheOtherLabel)
{
    ArticleRow read = articleRow(u"r"_s, 1);
    // Status 2 is read, so this article's menu offers to mark it unread while the other one's
    // offers the opposite.
    read.status = 2;
    insert(read);
    insert(articleRow(u"u"_s, 2));
    const Collection collection = createCollection(u"状态"_s);
    addTo(collection, {u"r"_s, u"u"_s});
    openDetail(collection.id);

    // The article to press, the menu row to pick, and what must hold for the article afterwards,
    // both in the store and on the page.
    struct Case {
        QString id;
        QString row;
        std::function<bool(const Article&)> done;
    };
    // The order counts: 取消标星 is offered only once the case before it has starred the same article.
    for (const Case& c : {Case{u"r"_s, u"标为未读"_s,
                               [](const Article& a) {
                                   return a.status == ArticleStatus::Unread;
                               }},
                          Case{u"u"_s, u"标为已读"_s,
                               [](const Article& a) {
                                   return a.status == ArticleStatus::Read;
                               }},
                          Case{u"u"_s, u"标星"_s,
                               [](const Article& a) {
                                   return a.starred;
                               }},
                          Case{u"u"_s, u"取消标星"_s, [](const Article& a) {
                                   return !a.starred;
                               }}}) {
        longPressCard(c.id);
        press(c.row);
        // The store is awaited first, then the page's reload; only after that is the card looked
        // up again and compared.
        ASSERT_TRUE(waitFor([&] { return c.done(*runTask(repository_.byId(c.id))); })) << c.row.toStdString();
        waitUntilLoaded();
        EXPECT_TRUE(c.done(card(c.id)->article())) << "the page shows it: " << c.row.toStdString();
    }
}

TEST_F(CollectionDetailTest, TappingAnArticleOpensTheReaderAndReloadsTwiceAfterwards)
{
    insert(articleRow(u"a"_s, 1));
    ArticleRow bare = articleRow(u"link"_s, 2);
    // A row without a content path is a bare link.
    bare.contentPath = std::nullopt;
    insert(bare);
    const Collection collection = createCollection(u"阅读"_s);
    addTo(collection, {u"a"_s, u"link"_s});
    openDetail(collection.id);

    QTest::mouseClick(card(u"link"_s), Qt::LeftButton);
    // There is no state to wait for when nothing should happen, so this only gives a mistaken
    // opening the chance to run.
    waitForPostedEvents();
    EXPECT_TRUE(opened_.isEmpty()) << "a bare link opens nothing here";

    QTest::mouseClick(card(u"a"_s), Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return opened_ == QStringList{u"a"_s}; }));
    // The reader here ends at once, so both reports come from the single tap on a; the tap on the
    // link has added none.
    ASSERT_TRUE(waitFor([&] { return changes_ == 2; })) << "at once and 300 ms later";
    const auto opens = behaviors("article_open");
    // Two cards were tapped but one opening is logged, the one that reached the reader.
    ASSERT_EQ(opens.size(), 1u);
    EXPECT_EQ(opens[0]["input"]["id"], "a");
    EXPECT_EQ(opens[0]["input"]["source"], "collection");
}

TEST_F(CollectionDetailTest, AFingerFlicksThePageAndATapStillOpensAnArticle)
{
    QStringList ids;
    for (int i = 0; i < 16; ++i) {
        // Padded ids from a00 to a15, with the ages growing in the same order.
        ids.append(u"a%1"_s.arg(i, 2, 10, QChar(u'0')));
        insert(articleRow(ids.last(), i));
    }
    const Collection collection = createCollection(u"长读"_s);
    addTo(collection, ids);
    openDetail(collection.id);
    TestFinger finger;

    ASSERT_TRUE(flickGlides(finger, screen_->scrollArea()));
    EXPECT_TRUE(opened_.isEmpty());

    // Sixteen articles were added with a00 first, so the page begins with a15 and a12 is the
    // fourth card, which the flick may have moved out of view.
    CollectionArticleCardView* shown = card(u"a12"_s);
    ASSERT_NE(shown, nullptr);
    // The tap goes to a point on the card, so the card has to be back inside the visible part of
    // the page first.
    screen_->scrollArea()->ensureWidgetVisible(shown, 0, 0);
    finger.tap(shown, shown->rect().center());
    ASSERT_TRUE(waitFor([&] { return opened_ == QStringList{u"a12"_s}; }));
}

TEST_F(CollectionDetailTest, TheAddSheetAddsFromTheLibraryAndIgnoresTapsWhileWriting)
{
    for (const auto& [id, minutes] : {std::pair{u"new"_s, 1}, std::pair{u"mid"_s, 2}, std::pair{u"old"_s, 3}})
        insert(articleRow(id, minutes));
    const Collection collection = createCollection(u"新合集"_s);
    CollectionDetailScreen& page = openDetail(collection.id);
    ASSERT_NE(page.emptyBlock(), nullptr);

    press(u"添加文章"_s);
    auto* sheet = waitForSheet<CollectionAddArticlesSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->loaded(); }));
    QStringList rows;
    for (CollectionAddArticleRow* row : sheet->rows())
        rows.append(row->articleId());
    EXPECT_EQ(rows, (QStringList{u"new"_s, u"mid"_s, u"old"_s})) << "the library's order";

    // The second tap comes while the first write runs: it is ignored.
    QTest::mouseClick(sheet->rows()[1], Qt::LeftButton);
    // No events are waited for between the two clicks, so the write of the first one is still
    // under way.
    QTest::mouseClick(sheet->rows()[2], Qt::LeftButton);
    // Not busy and exactly one change: had the second tap been queued, it would show up below as
    // another member.
    ASSERT_TRUE(waitFor([&] { return !sheet->busy() && changes_ == 1; }));
    EXPECT_EQ(memberIds(collection.id), QStringList{u"mid"_s});
    EXPECT_TRUE(sheet->rows()[1]->member());
    EXPECT_FALSE(sheet->rows()[2]->member());
    waitUntilLoaded();
    EXPECT_EQ(cardIds(), QStringList{u"mid"_s}) << "the page behind follows";

    // A tap on a member takes it out again.
    QTest::mouseClick(sheet->rows()[1], Qt::LeftButton);
    // The count goes up for a removal just as for an addition.
    ASSERT_TRUE(waitFor([&] { return !sheet->busy() && changes_ == 2; }));
    EXPECT_TRUE(memberIds(collection.id).isEmpty());
}

TEST_F(CollectionDetailTest, LongTitlesAreCutSoEveryRowsCheckStaysInTheWindow)
{
    // Five characters taken twelve times: sixty without a space, used for both the article's title
    // and the collection's name.
    const QString longText = QString(u"很长的标题"_s).repeated(12);
    ArticleRow row = articleRow(u"long"_s);
    row.title = longText;
    insert(row);
    const Collection collection = createCollection(longText);
    addTo(collection, {u"long"_s});
    CollectionDetailScreen& page = openDetail(collection.id);
    // A narrow phone: narrower than a long title's natural width.
    window_.resize(300, kHeight);
    // The page is in no layout of the window, so it keeps its old width unless it is narrowed
    // along with it.
    page.setGeometry(0, 0, 300, kHeight);
    // Once the sheet's layouts have settled: each round of layout requests posts the next one up
    // from the rows to the panel.
    const auto inWindow = [this](QWidget* widget) {
        for (int round = 0; round < 4; ++round)
            waitForPostedEvents();
        // Compares the right edge in the window's coordinates: a row starting at 0 and 310 wide
        // gives 310, which is past 300 and fails.
        return widget->mapTo(&window_, QPoint(widget->width(), 0)).x() <= window_.width();
    };

    // Started without waiting for its end, because the test has to work on the sheet while it is
    // open.
    startDetached(page.openAddArticlesSheet(), u"test"_s);
    auto* adding = waitForSheet<CollectionAddArticlesSheet>();
    ASSERT_NE(adding, nullptr);
    ASSERT_TRUE(waitFor([&] { return adding->loaded() && adding->rows().size() == 1; }));
    waitForPostedEvents();
    EXPECT_TRUE(inWindow(adding->rows()[0]));
    // Gone before the next step, so it no longer lies over the card that is about to be pressed.
    adding->close();
    waitForPostedEvents();

    // The membership sheet of the article menu: the collection's long name.
    longPressCard(u"long"_s);
    press(u"加入其他合集"_s);
    auto* membership = waitForSheet<CollectionMembershipSheet>();
    ASSERT_NE(membership, nullptr);
    ASSERT_TRUE(waitFor([&] { return membership->loaded() && membership->rows().size() == 1; }));
    waitForPostedEvents();
    // The only collection is the one on the page, and the article is in it: one row, already
    // ticked.
    EXPECT_TRUE(membership->rows()[0]->member());
    EXPECT_TRUE(inWindow(membership->rows()[0]));
}

TEST_F(CollectionDetailTest, TheAddSheetOfAnEmptyLibrarySaysSo)
{
    const Collection collection = createCollection(u"空库"_s);
    CollectionDetailScreen& page = openDetail(collection.id);
    startDetached(page.openAddArticlesSheet(), u"test"_s);
    auto* sheet = waitForSheet<CollectionAddArticlesSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_TRUE(waitFor([&] { return sheet->loaded(); }));
    // Asks whether the hint would show within the sheet, so the answer does not depend on the
    // widgets above the sheet.
    EXPECT_TRUE(sheet->emptyHint()->isVisibleTo(sheet));
    EXPECT_EQ(sheet->emptyHint()->text(), u"文章库还没有收藏文章，先去存一篇吧"_s);
}

TEST_F(CollectionDetailTest, TheCoverPickerStoresAPictureThePaletteAndAutomatic)
{
    insert(articleRow(u"a"_s));
    // Far larger than any tile, so the size check below can tell a scaled decode from a whole one.
    const QString photo = writePicture(u"a"_s, u"1.png"_s, QSize(4000, 3000));
    // The size is not used for a broken picture, hence the empty one.
    const QString broken = writePicture(u"a"_s, u"2.png"_s, {}, false);
    const Collection collection = createCollection(u"有图"_s);
    addTo(collection, {u"a"_s});
    CollectionDetailScreen& page = openDetail(collection.id);

    // The thumbnail's tap opens the picker; nothing is chosen yet: automatic.
    QTest::mouseClick(page.thumbnail(), Qt::LeftButton);
    auto* sheet = waitForSheet<CollectionCoverSheet>();
    ASSERT_NE(sheet, nullptr);
    // Both files are counted, the broken one too: the number comes from the files and not from
    // what could be decoded.
    EXPECT_EQ(sheet->caption()->text(), u"从合集文章配图中指定（2 张）"_s);
    EXPECT_TRUE(sheet->automaticRow()->selected());
    EXPECT_FALSE(sheet->paletteRow()->selected());
    ASSERT_EQ(sheet->tiles().size(), 2);
    // Tiles decode in the background; both must have an outcome before the two are compared.
    ASSERT_TRUE(waitFor([&] {
        return sheet->tiles()[0]->picture() != CollectionCoverTile::Picture::decoding &&
               sheet->tiles()[1]->picture() != CollectionCoverTile::Picture::decoding;
    }));
    EXPECT_EQ(sheet->tiles()[0]->picture(), CollectionCoverTile::Picture::shown);
    EXPECT_EQ(sheet->tiles()[1]->picture(), CollectionCoverTile::Picture::broken);
    // The large photo was decoded at the tile's size, not whole.
    const QSize tilePixels = sheet->tiles()[0]->size() * sheet->tiles()[0]->devicePixelRatioF();
    EXPECT_EQ(sheet->tiles()[0]->pictureSize(), tilePixels);
    // Tiles are about 5 to 4. The tolerance is for whole-pixel sizes: 103 by 82 gives 1.256.
    EXPECT_NEAR(double(sheet->tiles()[0]->width()) / sheet->tiles()[0]->height(), 1.25, 0.02);

    QTest::mouseClick(sheet->tiles()[0], Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return changes_ == 1; }));
    EXPECT_EQ(runTask(collections_.getCollectionCoverPreference(collection.id)), photo);
    waitUntilLoaded();
    EXPECT_EQ(page.detail()->cover, photo);
    // Waited for on its own, as the thumbnail may still be loading its picture when the page's
    // loads are done.
    ASSERT_TRUE(waitFor([&] { return page.thumbnail()->showsCover(); }));

    // pick takes the sheet as an argument because each round opens a new one. An empty stored
    // value means that no preference is kept.
    struct Case {
        std::function<QAbstractButton*(CollectionCoverSheet&)> pick;
        std::optional<QString> stored;
    };
    // The palette comes first and automatic last, as the check after the loop needs the collection
    // to end on automatic.
    for (const Case& c :
         {Case{[](CollectionCoverSheet& s) { return s.paletteRow(); }, CollectionCoverCodec::kNoCover},
          Case{[](CollectionCoverSheet& s) { return s.automaticRow(); }, std::nullopt}}) {
        // Compared with the count before the pick, so the rounds do not depend on how many changes
        // came earlier.
        const int before = changes_;
        startDetached(page.openCoverPicker(), u"test"_s);
        sheet = waitForSheet<CollectionCoverSheet>();
        ASSERT_NE(sheet, nullptr);
        QTest::mouseClick(c.pick(*sheet), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return changes_ == before + 1; }));
        EXPECT_EQ(runTask(collections_.getCollectionCoverPreference(collection.id)), c.stored);
    }
    // Back on automatic, the article's first picture is the cover again; the palette showed none.
    waitUntilLoaded();
    EXPECT_EQ(page.detail()->cover, photo);
}

TEST_F(CollectionDetailTest, TheCoverPickerMarksTheStoredPictureAndSaysWhenThereIsNone)
{
    insert(articleRow(u"a"_s));
    QStringList pictures;
    for (int i = 0; i < 12; ++i)
        pictures.append(writePicture(u"a"_s, u"p"_s + QString::number(i + 10) + u".png"_s, QSize(40, 30)));
    const Collection many = createCollection(u"多图"_s);
    addTo(many, {u"a"_s});
    // Stored before the page opens, so the picker has to read the choice and cannot know it from a
    // tap.
    runTask(collections_.setCollectionCoverPreference(many.id, pictures[4]));
    const Collection none = createCollection(u"无图"_s);

    CollectionDetailScreen& page = openDetail(many.id);
    startDetached(page.openCoverPicker(), u"test"_s);
    auto* sheet = waitForSheet<CollectionCoverSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_FALSE(sheet->automaticRow()->selected());
    QStringList selected;
    for (CollectionCoverTile* tile : sheet->tiles())
        if (tile->selected())
            selected.append(tile->path());
    // Compared as a list, so a second marked tile would fail as surely as a wrong one.
    EXPECT_EQ(selected, QStringList{pictures[4]});
    // Four rows of tiles scroll inside the box, which stays at 240.
    ASSERT_TRUE(waitFor([&] { return sheet->grid()->height() == CollectionCoverGrid::kMaxHeight; }));
    EXPECT_GT(sheet->grid()->verticalScrollBar()->maximum(), 0);
    sheet->close();
    waitForPostedEvents();

    // `page` refers to nothing from here on; the next page gets a name of its own.
    screen_.reset();
    CollectionDetailScreen& empty = openDetail(none.id);
    startDetached(empty.openCoverPicker(), u"test"_s);
    sheet = waitForSheet<CollectionCoverSheet>();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->caption()->text(), u"合集内文章暂无本地配图"_s);
    // With no pictures there is no grid at all, not an empty one; a box with the text takes its
    // place.
    EXPECT_EQ(sheet->grid(), nullptr);
    EXPECT_NE(sheet->findChild<QLabel*>(u"coverEmptyBox"_s), nullptr);
}

TEST_F(CollectionDetailTest, ThePageClosesWhenItsCollectionIsGone)
{
    insert(articleRow(u"a"_s));

    // Deleted here, after the confirmation: the list is told, the article stays.
    const Collection here = createCollection(u"这里删"_s);
    addTo(here, {u"a"_s});
    CollectionDetailScreen& page = openDetail(here.id);
    QTest::mouseClick(page.moreButton(), Qt::LeftButton);
    // Two steps with two texts: 删除合集 is the menu's row and 删除 the button that confirms it.
    press(u"删除合集"_s);
    press(u"删除"_s);
    ASSERT_TRUE(waitFor([&] { return closeRequests_ == 1; }));
    EXPECT_EQ(changes_, 1);
    EXPECT_FALSE(runTask(collections_.collectionDetail(here.id)).has_value());
    EXPECT_TRUE(runTask(repository_.byId(u"a"_s)).has_value());

    // Deleted on another device: only the announcement of rows a sync run pulled reloads the page,
    // not a change of this device's.
    const Collection elsewhere = createCollection(u"别处删"_s);
    screen_.reset();
    // The first page left this at 1, which would satisfy the wait for the second page at once.
    closeRequests_ = 0;
    openDetail(elsewhere.id);
    // Goes to the collections directly and not through the page's menu, so the page still shows a
    // collection that is already gone.
    runTask(collections_.deleteCollection(elsewhere.id));
    repository_.store().notifyDataChanged();
    // Had the plain announcement made the page reload, that load would end in here and the missing
    // collection would raise the count.
    waitUntilLoaded();
    EXPECT_EQ(closeRequests_, 0);
    repository_.store().notifyDataChanged({.pulledBySync = true});
    ASSERT_TRUE(waitFor([&] { return closeRequests_ == 1; }));
    // The page has asked to be closed but still exists, so its state can be read.
    EXPECT_TRUE(screen_->closing());
}

TEST_F(CollectionDetailTest, AFailedLoadShowsTheErrorUntilALaterLoadSucceeds)
{
    const Collection collection = createCollection(u"读不到"_s);
    // With the table gone under another name, reading the collection fails while its rows are
    // kept, so naming it back restores everything.
    sql(u"ALTER TABLE collections RENAME TO collections_away"_s);
    CollectionDetailScreen& page = openDetail(collection.id);
    EXPECT_EQ(page.messageText(), u"加载失败，稍后再试"_s);
    EXPECT_EQ(closeRequests_, 0);
    // Without a loaded collection there is nothing for the menu to edit or delete.
    EXPECT_FALSE(page.moreButton()->isEnabled());

    sql(u"ALTER TABLE collections_away RENAME TO collections"_s);
    // This announcement is what starts the later load.
    repository_.store().notifyDataChanged({.pulledBySync = true});
    ASSERT_TRUE(waitFor([&] { return page.detail().has_value(); }));
    EXPECT_EQ(page.messageText(), QString());
    EXPECT_EQ(page.countLine()->text().left(4), u"0 篇 "_s);
}

TEST_F(CollectionDetailTest, AFailedWriteToastsItsTextAndLeavesThePageAsItWas)
{
    insert(articleRow(u"a"_s));
    const Collection collection = createCollection(u"会失败"_s, u"原样"_s);
    addTo(collection, {u"a"_s});
    CollectionDetailScreen& page = openDetail(collection.id);

    // Each case installs a trigger that refuses one kind of write, acts through the interface and
    // expects one toast.
    struct Case {
        const char* name;
        QString trigger;
        std::function<void()> act;
        QString toast;
    };
    // RAISE(ABORT) undoes the statement and reports an error. This one serves for deleting a
    // collection as well as for editing it, since the deletion too is an update of its row.
    const QString refuseCollections =
        u"CREATE TRIGGER refuse BEFORE UPDATE ON collections BEGIN SELECT RAISE(ABORT, 'refused'); END"_s;
    // Covers status, star and deletion: an article moved to the recycle bin is updated, not
    // removed from the table.
    const QString refuseArticles =
        u"CREATE TRIGGER refuse BEFORE UPDATE ON articles BEGIN SELECT RAISE(ABORT, 'refused'); END"_s;
    // Taking an article out of a collection does delete the row that links them, so this trigger
    // watches deletions.
    const QString refuseLinks =
        u"CREATE TRIGGER refuse BEFORE DELETE ON article_collections BEGIN SELECT RAISE(ABORT, 'refused'); END"_s;
    // All cases share one page and one article. That works only because a refused write must leave
    // both as they were, which is checked after each case.
    const std::vector<Case> cases{
        {"edit", refuseCollections,
         [&] {
             QTest::mouseClick(page.moreButton(), Qt::LeftButton);
             press(u"编辑合集信息"_s);
             CollectionEditSheetBody* form = nullptr;
             ASSERT_TRUE(
                 waitFor([&] { return (form = window_.findChild<CollectionEditSheetBody*>()) != nullptr; }));
             // The name that must not be found in the store afterwards.
             form->nameField()->setText(u"新名字"_s);
             QTest::mouseClick(form->saveButton(), Qt::LeftButton);
         },
         u"保存失败，请重试"_s},
        {"delete collection", refuseCollections,
         [&] {
             QTest::mouseClick(page.moreButton(), Qt::LeftButton);
             press(u"删除合集"_s);
             press(u"删除"_s);
         },
         u"删除失败，请重试"_s},
        {"remove article", refuseLinks,
         [&] {
             longPressCard(u"a"_s);
             press(u"移出本合集"_s);
         },
         u"操作失败，请重试"_s},
        {"status", refuseArticles,
         [&] {
             longPressCard(u"a"_s);
             press(u"标为已读"_s);
         },
         u"操作失败，请重试"_s},
        {"star", refuseArticles,
         [&] {
             longPressCard(u"a"_s);
             press(u"标星"_s);
         },
         u"操作失败，请重试"_s},
        {"delete article", refuseArticles,
         [&] {
             longPressCard(u"a"_s);
             press(u"删除文章"_s);
             press(u"移入回收站"_s);
         },
         u"删除失败，请重试"_s},
    };
    for (const Case& c : cases) {
        // Empties the toast first: three cases in a row expect the same text, and the wait would
        // otherwise be met by the toast of the case before.
        toast_.show(nullptr, QString());
        // In force only during the action. The triggers share one name, so each has to be dropped
        // before the next can be created.
        sql(c.trigger);
        c.act();
        ASSERT_TRUE(waitFor([&] { return toastText() == c.toast; })) << c.name;
        sql(u"DROP TRIGGER refuse"_s);
        waitUntilLoaded();
        EXPECT_EQ(closeRequests_, 0) << c.name;
        // A failed write is not reported to the list as a change.
        EXPECT_EQ(changes_, 0) << c.name;
        EXPECT_EQ(cardIds(), QStringList{u"a"_s}) << c.name;
        const std::optional<CollectionDetail> stored = runTask(collections_.collectionDetail(collection.id));
        ASSERT_TRUE(stored.has_value()) << c.name;
        EXPECT_EQ(stored->collection.name, u"会失败"_s) << c.name;
        const Article article = *runTask(repository_.byId(u"a"_s));
        EXPECT_EQ(article.status, ArticleStatus::Unread) << c.name;
        EXPECT_FALSE(article.starred) << c.name;
    }
}

namespace {

// Pictures of a collection's page and of its cover picker.
class CollectionDetailScreenshots : public ScreenshotFixture<CollectionDetailTest> {
protected:
    // Gives the screenshot fixture this page's own way of waiting for its loads.
    void settle() override { waitUntilLoaded(); }
    // Draws a diagonal gradient with a translucent disc. At 3200 by 2400 the disc's centre is at
    // 2133, 800 and its radius is 400. The gradient fills the whole image, whose pixels are not
    // initialised when it is made.
    QImage photo(QSize size, QColor from, QColor to)
    {
        QImage image(size, QImage::Format_RGB32);
        QPainter painter(&image);
        QLinearGradient gradient(0, 0, size.width(), size.height());
        gradient.setColorAt(0, from);
        gradient.setColorAt(1, to);
        painter.fillRect(image.rect(), gradient);
        painter.setBrush(QColor(255, 255, 255, 120));
        painter.setPen(Qt::NoPen);
        painter.drawEllipse(QPoint(size.width() * 2 / 3, size.height() / 3), size.height() / 6,
                            size.height() / 6);
        return image;
    }
};

} // namespace

TEST_F(CollectionDetailScreenshots, ACollectionPageAndItsCoverPicker)
{
    struct Entry {
        QString id;
        QString title;
        QString excerpt;
        int status;
        double progress;
    };
    const QList<Entry> entries{
        {u"a"_s, u"为什么慢阅读正在回归：一份关于注意力的长篇调查"_s,
         u"我们花了三个月，采访了四十位仍在坚持读长文的人。"_s, 0, 0},
        {u"b"_s, u"Designing calm software"_s,
         u"Calm technology asks for the smallest amount of attention."_s, 1, 0.4},
        {u"c"_s, u"读完的文章：城市里的树"_s, u"行道树的选择，是一座城市的审美史。"_s, 2, 1},
    };
    for (int i = 0; i < entries.size(); ++i) {
        // The ages are 0, 60 and 120, so the articles run from newest to oldest in the order
        // listed.
        ArticleRow row = articleRow(entries[i].id, i * 60);
        row.title = entries[i].title;
        row.excerpt = entries[i].excerpt;
        row.status = entries[i].status;
        row.readProgress = entries[i].progress;
        insert(row);
    }
    // Stays out of the collection, so the add sheet has a row that is not ticked beside those that
    // are.
    ArticleRow outside = articleRow(u"d"_s, 600);
    outside.title = u"不在合集里的一篇：如何写一封好信"_s;
    insert(outside);
    const QString folder = dataDir_ + u"/articles/a/images"_s;
    QDir().mkpath(folder);
    // One wide picture, one tall one and a file that is no picture, so the cover sheet shows how
    // each of them looks in a tile.
    photo(QSize(3200, 2400), QColor(0x2F, 0x5D, 0x7C), QColor(0xE8, 0xB8, 0x6B)).save(folder + u"/1.jpg"_s);
    photo(QSize(800, 1200), QColor(0x7A, 0x9E, 0x7E), QColor(0x1F, 0x3A, 0x2E)).save(folder + u"/2.jpg"_s);
    QFile broken(folder + u"/3.jpg"_s);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly));
    broken.write("broken");
    broken.close();
    const Collection collection =
        createCollection(u"慢读计划"_s, u"把值得反复读的长文收在一起，周末慢慢读完。"_s);
    // Added in reverse, so that a, which has the pictures, comes first on the page.
    addTo(collection, {u"c"_s, u"b"_s, u"a"_s});
    const Collection empty = createCollection(u"空的合集"_s);

    for (bool night : {false, true}) {
        themed(night);
        CollectionDetailScreen& page = openDetail(collection.id);
        // The cover is loaded apart from the page, and a picture taken sooner could miss it.
        ASSERT_TRUE(waitFor([&] { return page.thumbnail()->showsCover(); }));
        shoot(u"collection_page"_s);
        startDetached(page.openCoverPicker(), u"test"_s);
        auto* sheet = waitForSheet<CollectionCoverSheet>();
        ASSERT_NE(sheet, nullptr);
        // A broken tile counts as finished; only tiles still decoding hold the shot back.
        waitFor([&] {
            for (CollectionCoverTile* tile : sheet->tiles())
                if (tile->picture() == CollectionCoverTile::Picture::decoding)
                    return false;
            return true;
        });
        shoot(u"collection_cover_sheet"_s);
        sheet->close();
        waitForPostedEvents();
        startDetached(page.openAddArticlesSheet(), u"test"_s);
        auto* adding = waitForSheet<CollectionAddArticlesSheet>();
        ASSERT_NE(adding, nullptr);
        waitFor([&] { return adding->loaded(); });
        shoot(u"collection_add_articles"_s);
        adding->close();
        waitForPostedEvents();
        // Dropped before openDetail() makes the next page; `page` is not used after this.
        screen_.reset();
        openDetail(empty.id);
        shoot(u"collection_page_empty"_s);
        // No page is left when the next round changes the theme, and the fixture's destructor
        // finds screen_ empty after the last one.
        screen_.reset();
    }
}
