#pragma once

#include "app/core/theme/paper_theme.h"

#include <QLineEdit>

class QAction;

// The list pane's search field: a rounded panel with a search icon, a hint, and a clear button
// while it holds text. Its own keys come first: arrows, Enter and Escape become signals, unless a
// modifier is held or an input method is composing.
class DesktopArticleListSearchField : public QLineEdit {
    Q_OBJECT

public:
    explicit DesktopArticleListSearchField(QWidget* parent = nullptr);

    void setColors(const PaperThemeData& colors);
    bool isComposing() const { return composing_; }

Q_SIGNALS:
    // Down (+1) or Up (-1), pressed or held.
    void moveRequested(int step);
    // Enter or keypad Enter, pressed (not held).
    void commitRequested();
    // Escape, pressed (not held).
    void exitRequested();
    // The clear button: the field is empty already.
    void cleared();

protected:
    bool event(QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void updateClearButton();

    PaperThemeData colors_;
    QAction* clear_ = nullptr;
    bool composing_ = false;
};
