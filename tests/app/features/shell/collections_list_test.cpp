// The phone layout's collections tab over a real library: both card styles, the kept style, the
// sheets that create, edit and delete, the failures they tell, the cards' edge cases and the
// screens it opens through its seams.

#include "account/src/ui/vask_buttons.h"
#include "app/core/startup_ready.h"
#include "app/features/library/collections/collection_edit_sheet.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/ui/screen_app_bar.h"
#include "tests/app/features/shell/collections_list_fixture.h"
#include "tests/support/test_finger.h"

#include <QFile>
#include <QImage>
#include <QLineEdit>
#include <QMap>
#include <QPlainTextEdit>
#include <QPointingDevice>
#include <QScrollArea>
#include <QStackedWidget>
#include <QTest>
#include <QToolButton>
#include <algorithm>
#include <cmath>
#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

// Checks the collections screen from both ends: the cards, sheets and toasts a user sees, and the
// rows the repository then returns. A test usually fills the library first, makes a screen, acts
// on it through clicks or touches, and waits for the cards or a toast, since writes and reloads
// finish after the click has returned. The helpers chain these steps: menuAction opens a card's
// menu and picks a row, submitForm fills the form that follows, and overviewOf reads the stored
// result. Failures are produced in the database itself with triggers or a renamed table, and
// neighbouring screens are replaced by lambdas that record their calls.
class CollectionsListScreenTest : public CollectionsListTest {
protected:
    // The open edit form, once it shows.
    CollectionEditSheetBody* editForm()
    {
        CollectionEditSheetBody* form = nullptr;
        // The lookup assigns form inside the condition, so the caller gets what the last poll
        // found. It is null when the window holds no form, which is why callers check it before
        // use.
        waitFor([&] { return (form = window_.findChild<CollectionEditSheetBody*>()) && form->isVisible(); },
                std::chrono::seconds(5), "the edit form");
        return form;
    }
    // Serves creating and editing alike, as both use the same form. It returns once the sheet has
    // closed, which says nothing about the write: callers wait for the cards or a toast. A failed
    // ASSERT here leaves only this helper, and the test goes on.
    void submitForm(const QString& name, const QString& description)
    {
        CollectionEditSheetBody* form = editForm();
        ASSERT_NE(form, nullptr);
        form->nameField()->setText(name);
        form->descriptionField()->setPlainText(description);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }));
    }
    // Chooses a row of the action menu of the card named `name`.
    void menuAction(const QString& name, const QString& row)
    {
        // Only the current style has cards, so looking through the digest cards and then the grid
        // cards finds the name in either style.
        QWidget* card = cardNamed(screen_->digestCards(), name);
        if (card == nullptr)
            card = cardNamed(screen_->gridCards(), name);
        ASSERT_NE(card, nullptr) << name.toStdString();
        longPress(card);
        ASSERT_TRUE(click(row)) << row.toStdString();
    }
    // Reads the repository and not the cards, so it shows what was stored. A missing name adds a
    // failure that does not stop the test and yields an empty overview.
    CollectionOverview overviewOf(const QString& name)
    {
        for (const CollectionOverview& overview : await(collections_.listCollections()))
            if (overview.collection.name == name)
                return overview;
        ADD_FAILURE() << "no collection " << name.toStdString();
        return {};
    }
    // An overview as the repository hands it out, with this name and cover.
    static CollectionOverview overview(const QString& name, std::optional<QString> cover = std::nullopt)
    {
        // Made by hand, without a database row, so a card can be tested with names and covers of
        // any shape. The id is the same each time; only name and cover vary.
        CollectionOverview made;
        made.collection = {.id = u"col-1700000000000"_s,
                           .name = name,
                           .description = {},
                           .createdAt = {},
                           .updatedAt = std::nullopt};
        made.cover = std::move(cover);
        return made;
    }
};

} // namespace

TEST_F(CollectionsListScreenTest, BothStylesListEveryCollectionInTheLibrarysOrder)
{
    for (const QString& name : {u"架构精读"_s, u"AI 观察"_s, u"慢读"_s}) {
        addCollection(name, u"说明"_s);
        // Gives each collection its own creation time, so the order does not hang on a tie.
        clock_.advance(std::chrono::seconds(1));
    }
    // The expected order is asked of the repository and not written out here, so the test holds
    // the screen to the library's order without fixing what that order is.
    const QStringList order = collectionNames();
    CollectionsListScreen& screen = makeScreen();

    EXPECT_EQ(screen.appBar()->title(), u"合集"_s);
    EXPECT_EQ(screen.appBar()->subtitle(), u"共 3 个"_s);
    EXPECT_EQ(screen.viewStyle(), CollectionViewStyle::digest);
    EXPECT_EQ(cardNames(), order);
    EXPECT_TRUE(screen.gridCards().isEmpty());

    // The cards of the old style are gone as soon as the call returns, so the next checks need no
    // wait. Only the geometry of the grid settles later.
    screen.setViewStyle(CollectionViewStyle::grid);
    EXPECT_TRUE(screen.digestCards().isEmpty());
    EXPECT_EQ(cardNames(), order);
    // The grid lays its cards out once it knows its width, then each card takes its height.
    ASSERT_TRUE(waitFor([&] {
        const QList<CollectionGridCard*> cards = screen.gridCards();
        return cards.size() == 3 && std::ranges::all_of(cards, [](const CollectionGridCard* card) {
                   return card->height() > 0 && std::abs(card->width() / double(card->height()) -
                                                         CollectionGridCard::kAspect) < 0.01;
               });
    }));
    for (CollectionGridCard* card : screen.gridCards()) {
        EXPECT_NEAR(card->width() / double(card->height()), CollectionGridCard::kAspect, 0.01);
        // Half of 390 is 195, and a card must be narrower than that for two to fit beside each
        // other.
        EXPECT_LT(card->width(), kWidth / 2) << "two cards a row";
    }
    // With three cards the first two share a row and the third starts the next one.
    EXPECT_EQ(screen.gridCards().at(0)->y(), screen.gridCards().at(1)->y());
    EXPECT_GT(screen.gridCards().at(2)->y(), screen.gridCards().at(0)->y());
}

TEST_F(CollectionsListScreenTest, WithNoCollectionsTheEmptyViewCreatesTheFirst)
{
    CollectionsListScreen& screen = makeScreen();
    EXPECT_TRUE(screen.appBar()->subtitle().isEmpty());
    EXPECT_TRUE(screen.emptyView()->isVisible());
    // The minimum height of the whole screen may not exceed the app bar's own hint, so the empty
    // view must add nothing to it.
    EXPECT_LE(screen.minimumSizeHint().height(), screen.appBar()->sizeHint().height())
        << "a short window clips the empty view rather than grow";

    QTest::mouseClick(screen.emptyCreateButton(), Qt::LeftButton);
    CollectionEditSheetBody* form = editForm();
    ASSERT_NE(form, nullptr);
    EXPECT_TRUE(form->nameField()->text().isEmpty());
    EXPECT_TRUE(waitFor([&] { return form->nameField()->hasFocus(); }));
    // The spaces around both texts are dropped on the way to the library: the card and the stored
    // description are compared with the trimmed forms below.
    submitForm(u" 读书 "_s, u" 慢慢读 "_s);

    ASSERT_TRUE(waitFor([&] { return cardNames() == QStringList{u"读书"_s}; }));
    EXPECT_EQ(screen.appBar()->subtitle(), u"共 1 个"_s);
    EXPECT_EQ(overviewOf(u"读书"_s).collection.description, u"慢慢读"_s);
}

TEST_F(CollectionsListScreenTest, TheStoredStyleIsReadOnceAtTheStart)
{
    // Only the exact text "grid" selects the grid. A missing value, an unknown one such as
    // "poster" and one in another case such as "Grid" all fall back to the digest.
    const struct {
        std::optional<QString> stored;
        CollectionViewStyle expected;
    } cases[] = {
        {std::nullopt, CollectionViewStyle::digest}, {u"grid"_s, CollectionViewStyle::grid},
        {u"digest"_s, CollectionViewStyle::digest},  {u"poster"_s, CollectionViewStyle::digest},
        {u"Grid"_s, CollectionViewStyle::digest},
    };
    addCollection(u"读书"_s);
    for (const auto& c : cases) {
        // The preferences outlive each round, so the case without a value has to remove the key
        // rather than just skip the write.
        if (c.stored)
            preferences_.setString(CollectionViewStyleStore::kKey, *c.stored);
        else
            preferences_.remove(CollectionViewStyleStore::kKey);
        CollectionsListScreen& screen = makeScreen();
        EXPECT_EQ(screen.viewStyle(), c.expected) << c.stored.value_or(u"(absent)"_s).toStdString();
        // The library holds one collection, so the grid shows one card, and none when the digest
        // is the style in use.
        const qsizetype cards = c.expected == CollectionViewStyle::grid ? 1 : 0;
        EXPECT_TRUE(waitFor([&] { return screen.gridCards().size() == cards; }));
        // An unknown value must stay as it was: "poster" is shown as the digest but is not
        // rewritten to "digest".
        EXPECT_EQ(preferences_.getString(CollectionViewStyleStore::kKey), c.stored)
            << "reading writes nothing";
    }
}

TEST_F(CollectionsListScreenTest, TheStyleSheetSwitchesAndKeepsTheChoiceForTheNextStart)
{
    addCollection(u"读书"_s);
    CollectionsListScreen& screen = makeScreen();

    // The current style chosen again writes nothing.
    QTest::mouseClick(screen.styleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return visibleButton(u"内容速览"_s) != nullptr; }));
    // The sheet's rows are looked up by their text like any button. The cast gives null if the
    // button is of another type, so the checks after it guard the calls to current.
    auto* digest = qobject_cast<CollectionViewStyleOption*>(visibleButton(u"内容速览"_s));
    auto* grid = qobject_cast<CollectionViewStyleOption*>(visibleButton(u"双列画廊"_s));
    ASSERT_NE(digest, nullptr);
    ASSERT_NE(grid, nullptr);
    EXPECT_TRUE(digest->current());
    EXPECT_FALSE(grid->current());
    QTest::mouseClick(digest, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }));
    // Nothing is expected to happen here, so there is no condition to wait for. Handling the
    // posted events first gives a late style change the chance to show itself before the checks.
    waitForPostedEvents();
    EXPECT_EQ(screen.viewStyle(), CollectionViewStyle::digest);
    // The digest was in force only as the default. Choosing it again must leave the key absent,
    // not store the default.
    EXPECT_FALSE(preferences_.contains(CollectionViewStyleStore::kKey));

    QTest::mouseClick(screen.styleButton(), Qt::LeftButton);
    ASSERT_TRUE(click(u"双列画廊"_s));
    ASSERT_TRUE(waitFor([&] { return screen.viewStyle() == CollectionViewStyle::grid; }));
    EXPECT_EQ(screen.gridCards().size(), 1);
    EXPECT_EQ(preferences_.getString(CollectionViewStyleStore::kKey), u"grid"_s);

    // A closed sheet keeps the style.
    QTest::mouseClick(screen.styleButton(), Qt::LeftButton);
    ASSERT_TRUE(waitFor([this] { return visibleButton(u"双列画廊"_s) != nullptr; }));
    EXPECT_TRUE(qobject_cast<CollectionViewStyleOption*>(visibleButton(u"双列画廊"_s))->current());
    closeSheet();
    waitForPostedEvents();
    EXPECT_EQ(screen.viewStyle(), CollectionViewStyle::grid);

    // makeScreen destroys the earlier screen, so the reference held above must not be used after
    // this line. The new one can know the style only from the preferences.
    EXPECT_EQ(makeScreen().viewStyle(), CollectionViewStyle::grid) << "a fresh screen";
}

TEST_F(CollectionsListScreenTest, CreateEditAndDeleteGoThroughTheSheets)
{
    // This article is put into the collection later, so that the end of the test can tell deleting
    // a collection from deleting what it holds.
    addArticle(u"a"_s, u"留下的文章"_s);
    CollectionsListScreen& screen = makeScreen();

    QTest::mouseClick(screen.addButton(), Qt::LeftButton);
    submitForm(u"读书"_s, u"说明"_s);
    ASSERT_TRUE(waitFor([&] { return cardNames() == QStringList{u"读书"_s}; }));
    // The link is written straight to the repository, since the screen under test has no control
    // for it here.
    addToCollection(u"a"_s, overviewOf(u"读书"_s).collection.id);

    // A sheet closed without saving changes nothing.
    QTest::mouseClick(screen.addButton(), Qt::LeftButton);
    ASSERT_NE(editForm(), nullptr);
    closeSheet();
    EXPECT_EQ(collectionNames(), QStringList{u"读书"_s});

    menuAction(u"读书"_s, u"编辑合集信息"_s);
    CollectionEditSheetBody* form = editForm();
    ASSERT_NE(form, nullptr);
    EXPECT_EQ(form->nameField()->text(), u"读书"_s);
    EXPECT_EQ(form->descriptionField()->toPlainText(), u"说明"_s);
    // The cards must then hold the new name alone. A second entry would mean the edit had created
    // a collection instead of changing the old one.
    submitForm(u"慢读"_s, u"新的说明"_s);
    ASSERT_TRUE(waitFor([&] { return cardNames() == QStringList{u"慢读"_s}; }));
    EXPECT_EQ(overviewOf(u"慢读"_s).collection.description, u"新的说明"_s);

    // Tapping outside the delete sheet is a no.
    menuAction(u"慢读"_s, u"删除合集"_s);
    ASSERT_TRUE(waitFor([this] { return visibleButton(u"取消"_s) != nullptr; }));
    // The click goes to the sheet host itself, close to its corner and away from the buttons.
    QTest::mouseClick(VaskSheetHost::topmost(&window_), Qt::LeftButton, {}, QPoint(4, 4));
    ASSERT_TRUE(waitFor([&] { return !sheetOpen(); }));
    EXPECT_EQ(collectionNames(), QStringList{u"慢读"_s});

    menuAction(u"慢读"_s, u"删除合集"_s);
    // The menu row and the confirming button carry the same text. Waiting for the cancel button,
    // which belongs to the confirmation, makes sure that the next click does not land on the menu
    // row again.
    ASSERT_TRUE(waitFor([this] { return visibleButton(u"取消"_s) != nullptr; }));
    ASSERT_TRUE(click(u"删除合集"_s));
    ASSERT_TRUE(waitForToast(u"已删除合集"_s));
    // The toast does not prove that the list has been read again, so the running loads are awaited
    // before the cards are checked.
    ASSERT_TRUE(quiet());
    EXPECT_TRUE(cardNames().isEmpty());
    EXPECT_TRUE(screen.emptyView()->isVisible());
    EXPECT_TRUE(collectionNames().isEmpty());
    EXPECT_TRUE(await(repository_.byId(u"a"_s)).has_value()) << "the article stays";
}

TEST_F(CollectionsListScreenTest, FailedWritesAreToldAndLeaveTheListAsItWas)
{
    addCollection(u"读书"_s);
    CollectionsListScreen& screen = makeScreen();
    // Set up only after the first collection exists, as these triggers refuse the tests' own
    // inserts too. Reads still work, so the list can go on loading while writes fail.
    await(database_->execute(u"CREATE TRIGGER refuse_new BEFORE INSERT ON collections "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));
    // There is no trigger for DELETE, yet the deletion below is expected to fail. The test
    // therefore relies on the repository deleting a collection by writing to its row in this
    // table, not by removing it.
    await(database_->execute(u"CREATE TRIGGER refuse_change BEFORE UPDATE ON collections "
                             u"BEGIN SELECT RAISE(ABORT, 'refused'); END"_s));

    QTest::mouseClick(screen.addButton(), Qt::LeftButton);
    // The form's sheet closes although the write is refused, so the helper succeeds here and the
    // failure is seen only in the toast.
    submitForm(u"新的"_s, {});
    EXPECT_TRUE(waitForToast(u"新建合集失败，请重试"_s));

    menuAction(u"读书"_s, u"编辑合集信息"_s);
    submitForm(u"改名"_s, {});
    EXPECT_TRUE(waitForToast(u"保存失败，请重试"_s));

    menuAction(u"读书"_s, u"删除合集"_s);
    ASSERT_TRUE(waitFor([this] { return visibleButton(u"取消"_s) != nullptr; }));
    ASSERT_TRUE(click(u"删除合集"_s));
    EXPECT_TRUE(waitForToast(u"删除失败，请重试"_s));

    ASSERT_TRUE(quiet());
    EXPECT_EQ(cardNames(), QStringList{u"读书"_s});
    EXPECT_EQ(collectionNames(), QStringList{u"读书"_s});
    // The whole list of errors is compared, in the order of the three attempts. An extra entry,
    // such as a failed load, would fail the test as well.
    EXPECT_EQ(messages("CollectionsListScreen", "error"),
              (std::vector<std::string>{"create collection failed", "rename collection failed",
                                        "delete collection failed"}));
}

TEST_F(CollectionsListScreenTest, AFailedFirstLoadKeepsTheRingUntilALoadSucceeds)
{
    addCollection(u"读书"_s);
    // Renaming the table makes the load's query fail but keeps the rows, so the later rename
    // brings the same library back.
    await(database_->execute(u"ALTER TABLE collections RENAME TO collections_away"_s));
    // Built by hand because makeScreen expects the first load to complete. With this load failing,
    // its wait would run the full five seconds and report a failure.
    screen_ = std::make_unique<CollectionsListScreen>(deps());
    window_.layout()->addWidget(screen_.get());
    EXPECT_TRUE(screen_->loading());
    ASSERT_TRUE(waitFor([&] { return screen_->isVisible() && screen_->loadsRunning() == 0; }));
    // loading stays true until a load has succeeded, while loadsRunning counts those under way.
    // True together with zero is the state after a failed first load.
    EXPECT_TRUE(screen_->loading());
    EXPECT_TRUE(screen_->spinner()->isVisibleTo(&window_));
    EXPECT_FALSE(screen_->emptyView()->isVisibleTo(&window_));

    await(database_->execute(u"ALTER TABLE collections_away RENAME TO collections"_s));
    screen_->reload();
    ASSERT_TRUE(quiet());
    EXPECT_FALSE(screen_->spinner()->isVisibleTo(&window_));
    EXPECT_EQ(cardNames(), QStringList{u"读书"_s});
}

TEST_F(CollectionsListScreenTest, NoLoadRunsBeforeTheStartUpWiringIsDone)
{
    addCollection(u"读书"_s);
    StartupReady ready;
    CollectionsListDeps waiting = deps();
    waiting.startupReady = &ready;
    screen_ = std::make_unique<CollectionsListScreen>(std::move(waiting));
    window_.layout()->addWidget(screen_.get());
    // An explicit reload must be held back as well, not just the load a new screen starts by
    // itself.
    screen_->reload();
    // A load started too early would show up while these events are handled, so the count of zero
    // below means something.
    waitForPostedEvents();
    EXPECT_EQ(screen_->loadsRunning(), 0);
    EXPECT_TRUE(screen_->loading());

    ready.markReady();
    // No further reload is asked for: becoming ready must be enough to set off the load.
    ASSERT_TRUE(quiet());
    EXPECT_EQ(cardNames(), QStringList{u"读书"_s});
}

TEST_F(CollectionsListScreenTest, AFailedLoadKeepsTheScreenAndTheNextOneShowsTheList)
{
    addCollection(u"读书"_s);
    CollectionsListScreen& screen = makeScreen();
    await(database_->execute(u"ALTER TABLE collections RENAME TO collections_away"_s));
    screen.reload();
    // quiet can be used in spite of the failure, because the first load succeeded and loading no
    // longer turns on the result of later ones.
    ASSERT_TRUE(quiet());
    EXPECT_EQ(cardNames(), QStringList{u"读书"_s});
    EXPECT_EQ(messages("CollectionsListScreen", "error"),
              std::vector<std::string>{"load collections failed"});

    await(database_->execute(u"ALTER TABLE collections_away RENAME TO collections"_s));
    // The second collection makes the result telling: one card could still be the kept list, two
    // can come only from the new load.
    addCollection(u"慢读"_s);
    screen.reload();
    ASSERT_TRUE(quiet());
    EXPECT_EQ(cardNames().size(), 2);
}

TEST_F(CollectionsListScreenTest, DigestCardsShowTheNewestArticlesAndWhereTheReaderIs)
{
    const Collection five = addCollection(u"五篇"_s);
    for (int i = 0; i < 5; ++i) {
        // The first two added stay unread, the newest three are read.
        addArticle(u"f"_s + QString::number(i), u"第 %1 篇"_s.arg(i), i < 2 ? 0 : 2);
        addToCollection(u"f"_s + QString::number(i), five.id);
        clock_.advance(std::chrono::seconds(1));
    }
    const Collection two = addCollection(u"两篇"_s);
    // The two progress values sit at the edges of the display: 0.996 must not be rounded up to
    // 100%, and 1.3 lies beyond the end of the article.
    addArticle(u"r"_s, u"在读"_s, 1, 0.996);
    addArticle(u"over"_s, u"读过头"_s, 1, 1.3);
    addToCollection(u"r"_s, two.id);
    addToCollection(u"over"_s, two.id);
    const Collection none = addCollection(u"空的"_s);
    QStringList opened;
    CollectionsListDeps withSeams = deps();
    withSeams.openCollection = [&](const QString& id, std::function<void()>) {
        opened.append(id);
    };
    CollectionsListScreen& screen = makeScreen(std::move(withSeams));

    CollectionDigestCard* first = cardNamed(screen.digestCards(), u"五篇"_s);
    ASSERT_NE(first, nullptr);
    // The pill goes by the rows shown and not by the whole collection. Articles 4, 3 and 2 are
    // listed and read, so it appears although 0 and 1 are unread.
    EXPECT_TRUE(first->showsReadPill());
    EXPECT_EQ(first->countText(), u"5 篇"_s);
    EXPECT_EQ(first->moreText(), u"查看全部 5 篇 ›"_s);
    ASSERT_EQ(first->rows().size(), 3);
    EXPECT_EQ(first->rows().first()->article().title, u"第 4 篇"_s) << "newest added first";
    for (CollectionDigestArticleRow* row : first->rows())
        EXPECT_EQ(row->markText(), u"已读"_s);

    CollectionDigestCard* second = cardNamed(screen.digestCards(), u"两篇"_s);
    ASSERT_NE(second, nullptr);
    EXPECT_FALSE(second->showsReadPill());
    // Both articles fit into the three rows, so there is nothing more to lead to.
    EXPECT_FALSE(second->moreText().has_value());
    ASSERT_EQ(second->rows().size(), 2);
    // The two articles were added without a clock step between them, so their order is not
    // settled. The rows are therefore found by article id.
    QMap<QString, CollectionDigestArticleRow*> rows;
    for (CollectionDigestArticleRow* row : second->rows())
        rows.insert(row->article().id, row);
    EXPECT_EQ(rows[u"r"_s]->markText(), u"99%"_s);
    EXPECT_DOUBLE_EQ(*rows[u"r"_s]->ringFill(), 0.996);
    EXPECT_EQ(rows[u"over"_s]->markText(), u"130%"_s);
    EXPECT_DOUBLE_EQ(*rows[u"over"_s]->ringFill(), 1.0) << "a full ring";

    CollectionDigestCard* empty = cardNamed(screen.digestCards(), u"空的"_s);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(empty->countText(), u"0 篇"_s);
    EXPECT_TRUE(empty->showsEmptyNote());
    EXPECT_FALSE(empty->showsReadPill());
    // The note is part of the card: a tap on it opens the collection.
    tap(empty, QPoint(40, empty->height() - 16));
    EXPECT_EQ(opened, QStringList{none.id});
}

TEST(CollectionCardTexts, ProgressAndReadMarksFollowTheirRules)
{
    // The percentage is cut off, not rounded: 0.999999 gives 99%. Plain truncation would not do
    // either, since 0.29 * 100 comes out just under 29 in floating point and must still read 29%.
    // Values above 1 are not capped.
    const struct {
        double progress;
        QString text;
    } percents[] = {{0, u"0%"_s},         {0.29, u"29%"_s}, {0.5, u"50%"_s}, {0.996, u"99%"_s},
                    {0.999999, u"99%"_s}, {1, u"100%"_s},   {1.3, u"130%"_s}};
    for (const auto& c : percents)
        EXPECT_EQ(collectionProgressPercent(c.progress), c.text) << c.progress;

    auto article = [](ArticleStatus status) {
        Article made;
        made.status = status;
        return made;
    };
    CollectionOverview overview;
    EXPECT_FALSE(collectionShownAllRead(overview)) << "no articles";
    // Four articles but two in the preview: the answer rests on the previewed ones, and the count
    // only has to be above zero.
    overview.articleCount = 4;
    overview.preview = {article(ArticleStatus::Read), article(ArticleStatus::Read)};
    EXPECT_TRUE(collectionShownAllRead(overview));
    overview.preview.append(article(ArticleStatus::Reading));
    EXPECT_FALSE(collectionShownAllRead(overview));
}

TEST_F(CollectionsListScreenTest, LettersFollowTheNameInEachStyle)
{
    // The digest skips leading spaces, the grid takes the first character as it stands: two spaces
    // before a name give its first letter in one and a space in the other. An empty name falls
    // back to the same sign in both. The thumb with a skin tone is two code points and must stay
    // whole.
    const struct {
        QString name;
        QString digest;
        QString grid;
    } cases[] = {
        {u""_s, u"合"_s, u"合"_s},      {u"   "_s, u"合"_s, u" "_s},
        {u"  读书"_s, u"读"_s, u" "_s}, {u"👍🏽 点赞"_s, u"👍🏽"_s, u"👍🏽"_s},
        {u"é 音"_s, u"é"_s, u"é"_s},
    };
    const CollectionCardLook look{AppTheme::forPaperTheme(PaperTheme::warmPaper).roles()};
    for (const auto& c : cases) {
        // The cards need neither a parent nor to be shown: the letter can be read as soon as they
        // are constructed.
        CollectionDigestCard digest(overview(c.name), look);
        CollectionGridCard grid(overview(c.name), look);
        EXPECT_EQ(digest.cover()->letter(), c.digest) << c.name.toStdString();
        EXPECT_EQ(grid.cover()->letter(), c.grid) << c.name.toStdString();
    }
}

TEST_F(CollectionsListScreenTest, OnlyADecodableLocalCoverReplacesThePalette)
{
    const QString photo = dataDir_ + u"/cover.png"_s;
    QImage image(64, 48, QImage::Format_RGB32);
    image.fill(Qt::darkCyan);
    ASSERT_TRUE(image.save(photo));
    const QString broken = dataDir_ + u"/broken.png"_s;
    // The file exists and has a picture's extension, so only the attempt to decode it can reveal
    // that it is none.
    QFile file(broken);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write("not a picture");
    file.close();
    // Just the readable local picture is shown. Undecodable and missing files, web addresses, an
    // empty path and no path all leave the card with its palette.
    const struct {
        std::optional<QString> cover;
        bool shown;
    } cases[] = {
        {photo, true},
        {broken, false},
        {dataDir_ + u"/gone.png"_s, false},
        {u"https://example.com/cover.png"_s, false},
        {u"http://example.com/cover.png"_s, false},
        {u""_s, false},
        {std::nullopt, false},
    };
    const CollectionCardLook look{AppTheme::forPaperTheme(PaperTheme::warmPaper).roles()};
    QWidget host;
    host.resize(kWidth, 400);
    host.show();
    for (const auto& c : cases) {
        const std::string label = c.cover.value_or(u"(none)"_s).toStdString();
        auto* digest = new CollectionDigestCard(overview(u"读书"_s, c.cover), look, &host);
        auto* grid = new CollectionGridCard(overview(u"读书"_s, c.cover), look, &host);
        digest->resize(358, 120);
        grid->resize(173, 204);
        digest->show();
        grid->show();
        // Decoding ends some time after the card is made. Checked earlier, a good picture would
        // not be there yet, and a bad one would pass without having been tried.
        ASSERT_TRUE(waitFor([&] { return !digest->cover()->decoding() && !grid->cover()->decoding(); }))
            << label;
        EXPECT_EQ(digest->cover()->showsCover(), c.shown) << label;
        EXPECT_EQ(grid->cover()->showsPhoto(), c.shown) << label;
        // The host would delete its children only at the end of the test. Deleting them here
        // leaves each round with its own two cards.
        delete digest;
        delete grid;
    }
}

TEST_F(CollectionsListScreenTest, TheSeamsAreCalledWithTheCollectionAndTheListReloadsAfter)
{
    addArticle(u"a"_s, u"一篇"_s);
    const Collection reading = addCollection(u"读书"_s);
    addToCollection(u"a"_s, reading.id);
    QStringList opened;
    std::function<void()> closeDetail;
    QStringList covered;
    std::function<void()> coverChanged;
    QStringList read;
    CollectionsListDeps withSeams = deps();
    // The lambda keeps the callback it is handed, so the test can later play the part of the
    // closing page by calling it.
    withSeams.openCollection = [&](const QString& id, std::function<void()> onClosed) {
        opened.append(id);
        closeDetail = std::move(onClosed);
    };
    withSeams.chooseCover = [&](const Collection& collection, std::function<void()> onChanged) {
        covered.append(collection.id);
        coverChanged = std::move(onChanged);
    };
    // The coroutine finishes at once, which to the screen is a reader that has already been closed
    // again.
    withSeams.openReader = [&](QWidget*, Article article) -> QCoro::Task<> {
        read.append(article.id);
        co_return;
    };
    CollectionsListScreen& screen = makeScreen(std::move(withSeams));
    CollectionDigestCard* card = screen.digestCards().value(0);
    ASSERT_NE(card, nullptr);

    // Eight pixels below the top edge lies above the article row. A tap on the centre could hit
    // that row, which opens the reader instead.
    tap(card, QPoint(card->width() / 2, 8));
    EXPECT_EQ(opened, QStringList{reading.id});
    EXPECT_TRUE(covered.isEmpty());
    // Renamed while its page was open: the list shows it once the page closes.
    await(collections_.renameCollection(reading.id, u"改过的"_s, {}));
    closeDetail();
    ASSERT_TRUE(waitFor([&] { return cardNames() == QStringList{u"改过的"_s}; }));

    menuAction(u"改过的"_s, u"设置合集封面"_s);
    ASSERT_TRUE(waitFor([&] { return !covered.isEmpty(); }));
    EXPECT_EQ(covered, QStringList{reading.id});
    // The rename goes past the screen, so only a new load can bring the name onto the card. Each
    // step uses a different name to tell its reload from the one before.
    await(collections_.renameCollection(reading.id, u"有封面"_s, {}));
    coverChanged();
    ASSERT_TRUE(waitFor([&] { return cardNames() == QStringList{u"有封面"_s}; }));

    // Fetched again, because the card taken at the start belongs to the list as it was before the
    // reloads.
    card = screen.digestCards().value(0);
    ASSERT_NE(card, nullptr);
    ASSERT_EQ(card->rows().size(), 1);
    await(collections_.renameCollection(reading.id, u"读过以后"_s, {}));
    tap(card->rows().first());
    EXPECT_EQ(read, QStringList{u"a"_s});
    EXPECT_EQ(opened.size(), 1) << "a row is not the card";
    ASSERT_TRUE(waitFor([&] { return cardNames() == QStringList{u"读过以后"_s}; }))
        << "reloaded after reading";
}

TEST_F(CollectionsListScreenTest, WithoutTheOtherScreensATapSaysTheyArriveLater)
{
    addCollection(u"读书"_s);
    // The plain dependencies leave the seams unset, and the screen has to answer a tap with a
    // toast instead of calling an empty function.
    CollectionsListScreen& screen = makeScreen();
    tap(screen.digestCards().value(0));
    EXPECT_TRUE(waitForToast(u"合集详情即将推出"_s));
    menuAction(u"读书"_s, u"设置合集封面"_s);
    // The first toast may still be up at this moment. Waiting for the exact text keeps it from
    // being taken for the second.
    EXPECT_TRUE(waitForToast(u"合集封面设置即将推出"_s));
}

TEST_F(CollectionsListScreenTest, APaperThemeChangeRedrawsTheCardsFromTheOtherTable)
{
    const Collection reading = addCollection(u"读书"_s);
    CollectionsListScreen& screen = makeScreen();
    ASSERT_EQ(screen.digestCards().size(), 1);
    EXPECT_EQ(screen.digestCards().first()->cover()->palette(), CollectionPalette::of(false, reading.id));

    theme_.setTheme(PaperTheme::night);
    // There is no wait after the theme change, so the cards must be redrawn before setTheme
    // returns. The list is asked for again instead of reusing a card from before.
    ASSERT_EQ(screen.digestCards().size(), 1);
    EXPECT_EQ(screen.digestCards().first()->cover()->palette(), CollectionPalette::of(true, reading.id));
    // Moves to the grid, which is not the default, so a redraw that fell back to the digest would
    // leave no grid cards and be noticed.
    screen.setViewStyle(CollectionViewStyle::grid);
    theme_.setTheme(PaperTheme::warmPaper);
    EXPECT_EQ(screen.gridCards().size(), 1) << "the style stays";
}

// Under a finger: a tap on a card opens its collection, a drag across a card opens nothing.
TEST_F(CollectionsListScreenTest, AFingerTapOpensACardAndADragDoesNot)
{
    addCollection(u"夏夜"_s);
    QStringList opened;
    CollectionsListDeps withSeams = deps();
    withSeams.openCollection = [&](const QString& id, std::function<void()>) {
        opened.append(id);
    };
    CollectionsListScreen& screen = makeScreen(std::move(withSeams));
    ASSERT_EQ(screen.digestCards().size(), 1);
    CollectionDigestCard* card = screen.digestCards().first();
    QPointingDevice* finger = QTest::createTouchDevice();
    QPoint at(card->width() / 2, 12);

    // Each touchEvent call makes a temporary that sends its event when it is destroyed at the end
    // of the statement, so press, moves and release arrive one by one.
    QTest::touchEvent(card, finger).press(0, at);
    // Four moves of 20 pixels take the finger from 12 down to 92, so the release comes 80 pixels
    // from the press.
    for (int step = 0; step < 4; ++step) {
        at.ry() += 20;
        QTest::touchEvent(card, finger).move(0, at);
    }
    QTest::touchEvent(card, finger).release(0, at);
    waitForPostedEvents();
    EXPECT_TRUE(opened.isEmpty());

    // Back to the starting point: press and release now share one position, which makes the touch
    // a tap.
    at = QPoint(card->width() / 2, 12);
    QTest::touchEvent(card, finger).press(0, at);
    QTest::touchEvent(card, finger).release(0, at);
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    EXPECT_EQ(opened.first(), card->overview().collection.id);
}

TEST_F(CollectionsListScreenTest, AFingerFlicksTheListAndATapStillOpensACard)
{
    for (int i = 0; i < 12; ++i)
        addCollection(u"合集%1"_s.arg(i));
    QStringList opened;
    CollectionsListDeps withSeams = deps();
    withSeams.openCollection = [&](const QString& id, std::function<void()>) {
        opened.append(id);
    };
    // Twelve cards in a window of reduced height overflow the list, so there is something to
    // scroll. The size is set before the screen is made.
    window_.resize(kWidth, 560);
    CollectionsListScreen& screen = makeScreen(std::move(withSeams));
    ASSERT_EQ(screen.digestCards().size(), 12);
    auto* area = qobject_cast<QScrollArea*>(scrollAreaAround(screen.digestCards().first()));
    ASSERT_NE(area, nullptr);
    TestFinger finger;

    ASSERT_TRUE(flickGlides(finger, area));
    // The flick runs over the cards, and none of them may take it for a tap.
    EXPECT_TRUE(opened.isEmpty());

    CollectionDigestCard* card = screen.digestCards().at(9);
    // Brings the tenth card into view after the glide, since the finger can reach only what is on
    // screen.
    area->ensureWidgetVisible(card, 0, 0);
    finger.tap(card, QPoint(card->width() / 2, 12));
    ASSERT_TRUE(waitFor([&] { return opened.size() == 1; }));
    // Compared with the card's own id and not with a name: the twelve were created without clock
    // steps, so which of them comes tenth is left open.
    EXPECT_EQ(opened.first(), card->overview().collection.id);
}
