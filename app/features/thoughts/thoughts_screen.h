#pragma once

#include "app/features/library/article.h"
#include "app/features/library/library_change_subscription.h"
#include "app/features/thoughts/thought_item.h"
#include "app/features/thoughts/thoughts_list_model.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <optional>

struct AnnotationEdit;
class AnnotationEditor;
class AppDatabase;
class AnnotationStore;
class ArticleRepository;
class Clock;
class ThoughtsBadge;
class EmptyStateView;
class PaperThemeController;
class ProgressSpinner;
class QListView;
class QStackedWidget;
class ScreenAppBar;
class ThoughtsCardDelegate;
class ThoughtsViewSwitch;

// What the thoughts screen is built over. Repository, annotation editor, database, theme, clock and
// toast are required and outlive the screen.
struct ThoughtsScreenServices {
    ArticleRepository* repository = nullptr;
    AnnotationStore* annotationStore = nullptr; // new thought ids
    AnnotationEditor* annotations = nullptr;    // over the same store
    AppDatabase* database = nullptr;            // the repository's, read in one pass

    PaperThemeController* theme = nullptr;
    Clock* clock = nullptr;
    std::function<void(QWidget* context, const QString& text)> toast = {};
    // Null: nothing is marked seen.
    ThoughtsBadge* badge = nullptr;
    // Opens the reader at a fraction of the article (none: where the reader would start) and
    // completes when it is closed. Empty: the screen says the reader has not arrived.
    std::function<QCoro::Task<>(QWidget* context, Article article, std::optional<double> anchor)> openReader =
        {};
    // Shown as a pushed page: the bar's back arrow runs it. Empty: embedded, no arrow.
    std::function<void()> onBack = {};
};

// "思考": every highlight and article note of the library as a timeline or grouped by article;
// from a card the user edits or deletes a thought and goes back to its place in the article.
class ThoughtsScreen final : public QWidget {
    Q_OBJECT
public:
    explicit ThoughtsScreen(ThoughtsScreenServices services, QWidget* parent = nullptr);

    // Marks the thoughts seen and reloads.
    void refresh();
    // Reloads without marking anything seen; completes when the list shows the load's result.
    [[nodiscard]] QCoro::Task<> reload();

    const QList<ThoughtItem>& items() const { return model_->items(); }
    ThoughtsListModel* model() const { return model_; }
    QListView* list() const { return list_; }
    ScreenAppBar* appBar() const { return appBar_; }
    ThoughtsViewSwitch* viewSwitch() const { return switch_; }
    EmptyStateView* emptyState() const { return empty_; }
    bool loading() const { return loads_ > 0; }
    // The parts of the list, in their order: the spinner, the empty state or the list.
    QWidget* shownBody() const;

    // What the card buttons do, by item id.
    [[nodiscard]] QCoro::Task<> edit(QString itemId);
    [[nodiscard]] QCoro::Task<> remove(QString itemId);
    [[nodiscard]] QCoro::Task<> openAt(QString itemId);
    [[nodiscard]] QCoro::Task<> openArticle(QString articleId);

    // A click on the list at `point` of its viewport.
    void clickAt(QPoint point);

private:
    std::optional<ThoughtItem> itemById(const QString& id) const;
    void showItems(QList<ThoughtItem> items);
    void syncBody();
    void toast(const QString& text);
    [[nodiscard]] QCoro::Task<> openReader(Article article, std::optional<double> anchor);
    // A write of a card; a failure is logged under `subject` and told.
    AnnotationEdit annotationEdit(const QString& operation, const QString& subject);
    [[nodiscard]] QCoro::Task<> writeThought(ThoughtItem item, QString text);
    [[nodiscard]] QCoro::Task<> deleteArticleNote(ThoughtItem item);
    [[nodiscard]] QCoro::Task<> deleteHighlight(ThoughtItem item);
    [[nodiscard]] QCoro::Task<> clearThoughts(ThoughtItem item);
    void applyTheme();

    ThoughtsScreenServices services_;
    ScreenAppBar* appBar_ = nullptr;
    ThoughtsViewSwitch* switch_ = nullptr;
    QWidget* switchRow_ = nullptr;
    QStackedWidget* body_ = nullptr;
    ProgressSpinner* spinner_ = nullptr;
    EmptyStateView* empty_ = nullptr;
    QListView* list_ = nullptr;
    ThoughtsListModel* model_ = nullptr;
    ThoughtsCardDelegate* delegate_ = nullptr;
    int loads_ = 0;
    // Only what a sync run pulled: the screen's own writes reload it already.
    std::optional<LibraryChangeSubscription> pulledRows_;
};
