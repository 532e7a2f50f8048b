#pragma once

#include "app/core/theme/paper_theme.h"

#include <QAbstractButton>
#include <QPointer>
#include <QWidget>
#include <functional>

class LibraryScreenState;

// Through it the library hands its multi-select bar to the tab shell: it holds the bar exactly
// while multi-select is on. The library is its only writer; the shell watches it and owns the bar
// it shows.
class LibraryMultiSelectBarProvider : public QObject {
    Q_OBJECT
public:
    using QObject::QObject;

    QWidget* bar() const { return bar_; }
    void setBar(QWidget* bar);

Q_SIGNALS:
    void changed();

private:
    QPointer<QWidget> bar_;
};

// One button of the bar: icon above label; the danger one in red; a disabled one faint.
class LibraryBarAction : public QAbstractButton {
    Q_OBJECT
public:
    LibraryBarAction(bool danger, QWidget* parent = nullptr);
    void setLook(int icon, const QString& label, bool filled);
    void setColors(const PaperThemeData& colors) { colors_ = colors; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    bool danger_;
    int icon_ = 0;
    bool filled_ = false;
    PaperThemeData colors_;
};

// The bottom bar of multi-select: 标已读/标未读, 标星/取消标星, 加合集 and 删除 over the selected
// articles; every button is disabled while nothing is selected.
class LibraryMultiSelectBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kRowHeight = 60;

    LibraryMultiSelectBar(LibraryScreenState& state, QWidget* parent = nullptr);

    // Labels and enabled states from the selection of now.
    void sync();
    LibraryBarAction* statusButton() const { return status_; }
    LibraryBarAction* starButton() const { return star_; }
    LibraryBarAction* collectionButton() const { return collection_; }
    LibraryBarAction* deleteButton() const { return delete_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<LibraryScreenState> state_;
    PaperThemeData colors_;
    LibraryBarAction* status_;
    LibraryBarAction* star_;
    LibraryBarAction* collection_;
    LibraryBarAction* delete_;
};
