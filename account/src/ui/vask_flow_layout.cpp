/*
 * Places layout items in wrapped lines, where the height depends on the width. Measuring through
 * heightForWidth and placing through setGeometry both go through arrange, so the height promised
 * to Qt and the lines drawn follow the same breaking rule. The layout owns the items in its list
 * until takeAt hands one out.
 */
#include "account/src/ui/vask_flow_layout.h"

#include <QWidget>

VaskFlowLayout::VaskFlowLayout(int spacing, QWidget* parent)
    : QLayout(parent)
    , gap_(spacing)
{
    setContentsMargins(0, 0, 0, 0);
}

VaskFlowLayout::~VaskFlowLayout()
{
    // takeAt shortens the list before each delete and returns null once it is empty, which ends
    // the loop.
    while (QLayoutItem* item = takeAt(0))
        delete item;
}

void VaskFlowLayout::addItem(QLayoutItem* item)
{
    items_.append(item);
}

QLayoutItem* VaskFlowLayout::takeAt(int index)
{
    return index >= 0 && index < items_.size() ? items_.takeAt(index) : nullptr;
}

QSize VaskFlowLayout::sizeHint() const
{
    int width = 0;
    int height = 0;
    for (const QLayoutItem* item : items_) {
        width += item->sizeHint().width() + (width > 0 ? gap_ : 0);
        height = qMax(height, item->sizeHint().height());
    }
    return {width, height};
}

QSize VaskFlowLayout::minimumSize() const
{
    QSize size;
    for (const QLayoutItem* item : items_)
        size = size.expandedTo(item->minimumSize());
    return size;
}

void VaskFlowLayout::setGeometry(const QRect& rect)
{
    QLayout::setGeometry(rect);
    arrange(rect, true);
}

int VaskFlowLayout::arrange(const QRect& rect, bool apply) const
{
    // Break the items into lines first, then centre each line.
    QList<QList<QLayoutItem*>> lines;
    int lineWidth = 0;
    for (QLayoutItem* item : items_) {
        if (item->isEmpty())
            continue;
        const int width = qMin(item->sizeHint().width(), rect.width());
        // With a gap of 8 and a width of 100, items of 40, 50 and 30 give 40 + 8 + 50 = 98 on the
        // first line; 98 + 8 + 30 is too wide, so the third starts a new one.
        if (lines.isEmpty() || (lineWidth > 0 && lineWidth + gap_ + width > rect.width())) {
            lines.append(QList<QLayoutItem*>());
            lineWidth = 0;
        }
        lineWidth += (lineWidth > 0 ? gap_ : 0) + width;
        lines.last().append(item);
    }

    int y = rect.y();
    for (const QList<QLayoutItem*>& line : lines) {
        int used = 0;
        int height = 0;
        for (const QLayoutItem* item : line) {
            used += (used > 0 ? gap_ : 0) + qMin(item->sizeHint().width(), rect.width());
            height = qMax(height, item->sizeHint().height());
        }
        int x = leftAligned_ ? rect.x() : rect.x() + (rect.width() - used) / 2;
        for (QLayoutItem* item : line) {
            const int width = qMin(item->sizeHint().width(), rect.width());
            if (apply)
                item->setGeometry(QRect(x, y, width, height));
            x += width + gap_;
        }
        y += height + gap_;
    }
    // The loop adds a gap after the last line too, so one is taken off: two lines of 20 with a gap
    // of 8 return 48.
    return lines.isEmpty() ? 0 : y - gap_ - rect.y();
}
