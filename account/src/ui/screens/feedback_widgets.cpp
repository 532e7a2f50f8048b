/*
 * Lays out and paints the pieces of the feedback form and of its history. The kind card, the
 * status chip and the entry card read their theme colours inside paintEvent(), so a repaint is
 * enough to recolour what they draw. FeedbackField wraps a native Qt input instead, which takes
 * its colours from a style sheet and a palette, so restyle() has to rebuild both after a palette
 * change. A history entry is built once from its FeedbackItem and creates its own chip; later
 * changes to the item do not reach either.
 */
#include "account/src/ui/screens/feedback_widgets.h"

#include "account/src/ui/screens/about_texts.h"
#include "account/src/ui/screens/about_widgets.h"
#include "account/src/ui/vask_style.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr QRgb kFeedbackDoneGreen = 0xFF4CAF50;

} // namespace

// The label is stored as the button text because paintEvent() draws text() itself. Height is fixed
// at 52, the same as in sizeHint(), while the expanding width lets cards in one row share the
// space.
FeedbackKindCard::FeedbackKindCard(const QString& label, QWidget* parent)
    : HoverButton(parent)
{
    setText(label);
    setAccessibleName(label);
    setCursor(Qt::PointingHandCursor);
    setFixedHeight(52);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

// Changes this card alone. The other card keeps its state, so whoever selects one has to deselect
// the other.
void FeedbackKindCard::setSelected(bool selected)
{
    selected_ = selected;
    update();
}

void FeedbackKindCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const TovaniAccountTheme theme = vaskAccountTheme();
    // A 1 px pen is centred on its path, so the half-pixel inset keeps the border whole and inside
    // the widget: on a 160 x 52 card the path runs from 0.5 to 159.5 and the stroke covers 0 to
    // 160.
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    painter.setPen(QPen(selected_ ? theme.primary : theme.softBorder(style.dark), 1));
    // Selection wins over hover: a selected card keeps its 12 % tint under the mouse, and the 5 %
    // hover tint shows on an unselected card.
    painter.setBrush(selected_ ? vaskFaded(theme.primary, 0.12)
                               : (isHovered() ? vaskFaded(style.onSurface, 0.05) : QColor(Qt::transparent)));
    painter.drawRoundedRect(box, 12, 12);
    painter.setPen(selected_ ? theme.primary : style.onSurface);
    painter.setFont(aboutFont(15, selected_ ? QFont::DemiBold : QFont::Normal));
    painter.drawText(rect(), Qt::AlignCenter, text());
}

// Exactly one of line_ and area_ is created, by `lines`, and input_ points to the same widget. The
// other methods rely on this and test line_ alone.
FeedbackField::FeedbackField(const QString& label, const QString& hint, int maxLength, int lines,
                             QWidget* parent)
    : QWidget(parent)
    , maxLength_(maxLength)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(6);
    column->addWidget(new AboutText(label, 13, AboutInk::Secondary, 1, QFont::Medium));
    if (lines > 1) {
        area_ = new QPlainTextEdit;
        area_->setPlaceholderText(hint);
        // Tab moves on to the next field instead of typing a tab character into the text.
        area_->setTabChangesFocus(true);
        // 22 px a line plus 20 px for padding and border, so 4 lines give 4 * 22 + 20 = 108 px.
        area_->setFixedHeight(lines * 22 + 20);
        // QPlainTextEdit has no length limit of its own as QLineEdit does, so the limit is applied
        // after each change.
        connect(area_, &QPlainTextEdit::textChanged, this, &FeedbackField::keepWithinLength);
        input_ = area_;
    } else {
        line_ = new QLineEdit;
        line_->setPlaceholderText(hint);
        line_->setMaxLength(maxLength);
        line_->setFixedHeight(42);
        input_ = line_;
    }
    input_->setFont(aboutFont(14));
    column->addWidget(input_);
    // Has to come after input_ is set, since restyle() writes to it.
    restyle();
}

QString FeedbackField::text() const
{
    return line_ ? line_->text() : area_->toPlainText();
}

void FeedbackField::setText(const QString& text)
{
    if (line_)
        line_->setText(text);
    else
        area_->setPlainText(text);
}

// Cuts from the end, even when the extra text was typed or pasted in the middle. Length is counted
// in UTF-16 units, so an emoji outside the basic plane counts as two.
void FeedbackField::keepWithinLength()
{
    const QString text = area_->toPlainText();
    if (text.size() <= maxLength_)
        return;
    // setPlainText() emits textChanged and so enters this method again. With a limit of 500 and
    // 510 units pasted, the nested call sees 500 and returns at the check above, which ends the
    // recursion.
    area_->setPlainText(text.left(maxLength_));
    // Replacing the whole text puts the cursor at the start; without this, typing would go on
    // there.
    area_->moveCursor(QTextCursor::End);
}

// restyle() changes the palette of the child input and not of this widget, so it does not raise
// this event here again.
void FeedbackField::changeEvent(QEvent* event)
{
    QWidget::changeEvent(event);
    if (event->type() == QEvent::PaletteChange)
        restyle();
}

void FeedbackField::restyle()
{
    const VaskStyle style = VaskStyle::of(this);
    const TovaniAccountTheme theme = vaskAccountTheme();
    const QString kind = line_ ? u"QLineEdit"_s : u"QPlainTextEdit"_s;
    // The class name as selector lets one template serve both inputs. Colours are written as
    // #AARRGGBB because a plain name() would drop the alpha of a translucent border.
    input_->setStyleSheet(
        u"%1 { background: transparent; color: %2; border: 1px solid %3; border-radius: 10px;"
        " padding: 6px 10px; selection-background-color: %4; }"
        " %1:focus { border: 1.5px solid %4; }"_s.arg(kind, style.onSurface.name(QColor::HexArgb),
                                                      theme.softBorder(style.dark).name(QColor::HexArgb),
                                                      theme.primary.name(QColor::HexArgb)));
    // The sheet sets no placeholder colour, so the hint gets its own through the palette.
    QPalette palette = input_->palette();
    palette.setColor(QPalette::PlaceholderText, theme.textTertiary(style.dark));
    palette.setColor(QPalette::Text, style.onSurface);
    input_->setPalette(palette);
}

FeedbackStatusChip::FeedbackStatusChip(const FeedbackItem& item, QWidget* parent)
    : QWidget(parent)
    , status_(item.statusKind())
    , label_(item.statusLabel())
{
    setObjectName(u"feedbackStatusChip"_s);
    // Fixed in both directions, so that a layout gives the chip its sizeHint() and does not
    // stretch it.
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize FeedbackStatusChip::sizeHint() const
{
    // The same font as in paintEvent(); if the two differ, the label no longer fits. A label 24 px
    // wide gives a chip of 40 x 22, with 8 px on either side.
    const QFontMetrics metrics(aboutFont(12, QFont::DemiBold));
    return {metrics.horizontalAdvance(label_) + 16, 22};
}

QColor FeedbackStatusChip::color() const
{
    switch (status_) {
    case FeedbackStatus::Pending:
        return vaskAccountTheme().textSecondary(VaskStyle::of(this).dark);
    case FeedbackStatus::Processing:
        return vaskAccountTheme().primary;
    case FeedbackStatus::Done:
        return QColor(kFeedbackDoneGreen);
    }
    // Reached just by a value outside the three enumerators. The switch has no default, so a
    // compiler can warn when a new status is left out.
    return QColor(kFeedbackDoneGreen);
}

void FeedbackStatusChip::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor ink = color();
    painter.setPen(Qt::NoPen);
    painter.setBrush(vaskFaded(ink, 0.12));
    painter.drawRoundedRect(QRectF(rect()), 6, 6);
    painter.setPen(ink);
    painter.setFont(aboutFont(12, QFont::DemiBold));
    painter.drawText(rect(), Qt::AlignCenter, label_);
}

// The time, the content and the reply are added when they are not empty, so a missing part leaves
// no gap in the column.
FeedbackEntryCard::FeedbackEntryCard(const FeedbackItem& item, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"feedbackEntry"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(14, 12, 14, 12);
    column->setSpacing(6);
    auto* top = new QHBoxLayout;
    top->addWidget(new FeedbackStatusChip(item));
    // Takes up the free width and so pushes the time to the right edge.
    top->addStretch(1);
    const QString time = feedbackTimeText(item.createdAt);
    if (!time.isEmpty()) {
        auto* when = new AboutText(time, 12, AboutInk::Tertiary, 1);
        when->setObjectName(u"feedbackTime"_s);
        when->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
        top->addWidget(when);
    }
    column->addLayout(top);
    auto* title = new AboutText(item.title, 15, AboutInk::Strong, 1, QFont::DemiBold);
    title->setObjectName(u"feedbackTitle"_s);
    column->addWidget(title);
    if (!item.content.isEmpty())
        column->addWidget(new AboutText(item.content, 13, AboutInk::Secondary, 3));
    if (!item.reply.isEmpty()) {
        auto* box = new QWidget;
        box->setObjectName(u"feedbackReply"_s);
        box->setAttribute(Qt::WA_StyledBackground);
        // The selector is the object name, so the tint applies to the box and is not repeated
        // behind the reply label inside it.
        box->setStyleSheet(u"#feedbackReply { background: %1; border-radius: 8px; }"_s.arg(
            vaskFaded(vaskAccountTheme().primary, 0.10).name(QColor::HexArgb)));
        auto* inner = new QVBoxLayout(box);
        inner->setContentsMargins(10, 8, 10, 8);
        auto* reply = new AboutText(u"回复："_s + item.reply, 13, AboutInk::Primary);
        reply->setObjectName(u"feedbackReplyText"_s);
        inner->addWidget(reply);
        column->addWidget(box);
    }
}

void FeedbackEntryCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const VaskStyle style = VaskStyle::of(this);
    const TovaniAccountTheme theme = vaskAccountTheme();
    painter.setPen(QPen(theme.softBorder(style.dark), 1));
    painter.setBrush(style.dark ? theme.secondBackground.second : theme.secondBackground.first);
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 12, 12);
}
