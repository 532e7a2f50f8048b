#pragma once

#include "account/src/ui/modal_answer.h"
#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_sheet.h"
#include "account/src/ui/vask_style.h"

#include <QPointer>
#include <QWidget>
#include <any>

// Where a sheet's panel stands on its barrier.
struct VaskSheetFrame {
    // Centred, rounded all round and casting a shadow; else standing on the bottom edge with only
    // its top corners rounded.
    bool centred = true;
    int maxWidth = 520;
    // Kept free left and right of the panel.
    int sideMargin = 24;
    qreal radius = 20;
    // The panel is at most this share of the barrier's height.
    double maxHeightRatio = 0.86;
    // Room between the panel's top edge and the sheet.
    int topInset = 0;
};

// The modal host of a sheet: a barrier over the whole of the widget it opens on, with the sheet on
// a panel. While it is open the window's other widgets take no input (VaskModalGuard). A click on
// the barrier and Escape close it as its policy allows. The opener hears the value it was closed
// with through answer(), or nothing when the host goes away unclosed (with its window).
class VaskSheetHost : public QWidget, public VaskSheetScope {
    Q_OBJECT

public:
    ~VaskSheetHost() override;

    void close(std::any value = {}) override;

    VaskSheet* sheet() const { return sheet_; }
    QWidget* panel() const { return panel_; }
    VaskClosable closable() const { return closable_; }
    const ModalAnswer<std::any>& answer() const { return answer_; }

    // The open host on top of `window`, if any.
    static VaskSheetHost* topmost(const QWidget* window);

protected:
    // Covers `host`, which it follows in size; shows nothing until setContent() and open().
    VaskSheetHost(QWidget* host, VaskStyle style, VaskClosable closable, VaskSheetFrame frame);

    // Shows `content` in place of the sheet shown now (the first time: the sheet).
    void setContent(VaskSheetContent content, const VaskBodyBuilder& body);
    // Shows the host over its window and takes the window's input.
    void open();
    bool isClosed() const { return closed_; }
    const VaskStyle& style() const { return style_; }

    bool eventFilter(QObject* watched, QEvent* event) override;
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place();

    QPointer<QWidget> host_;
    VaskStyle style_;
    VaskClosable closable_;
    VaskSheetFrame frame_;
    QWidget* panel_ = nullptr;
    VaskSheet* sheet_ = nullptr;
    ModalAnswer<std::any> answer_;
    bool closed_ = false;
};
