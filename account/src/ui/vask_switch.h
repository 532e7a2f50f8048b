#pragma once

#include "account/src/ui/hover_button.h"

// An on/off switch of the account screens: a rounded track in the primary colour while on, with
// a white knob; painted by itself so the app's style sheet cannot change it.
class VaskSwitch : public HoverButton {
    Q_OBJECT

public:
    explicit VaskSwitch(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {44, 26}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// A small ring turning in the primary colour (or `color` when valid), for work in progress.
class VaskProgressRing : public QWidget {
    Q_OBJECT

public:
    explicit VaskProgressRing(int size, QColor color = {}, QWidget* parent = nullptr);

    QSize sizeHint() const override { return {size_, size_}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int size_;
    QColor color_;
    qreal angle_ = 0;
};
