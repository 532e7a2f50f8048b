#pragma once

#include <QAbstractButton>
#include <QColor>

// An on/off switch: a rounded track with a round thumb, the accent for "on" (thumb in the accent,
// track in the accent at 38 %). It toggles itself on a click like any checkable button, unless its
// owner makes it show a value only: then clicks pass on to the owner.
class ToggleSwitch : public QAbstractButton {
    Q_OBJECT

public:
    explicit ToggleSwitch(QWidget* parent = nullptr);

    // The colours of "on" and of the track and thumb when off.
    void setColors(const QColor& accent, const QColor& offTrack, const QColor& offThumb);

    // False: the switch only shows the value it is given and leaves the pointer to its parent.
    void setInteractive(bool interactive);

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    QColor accent_{0x3B, 0x82, 0xF6};
    QColor offTrack_{0xD1, 0xD5, 0xDB};
    QColor offThumb_{Qt::white};
    bool interactive_ = true;
};
