#pragma once

#include "app/features/library/article.h"
#include "app/features/mine/recall_pool.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

class AppDatabase;
class ArticleRepository;
class Clock;
class PaperThemeController;
class QLabel;
class QPushButton;
class QStackedWidget;
class RecallPaperStack;
class ScreenAppBar;

// What the recall screen is built over; the four services are required and outlive it.
struct RecallScreenDeps {
    ArticleRepository* repository = nullptr;
    AppDatabase* database = nullptr;
    PaperThemeController* theme = nullptr;
    Clock* clock = nullptr; // now, for the time texts
    // The reader at the given scroll fraction; empty: "阅读原文" does nothing but log.
    std::function<QCoro::Task<>(QWidget* context, Article article, double anchor)> openReader = {};
    // The back arrow.
    std::function<void()> onBack = {};
    // The draws; empty: a generator of the screen's own, seeded by the system.
    RecallRandom random = {};

    // Throws std::invalid_argument when a required part is missing.
    void check() const;
};

// "往昔灵感漫游": one thing kept earlier, drawn at random, on a stack of paper; "换一条" draws
// another and "阅读原文" opens its article where it came from. The pool is read once, when the
// screen is made.
class RecallScreen final : public QWidget {
    Q_OBJECT
public:
    explicit RecallScreen(RecallScreenDeps deps, QWidget* parent = nullptr);

    bool loading() const { return loading_; }
    const QList<RecallItem>& pool() const { return pool_; }
    std::optional<RecallItem> current() const;
    int shuffles() const { return shuffles_; }

    // "换一条": another item; nothing with an empty pool.
    void shuffle();
    // "阅读原文": the reader at the current item's place.
    [[nodiscard]] QCoro::Task<> openArticle();

    ScreenAppBar* appBar() const { return appBar_; }
    RecallPaperStack* stack() const { return stack_; }
    QPushButton* shuffleButton() const { return shuffleButton_; }
    QPushButton* openButton() const { return openButton_; }
    // The texts the current card shows, top to bottom.
    QStringList cardTexts() const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    [[nodiscard]] QCoro::Task<> load();
    QWidget* buildContent();
    void showCurrent(bool animated);
    void applyTheme();

    RecallScreenDeps deps_;
    ScreenAppBar* appBar_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* content_ = nullptr;
    QLabel* line_ = nullptr;
    RecallPaperStack* stack_ = nullptr;
    QPushButton* openButton_ = nullptr;
    QPushButton* shuffleButton_ = nullptr;
    bool loading_ = true;
    QList<RecallItem> pool_;
    int current_ = -1;
    int shuffles_ = 0;
};
