#pragma once

#include "app/features/reader/options/reader_options.h"

#include <QAbstractButton>
#include <QLineEdit>
#include <QString>
#include <QWidget>
#include <functional>

class ReaderSearchBarButton;

// What the counter reads: nothing for a blank query, "无结果" at total 0, else "3/120" with a "+"
// when the page stopped counting.
QString readerSearchCounterText(const QString& query, int total, int current, bool truncated);

// What the search bar shows; the screen hands it a new one on every change.
struct ReaderSearchBarState {
    ReaderOptions options; // effective
    double topInset = 0;
    int total = 0;
    int current = 0;
    bool truncated = false;
};

// What the bar's controls do: every edit, Enter, back (or Escape) and the arrows (+1 / -1).
struct ReaderSearchBarActions {
    std::function<void(const QString& text)> changed;
    std::function<void()> submit;
    std::function<void()> close;
    std::function<void(int direction)> move;
};

// The reader's find bar in place of its top bar: back "退出查找", the query field "全篇查找",
// "清空" while the trimmed query is not empty, the counter, and "上一个" / "下一个", enabled only
// while there are matches. The field is the query's one holder: it keeps its text while the bar is
// hidden, until the reader clears it on the next entering.
class ReaderSearchBar final : public QWidget {
    Q_OBJECT
public:
    static constexpr int kBarHeight = 48;
    static constexpr int kCounterWidth = 56;

    explicit ReaderSearchBar(ReaderSearchBarActions actions, QWidget* parent = nullptr);

    void setState(const ReaderSearchBarState& state);
    const ReaderSearchBarState& state() const { return state_; }

    QLineEdit* field() const { return field_; }
    QString counterText() const;
    QAbstractButton* backButton() const;
    QAbstractButton* clearButton() const;
    QAbstractButton* previousButton() const;
    QAbstractButton* nextButton() const;

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void refresh();
    void layoutControls();

    ReaderSearchBarActions actions_;
    ReaderSearchBarState state_;
    QLineEdit* field_;
    ReaderSearchBarButton* back_;
    ReaderSearchBarButton* clear_;
    ReaderSearchBarButton* previous_;
    ReaderSearchBarButton* next_;
};
