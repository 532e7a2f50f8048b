#pragma once

#include "app/core/theme/paper_theme.h"
#include "app/features/shell/phone/library_list_rules.h"

#include <QAbstractButton>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <functional>

class SyncGateway;
class LibraryScreenState;
class QLabel;
class QPushButton;
class QToolButton;
class ProgressSpinner;

// The library's app bar. Normal: the product's mark and name with the sync status line under it,
// and the search and add buttons. In multi-select: a close button, "已选择 N 篇" and 全选/取消全选.
class LibraryAppBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 56;

    LibraryAppBar(LibraryScreenState& state, QWidget* parent = nullptr);

    void sync();
    QString titleText() const;
    QString syncText() const;
    QPushButton* selectAllButton() const { return selectAll_; }
    QToolButton* searchButton() const { return search_; }
    QToolButton* addButton() const { return add_; }
    QToolButton* closeButton() const { return close_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryScreenState& state_;
    PaperThemeData colors_;
    QWidget* normal_;
    QWidget* selecting_;
    QLabel* name_;
    QLabel* mark_;
    QLabel* syncLine_;
    ProgressSpinner* syncSpinner_;
    QToolButton* search_;
    QToolButton* add_;
    QToolButton* close_;
    QLabel* selectedTitle_;
    QPushButton* selectAll_;
};

// The row of six filter chips with their counts.
class LibraryFilterBar : public QWidget {
    Q_OBJECT
public:
    LibraryFilterBar(LibraryScreenState& state, QWidget* parent = nullptr);

    void sync();
    QPushButton* chip(LibraryFilter filter) const;
    QString chipText(LibraryFilter filter) const;

private:
    LibraryScreenState& state_;
    QList<QPushButton*> chips_;
};

// Offers the link InboxService found on the clipboard: 保存 or 忽略.
class LibraryClipboardBanner : public QWidget {
    Q_OBJECT
public:
    LibraryClipboardBanner(LibraryScreenState& state, QWidget* parent = nullptr);

    void sync();
    QString offeredUrl() const { return url_; }
    QPushButton* saveButton() const { return save_; }
    QToolButton* dismissButton() const { return dismiss_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    LibraryScreenState& state_;
    PaperThemeData colors_;
    QString url_;
    QLabel* icon_;
    QLabel* prompt_;
    QLabel* link_;
    QPushButton* save_;
    QToolButton* dismiss_;
    double fade_ = 1.0;
};

// What the list area shows without rows: the first load's spinner, the failed load with 重试, the
// empty library with 粘贴链接, or the filter's empty text.
class LibraryStatusView : public QWidget {
    Q_OBJECT
public:
    enum class Kind { loading, failed, emptyLibrary, filteredEmpty };

    LibraryStatusView(LibraryScreenState& state, QWidget* parent = nullptr);

    void showKind(Kind kind);
    Kind kind() const { return kind_; }
    QString shownText() const;
    QPushButton* button() const { return button_; }

private:
    LibraryScreenState& state_;
    Kind kind_ = Kind::loading;
    ProgressSpinner* spinner_;
    QLabel* icon_;
    QLabel* title_;
    QLabel* text_;
    QPushButton* button_;
};
