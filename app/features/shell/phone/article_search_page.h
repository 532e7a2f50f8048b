#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/library/widgets/article_card.h"
#include "app/features/shell/phone/article_search_delegate.h"
#include "app/ui/line_icons.h"

#include <QAbstractListModel>
#include <QHash>
#include <QStyledItemDelegate>
#include <QWidget>

class QAbstractButton;
class QLabel;
class QLineEdit;
class QListView;
class QScrollArea;
class QStackedWidget;
class QToolButton;
class ProgressSpinner;

// The search results as the list sees them, read straight from the page's state.
class ArticleSearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    explicit ArticleSearchResultsModel(const ArticleSearchDelegate& search, QObject* parent = nullptr);

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    const ArticleSearchResult& resultAt(int row) const;
    // The card of a row: the snippet in place of the excerpt and "正文命中" for a body hit.
    ArticleCardInputs cardInputs(int row) const;
    void refresh();

private:
    const ArticleSearchDelegate& search_;
    int rows_ = 0;
};

// Paints one ArticleCard per result with a hairline between rows.
class ArticleSearchResultPainter : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit ArticleSearchResultPainter(QObject* parent = nullptr);

    void setColors(const PaperThemeData& colors);
    void forgetHeights() { heights_.clear(); }
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    void paint(QPainter* painter, const QStyleOptionViewItem& option,
               const QModelIndex& index) const override;

private:
    PaperThemeData colors_;
    mutable QHash<int, int> heights_;
};

// The full-window search page of the phone layout: the query field in the bar with back and
// clear, the history chips while the query is blank, the matching articles as cards otherwise.
class ArticleSearchPage : public QWidget {
    Q_OBJECT
public:
    ArticleSearchPage(ArticleSearchDeps deps, const QString& initialQuery, QWidget* parent = nullptr);

    ArticleSearchDelegate& search() { return *search_; }
    QLineEdit* field() const { return field_; }
    QToolButton* backButton() const { return back_; }
    QToolButton* clearButton() const { return clear_; }
    QToolButton* clearHistoryButton() const { return clearHistory_; }
    QListView* resultsList() const { return list_; }
    ArticleSearchResultsModel* resultsModel() const { return model_; }
    // The text of the centred message, "" when none shows.
    QString messageText() const;
    bool spinnerShown() const;
    // The keyword chips in their shown order, and the ones' buttons.
    QStringList chipKeywords() const;
    QToolButton* chipRemoveButton(const QString& keyword) const;
    QAbstractButton* chipButton(const QString& keyword) const;

Q_SIGNALS:
    void closeRequested();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void sync();
    void rebuildHistory();
    void applyTheme();
    // The history's empty text is larger and lighter than the results' messages.
    void showMessage(LineIcon icon, const QString& text, bool emptyHistory);

    ArticleSearchDelegate* search_;
    PaperThemeData colors_;
    QToolButton* back_;
    QLineEdit* field_;
    QToolButton* clear_;
    QStackedWidget* stack_;
    QWidget* historyPane_;
    QWidget* chipsHost_;
    QToolButton* clearHistory_;
    QStringList shownChips_;
    // The result list the list view was last filled from: a keystroke only repaints it.
    std::optional<quint64> shownResults_;
    QWidget* messagePane_;
    QLabel* messageIcon_;
    QLabel* messageText_;
    QWidget* spinnerPane_;
    ProgressSpinner* spinner_;
    QListView* list_;
    ArticleSearchResultsModel* model_;
    ArticleSearchResultPainter* painter_;
};

// Opens the search page over the window of `context` with `initialQuery` in the field;
// completes when it closes.
[[nodiscard]] QCoro::Task<> showArticleSearch(QWidget* context, ArticleSearchDeps deps,
                                              QString initialQuery = {});
