#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/shell/phone/collections/collection_cards.h"
#include "app/features/shell/phone/collections/collections_list_screen.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/support/wait_for.h"

#include <QAbstractButton>
#include <QApplication>
#include <QTest>
#include <QTimer>
#include <QVBoxLayout>
#include <memory>

// A library in a temporary home written through the repository, and a window of phone width
// (390 × 844) that shows the collections tab.
class CollectionsListTest : public RepositoryTest {
protected:
    static constexpr int kWidth = 390;
    static constexpr int kHeight = 844;

    CollectionsListTest()
    {
        window_.resize(kWidth, kHeight);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        window_.show();
    }
    ~CollectionsListTest() override
    {
        while (VaskSheetHost* sheet = VaskSheetHost::topmost(&window_))
            sheet->close();
        screen_.reset();
        waitForPostedEvents();
    }

    CollectionsListDeps deps()
    {
        return {
            .collections = &collections_, .theme = &theme_, .toast = &toast_, .preferences = &preferences_};
    }
    // A fresh screen in the window, its first load done.
    CollectionsListScreen& makeScreen(CollectionsListDeps deps)
    {
        screen_.reset();
        screen_ = std::make_unique<CollectionsListScreen>(std::move(deps));
        window_.layout()->addWidget(screen_.get());
        EXPECT_TRUE(quiet());
        return *screen_;
    }
    CollectionsListScreen& makeScreen() { return makeScreen(deps()); }
    // Every load has ended and the first one completed.
    bool quiet()
    {
        return waitFor([this] { return screen_ && !screen_->loading() && screen_->loadsRunning() == 0; },
                       std::chrono::seconds(5), "the loads to end");
    }

    Collection addCollection(const QString& name, const QString& description = {})
    {
        return await(collections_.createCollection(name, description));
    }
    // An article saved `minutesAgo` ago, with this status (0 unread, 1 reading, 2 read).
    void addArticle(const QString& id, const QString& title, qint64 status = 0, double progress = 0,
                    qint64 minutesAgo = 0)
    {
        ArticleRow row = liveRow(id, clock_.now().toMSecsSinceEpoch() - minutesAgo * 60'000);
        row.title = title;
        row.status = status;
        row.readProgress = progress;
        insert(row);
    }
    void addToCollection(const QString& articleId, const QString& collectionId)
    {
        await(collections_.addToCollection(articleId, collectionId));
    }
    QStringList collectionNames()
    {
        QStringList names;
        for (const CollectionOverview& overview : await(collections_.listCollections()))
            names.append(overview.collection.name);
        return names;
    }
    QStringList cardNames() const
    {
        QStringList names;
        for (CollectionDigestCard* card : screen_->digestCards())
            names.append(card->overview().collection.name);
        for (CollectionGridCard* card : screen_->gridCards())
            names.append(card->overview().collection.name);
        return names;
    }
    template <typename Card>
    Card* cardNamed(const QList<Card*>& cards, const QString& name) const
    {
        for (Card* card : cards)
            if (card->overview().collection.name == name)
                return card;
        return nullptr;
    }

    QString toastText() const
    {
        QWidget* capsule = toast_.visibleToast();
        return capsule ? capsule->accessibleName() : QString();
    }
    bool waitForToast(const QString& text)
    {
        return waitFor([&] { return toastText() == text; }, std::chrono::seconds(5),
                       text.toStdString().c_str());
    }
    // The visible button with this text on the open sheet on top, or in the window without one. A
    // sheet that has just closed may still be fading out: its buttons do not count.
    QAbstractButton* visibleButton(const QString& text) const
    {
        const QWidget* scope = VaskSheetHost::topmost(&window_);
        for (QAbstractButton* button : (scope ? scope : &window_)->findChildren<QAbstractButton*>())
            if (button->isVisible() && button->text() == text)
                return button;
        return nullptr;
    }
    // Waits for the button and clicks it.
    bool click(const QString& text)
    {
        QAbstractButton* button = nullptr;
        if (!waitFor([&] { return (button = visibleButton(text)) != nullptr; }, std::chrono::seconds(5),
                     text.toStdString().c_str()))
            return false;
        QTest::mouseClick(button, Qt::LeftButton);
        return true;
    }
    // Presses and holds until it counts as a long press.
    static void longPress(QWidget* target)
    {
        const QPoint at(target->width() / 2, 12);
        QTest::mousePress(target, Qt::LeftButton, {}, at);
        bool held = false;
        QTimer::singleShot(CollectionPressable::kLongPressMs + 80, qApp, [&held] { held = true; });
        waitFor([&held] { return held; });
        QTest::mouseRelease(target, Qt::LeftButton, {}, at);
        waitForPostedEvents();
    }
    static void tap(QWidget* target, QPoint at = {})
    {
        QTest::mouseClick(target, Qt::LeftButton, {}, at.isNull() ? target->rect().center() : at);
    }
    bool sheetOpen() const { return VaskSheetHost::topmost(&window_) != nullptr; }
    // Closes the sheet on top as its close button does.
    void closeSheet()
    {
        if (VaskSheetHost* sheet = VaskSheetHost::topmost(&window_))
            sheet->close();
        waitFor([this] { return !sheetOpen(); });
    }

    PaperThemeController theme_{preferences_};
    AppToast toast_{clock_};
    QWidget window_;
    std::unique_ptr<CollectionsListScreen> screen_;
};
