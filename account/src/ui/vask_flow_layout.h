#pragma once

#include <QLayout>
#include <QList>

// Lays its items out in lines, left to right, each line centred (or started at the left edge),
// wrapping onto a new line when the next item does not fit.
class VaskFlowLayout : public QLayout {
public:
    explicit VaskFlowLayout(int spacing, QWidget* parent = nullptr);
    ~VaskFlowLayout() override;

    // Lines start at the left edge instead of being centred.
    void setLeftAligned(bool leftAligned) { leftAligned_ = leftAligned; }

    void addItem(QLayoutItem* item) override;
    int count() const override { return static_cast<int>(items_.size()); }
    QLayoutItem* itemAt(int index) const override { return items_.value(index); }
    QLayoutItem* takeAt(int index) override;

    Qt::Orientations expandingDirections() const override { return {}; }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return arrange(QRect(0, 0, width, 0), false); }
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& rect) override;

private:
    // Places the items in `rect` (only measures when `apply` is false); returns the height used.
    int arrange(const QRect& rect, bool apply) const;

    QList<QLayoutItem*> items_;
    int gap_;
    bool leftAligned_ = false;
};
