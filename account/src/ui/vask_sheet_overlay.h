#pragma once

#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_sheet.h"

#include <QObject>
#include <QPointer>
#include <QWidget>
#include <any>
#include <memory>
#include <optional>

// How a sheet ended: the value it was closed with, handed over once the sheet has gone.
class VaskSheetOutcome : public QObject {
    Q_OBJECT

public:
    std::any value;
    bool closed = false;
    bool delivered = false;

Q_SIGNALS:
    void finished();
};

// The dialog form of a sheet: a barrier over the whole window with the sheet in a rounded card at
// its centre, at most 520 wide and a share of the window's height tall. While it is open the
// window's other widgets take no input. A click on the barrier and Escape close it as its policy
// allows.
class VaskSheetOverlay : public QWidget, public VaskSheetScope {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 520;
    static constexpr int kMargin = 24;
    static constexpr qreal kRadius = 20;

    VaskSheetOverlay(QWidget* window, VaskSheetContent content, const VaskBodyBuilder& body,
                     VaskClosable closable, double heightRatio);
    ~VaskSheetOverlay() override;

    void close(std::any value = {}) override;

    std::shared_ptr<VaskSheetOutcome> outcome() const { return outcome_; }
    VaskSheet* sheet() const { return sheet_; }
    QWidget* card() const { return card_; }
    VaskClosable closable() const { return closable_; }

    // The open sheet on top of `window`, if any.
    static VaskSheetOverlay* topmost(const QWidget* window);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();
    void deliver();

    QPointer<QWidget> window_;
    VaskClosable closable_;
    double heightRatio_;
    QColor barrier_;
    QWidget* card_ = nullptr;
    VaskSheet* sheet_ = nullptr;
    std::shared_ptr<VaskSheetOutcome> outcome_;
};
