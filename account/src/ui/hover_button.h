#pragma once

#include <QAbstractButton>

// A button that paints itself and needs to know whether the pointer is over it. isHovered() holds
// from the pointer's entering to its leaving; each change calls hoverChanged(), which repaints.
class HoverButton : public QAbstractButton {
    Q_OBJECT

public:
    explicit HoverButton(QWidget* parent = nullptr);

    bool isHovered() const { return hovered_; }

protected:
    // Called once isHovered() has changed; repaints unless overridden.
    virtual void hoverChanged();

    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    void setHovered(bool hovered);

    bool hovered_ = false;
};
