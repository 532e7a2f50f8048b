#pragma once

#include <QScrollArea>

// The body's vertical scroller: as tall as its content when there is room, scrolling when the
// sheet is capped below that.
class VaskBodyScroll : public QScrollArea {
    Q_OBJECT

public:
    VaskBodyScroll(QWidget* content, QWidget* parent = nullptr);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    // A content that asks for another size makes the sheet measure again.
    bool viewportEvent(QEvent* event) override;
};
