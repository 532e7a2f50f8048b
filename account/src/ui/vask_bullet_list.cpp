/*
 * Stacks text rows in a scroll area and supplies two small helpers for fonts and divider lines.
 * The rows live in one column that ends in a stretch, and the adding methods insert just above
 * that stretch, so the rows keep their call order and gather at the top.
 */
#include "account/src/ui/vask_bullet_list.h"

#include "account/src/ui/vask_text.h"

#include <QHBoxLayout>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

VaskBulletList::VaskBulletList(QFont font, QColor ink, QColor bullet, QWidget* parent)
    : QScrollArea(parent)
    , font_(std::move(font))
    , ink_(std::move(ink))
    , bullet_(std::move(bullet))
{
    setFrameShape(QFrame::NoFrame);
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewport()->setAutoFillBackground(false);
    auto* rows = new QWidget;
    rows->setAutoFillBackground(false);
    column_ = new QVBoxLayout(rows);
    column_->setContentsMargins(0, 4, 0, 4);
    column_->setSpacing(8);
    // Must remain the last item: the methods below insert at count() - 1. With two rows present
    // the count is 3 and the next row goes to index 2.
    column_->addStretch();
    setWidget(rows);
}

void VaskBulletList::addLine(const QString& text)
{
    auto* row = new QHBoxLayout;
    row->setSpacing(8);
    auto* dot = new VaskText(u"•"_s, font_, bullet_, 1, widget());
    // Holds the bullet to its own width, so the text beside it takes the rest of the row.
    dot->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    row->addWidget(dot, 0, Qt::AlignTop);
    row->addWidget(new VaskText(text, font_, ink_, 0, widget()), 1);
    addRow(row);
}

void VaskBulletList::addParagraph(const QString& text)
{
    column_->insertWidget(column_->count() - 1, new VaskText(text, font_, ink_, 0, widget()));
}

void VaskBulletList::addRow(QLayout* row, int spacingBefore)
{
    // The gap goes in first and raises the count, so the row then lands after it and still before
    // the stretch.
    if (spacingBefore > 0)
        column_->insertSpacing(column_->count() - 1, spacingBefore);
    column_->insertLayout(column_->count() - 1, row);
}

QFont vaskPixelFont(QFont base, int pixels, QFont::Weight weight, qreal letterSpacing)
{
    base.setPixelSize(pixels);
    base.setWeight(weight);
    // A zero leaves whatever letter spacing `base` already has.
    if (letterSpacing != 0)
        base.setLetterSpacing(QFont::AbsoluteSpacing, letterSpacing);
    return base;
}

QWidget* vaskDivider(const QColor& color, QWidget* parent)
{
    auto* line = new QWidget(parent);
    line->setFixedHeight(1);
    // A plain widget paints its Window colour only with this on; without it the line would not
    // show.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, color);
    line->setPalette(palette);
    return line;
}
