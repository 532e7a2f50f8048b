#pragma once

#include "account/src/ui/vask_sheet_host.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QWidget>

class QScrollArea;
class QVBoxLayout;

// The colours of the assistant and outline sheets.
struct AiSheetColors {
    bool dark = false;
    QColor background;
    QColor card;
    QColor text;
    QColor secondary;
    // The reader's accent (saved state, configure button, the passage bar).
    QColor accent;
    // Lavender: what came from the assistant.
    QColor mark;

    static AiSheetColors of(bool dark);
};

// A sheet over the reader's area, standing on its bottom edge: it opens at `minRatio` of the
// area's height and its top edge can be dragged up to `maxRatio`, never below `minRatio`. The
// barrier behind it is transparent; a click on it, Escape or the close button close the sheet.
class AiSheetFrame : public VaskSheetHost {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    static constexpr qreal kRadius = 20;

    AiSheetFrame(QWidget* host, AiSheetColors colors, double minRatio, double maxRatio);

    const AiSheetColors& colors() const { return colors_; }
    double heightRatio() const { return ratio_; }
    // Clamped to the frame's range.
    void setHeightRatio(double ratio);
    QWidget* dragHandle() const { return handle_; }

protected:
    // Shows `body` under the drag handle and opens the frame.
    void showBody(QWidget* body);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePanel();

    AiSheetColors colors_;
    double minRatio_;
    double maxRatio_;
    double ratio_;
    QWidget* handle_ = nullptr;
};

// The list of a sheet: scrolls its column, and animates to its end in 250 ms (ease-out) after the
// next frame when asked.
class AiSheetList final : public QWidget {
    Q_OBJECT
public:
    explicit AiSheetList(QWidget* parent = nullptr);

    QScrollArea* area() const { return area_; }
    // Replaces the items, keeping the scroll position.
    void setItems(const QList<QWidget*>& items);
    void scrollToEndSoon();

private:
    QScrollArea* area_;
    QWidget* column_;
    static constexpr int kFollowEndMs = 400;

    QVBoxLayout* layout_;
    bool scrollPending_ = false;
    QElapsedTimer followEnd_;
    QPointer<QPropertyAnimation> slide_;
};
