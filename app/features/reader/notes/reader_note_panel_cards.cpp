/*
 * Builds and paints the buttons, cards and small shapes that show a highlight's AI threads and
 * thoughts. A card receives its data, colours and the current time once, in its constructor,
 * creates its child widgets there and keeps only an id, a fill and a few child pointers. Clicks
 * travel the other way: a button holds a callback and runs it on mouse release, and the card
 * changes nothing by itself, so showing a thread unfolded takes a new card built with that state.
 * The free functions hold the rules for folding a thread and for its copied text, and the thread
 * card asks the same folding rule whether it needs a fold button.
 */
#include "app/features/reader/notes/reader_note_panel_cards.h"

#include "account/src/ui/vask_text.h"
#include "app/features/reader/format_note_timestamp.h"
#include "app/features/reader/reader_card_parts.h"
#include "app/ui/line_icons.h"

#include <QBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

constexpr int kCardRadius = 12;
constexpr int kToolIconSize = 20;
constexpr int kSmallIconSize = 15;

QLabel* selectableText(const QString& text, const QColor& color, int pixels, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    // QLabel guesses the format by default, so a text that looks like HTML would be rendered as
    // markup; plain text shows it exactly as stored.
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(readerCardFont(pixels));
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// The card's fill: the ink laid thinly over the background.
QColor cardFill(const NoteCardLook& look)
{
    // A dark background needs a stronger tint for the card to stand out: a lightness of 0.13 gives
    // alpha 0.07, while 0.5 and above gives 0.045.
    return notePanelInk(look.ink, look.background.lightnessF() < 0.5 ? 0.07 : 0.045);
}

// Qt paints a parent before its children, so this fill lies under the card's texts and buttons.
// The corners outside the rounded shape are left unpainted.
void paintCard(QWidget& card, const QColor& fill)
{
    QPainter painter(&card);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill);
    painter.drawRoundedRect(QRectF(card.rect()), kCardRadius, kCardRadius);
}

QString threadTime(const AiThread& thread, const QDateTime& now)
{
    return formatNoteTimestamp(thread.updatedAt.value_or(thread.createdAt), now);
}

} // namespace

QColor notePanelInk(QColor ink, double alpha)
{
    // This replaces the alpha the ink came with; the two are not multiplied.
    ink.setAlphaF(static_cast<float>(alpha));
    return ink;
}

bool threadFolds(const AiThread& thread)
{
    // The limit is exclusive: a single message with an explanation of 72 units stays whole and one
    // of 73 folds. A missing explanation counts as length 0, so only a second message can make
    // such a thread fold.
    return thread.messages.size() > 1 || thread.explanation().value_or(QString()).size() > kThreadFoldLength;
}

QString threadCopyText(const AiThread& thread)
{
    QStringList pieces;
    for (const AiMessage& message : thread.messages)
        pieces.append(message.role == AiRole::User ? u"【问】"_s + message.content : message.content);
    // Trimming serves only the blank test; the returned text keeps its own leading and trailing
    // whitespace. The question mark prefix counts as text, so a thread with a user message never
    // comes out empty.
    const QString text = pieces.join(u'\n');
    return text.trimmed().isEmpty() ? QString() : text;
}

bool notesShowTrail(int count)
{
    return count >= 2;
}

// --- actions ---------------------------------------------------------------------------------

NoteToolAction::NoteToolAction(ReaderGlyph glyph, QString label, QColor color, std::function<void()> run,
                               QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , label_(std::move(label))
    , color_(std::move(color))
    , run_(std::move(run))
{
    setObjectName(u"noteToolAction"_s);
    // The constructor parameter has already been moved from, so the name must be read from the
    // member.
    setAccessibleName(label_);
    setCursor(Qt::PointingHandCursor);
    setFont(readerCardFont(12));
}

QSize NoteToolAction::sizeHint() const
{
    // The height leaves room for what paintEvent stacks: 8 above the icon, 20 for the icon, a gap
    // of 6 and 16 for the label make 50 of the 56 pixels.
    return {56, 56};
}

void NoteToolAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double left = (width() - kToolIconSize) / 2.0;
    paintReaderGlyph(painter, glyph_, color_, QRectF(left, 8, kToolIconSize, kToolIconSize));
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(QRectF(0, 8 + kToolIconSize + 6, width(), 16), Qt::AlignHCenter | Qt::AlignTop, label_);
}

void NoteToolAction::mouseReleaseEvent(QMouseEvent* event)
{
    // Acting on release lets the user back out of a click by dragging off the button first. An
    // empty callback is skipped, because calling an empty std::function throws.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && run_)
        run_();
}

NotePanelAction::NotePanelAction(std::optional<ReaderGlyph> glyph, QString label, QColor color,
                                 std::function<void()> run, QWidget* parent)
    : QWidget(parent)
    , glyph_(glyph)
    , label_(std::move(label))
    , color_(std::move(color))
    , run_(std::move(run))
{
    setObjectName(u"notePanelAction"_s);
    setAccessibleName(label_);
    setCursor(Qt::PointingHandCursor);
    setFont(readerCardFont(12));
}

void NotePanelAction::setChevron(bool up)
{
    // Once set, the chevron takes precedence over a glyph and widens sizeHint. Set it before the
    // button joins a layout, as ThreadCard does, since update() asks only for a repaint and not
    // for a new measurement.
    chevronUp_ = up;
    update();
}

QSize NotePanelAction::sizeHint() const
{
    // With both a glyph and a tooltip the label is not drawn, so it takes no width. The tooltip
    // therefore has to be set before the size is asked for.
    const int text =
        glyph_ && !label_.isEmpty() && !toolTip().isEmpty() ? 0 : fontMetrics().horizontalAdvance(label_);
    // This asks whether the optional holds a value, not what the value is: a chevron pointing down
    // is stored as false and still needs its space.
    const bool icon = glyph_ || chevronUp_;
    // The 8 is a margin of 4 on both sides. A label 24 pixels wide beside an icon gives 15 + 4 +
    // 24 + 8 = 51; an icon alone gives 15 + 8 = 23. Keep this in step with the offsets in
    // paintEvent.
    return {(icon ? kSmallIconSize + (text > 0 ? 4 : 0) : 0) + text + 8, 28};
}

void NotePanelAction::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const double top = (height() - kSmallIconSize) / 2.0;
    double x = 4;
    const QRectF box(x, top, kSmallIconSize, kSmallIconSize);
    if (chevronUp_) {
        painter.save();
        if (*chevronUp_) {
            // Rotation turns around the painter's origin, so the box centre is moved there and
            // back; otherwise the icon would land outside the widget.
            painter.translate(box.center());
            painter.rotate(180);
            painter.translate(-box.center());
        }
        paintLineIcon(painter, LineIcon::ChevronDown, box, color_);
        painter.restore();
        x += kSmallIconSize + 4;
    } else if (glyph_) {
        paintReaderGlyph(painter, *glyph_, color_, box);
        x += kSmallIconSize + 4;
    }
    // An icon button carries its name in the tooltip only.
    if (glyph_ && !toolTip().isEmpty())
        return;
    // After an icon, x is 4 + 15 + 4 = 23; without one the label starts at 4.
    painter.setPen(color_);
    painter.setFont(font());
    painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignLeft | Qt::AlignVCenter, label_);
}

void NotePanelAction::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && run_)
        run_();
}

// --- small shapes ----------------------------------------------------------------------------

NotePanelBar::NotePanelBar(QColor color, int width, QWidget* parent)
    : QWidget(parent)
    , color_(std::move(color))
{
    // Only the width is fixed, so the layout is free to stretch the bar to the height of its row.
    setFixedWidth(width);
}

void NotePanelBar::setColor(QColor color)
{
    color_ = std::move(color);
    update();
}

void NotePanelBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(color_);
    painter.drawRoundedRect(QRectF(rect()), width() / 2.0, width() / 2.0);
}

NoteCountPill::NoteCountPill(int count, QColor text, QColor fill, QWidget* parent)
    : QWidget(parent)
    , count_(count)
    , text_(std::move(text))
    , fill_(std::move(fill))
{
    // sizeHint measures the number with this font, so the font must be in place before a layout
    // asks.
    setFont(readerCardFont(11, QFont::DemiBold));
    setAccessibleName(QString::number(count_));
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
}

QSize NoteCountPill::sizeHint() const
{
    // The minimum of 22 keeps short numbers in a pill wider than it is high: a number 6 pixels
    // wide would need only 20 and gets 22, while one of 12 gets 26.
    return {qMax(22, fontMetrics().horizontalAdvance(QString::number(count_)) + 14), 18};
}

void NoteCountPill::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(fill_);
    painter.drawRoundedRect(QRectF(rect()), height() / 2.0, height() / 2.0);
    painter.setPen(text_);
    painter.setFont(font());
    painter.drawText(rect(), Qt::AlignCenter, QString::number(count_));
}

// --- thread card -----------------------------------------------------------------------------

ThreadCard::ThreadCard(const AiThread& thread, bool expanded, const NoteCardLook& look,
                       ThreadCardActions actions, QWidget* parent)
    : QWidget(parent)
    , threadId_(thread.id)
    , fill_(cardFill(look))
{
    setObjectName(u"threadCard"_s);
    const QColor ai = QColor::fromRgba(kReaderAiColor);
    auto* outer = new QHBoxLayout(this);
    // The left and top margins are 0 so that the bar sits on the card's edge; the text column adds
    // its own top margin of 12.
    outer->setContentsMargins(0, 0, 14, 8);
    outer->setSpacing(12);
    outer->addWidget(new NotePanelBar(ai, 3, this));
    auto* column = new QVBoxLayout();
    column->setContentsMargins(0, 12, 0, 0);
    column->setSpacing(8);
    outer->addLayout(column, 1);

    auto* top = new QHBoxLayout();
    top->setSpacing(8);
    top->addWidget(new VaskText(u"伴读探讨"_s, readerCardFont(13, QFont::DemiBold), ai, 1, this));
    if (const int followUps = thread.followUpCount(); followUps > 0)
        top->addWidget(new VaskText(u"追问 "_s + QString::number(followUps), readerCardFont(12),
                                    notePanelInk(look.ink, 0.5), 1, this));
    top->addStretch(1);
    top->addWidget(new VaskText(threadTime(thread, look.now), readerCardFont(12),
                                notePanelInk(look.ink, 0.45), 1, this));
    column->addLayout(top);

    // The state comes from the caller and is fixed for the life of this card. Expanded, the
    // messages appear in their stored order; folded, the explanation alone stands for the thread,
    // and is empty text if there is none.
    if (expanded) {
        for (const AiMessage& message : thread.messages) {
            if (message.role == AiRole::User) {
                column->addWidget(new VaskText(u"问："_s + message.content,
                                               readerCardFont(14, QFont::DemiBold),
                                               notePanelInk(look.ink, 0.6), 0, this));
            } else {
                column->addWidget(selectableText(message.content, notePanelInk(look.ink, 0.88), 14, this));
            }
        }
    } else {
        column->addWidget(new VaskText(thread.explanation().value_or(QString()), readerCardFont(14),
                                       notePanelInk(look.ink, 0.85), 3, this));
    }

    auto* row = new QHBoxLayout();
    row->setSpacing(2);
    const QColor muted = notePanelInk(look.ink, 0.6);
    // A thread that does not fold gets no button, and fold_ stays null for foldAction().
    if (threadFolds(thread)) {
        fold_ =
            new NotePanelAction(std::nullopt, expanded ? u"收起"_s : u"展开"_s, muted, actions.toggle, this);
        fold_->setChevron(expanded);
        row->addWidget(fold_);
    }
    // The stretch keeps the fold button at the left and pushes the other three to the right, also
    // when there is no fold button.
    row->addStretch(1);
    row->addWidget(new NotePanelAction(ReaderGlyph::Sparkles, u"继续追问"_s, ai, actions.continueAi, this));
    row->addWidget(new NotePanelAction(ReaderGlyph::Copy, u"复制"_s, muted, actions.copy, this));
    row->addWidget(new NotePanelAction(ReaderGlyph::Bin, u"删除"_s, muted, actions.remove, this));
    column->addLayout(row);
}

QStringList ThreadCard::shownTexts() const
{
    // children() follows creation order, so the constructor must create its texts from top to
    // bottom as direct children of the card. Layouts, the bar and the buttons match neither cast
    // and are left out.
    QStringList texts;
    for (const QObject* child : children()) {
        if (const auto* text = qobject_cast<const VaskText*>(child))
            texts.append(text->text());
        else if (const auto* label = qobject_cast<const QLabel*>(child))
            texts.append(label->text());
    }
    return texts;
}

NotePanelAction* ThreadCard::action(const QString& label) const
{
    // The fold button's label depends on the state the card was built with, so looking for the
    // label of the other state returns null.
    for (NotePanelAction* action : findChildren<NotePanelAction*>())
        if (action->label() == label)
            return action;
    return nullptr;
}

void ThreadCard::paintEvent(QPaintEvent*)
{
    paintCard(*this, fill_);
}

// --- note card -------------------------------------------------------------------------------

NoteCard::NoteCard(const HighlightNote& note, const NoteCardLook& look, NoteCardActions actions,
                   QWidget* parent)
    : QWidget(parent)
    , noteId_(note.id)
    , fill_(cardFill(look))
{
    setObjectName(u"noteCard"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 14, 10, 6);
    column->setSpacing(6);
    content_ = selectableText(note.content, notePanelInk(look.ink, 0.92), 15, this);
    column->addWidget(content_);

    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    // The presence of updatedAt decides both the time shown and the edited mark, so an edited
    // thought shows when it was changed, not when it was written.
    QString time = formatNoteTimestamp(note.updatedAt.value_or(note.createdAt), look.now);
    if (note.updatedAt)
        time += u" (已编辑)"_s;
    time_ = new VaskText(time, readerCardFont(12), notePanelInk(look.ink, 0.45), 1, this);
    row->addWidget(time_, 1, Qt::AlignVCenter);
    const QColor muted = notePanelInk(look.ink, 0.5);
    // The tooltip text is passed as the label too: the label supplies the accessible name, while
    // the tooltip suppresses the drawn text and is the key that button() searches by.
    const auto addButton = [&](ReaderGlyph glyph, const QString& tooltip, std::function<void()> run) {
        auto* button = new NotePanelAction(glyph, tooltip, muted, std::move(run), this);
        button->setToolTip(tooltip);
        // The fixed size overrides the 23 pixel width that sizeHint gives for a lone icon, making
        // the click area a little wider.
        button->setFixedSize(30, 28);
        row->addWidget(button);
    };
    addButton(ReaderGlyph::Copy, u"复制想法"_s, std::move(actions.copy));
    addButton(ReaderGlyph::Pencil, u"修改想法"_s, std::move(actions.edit));
    addButton(ReaderGlyph::Bin, u"删除想法"_s, std::move(actions.remove));
    column->addLayout(row);
}

QString NoteCard::timeText() const
{
    return time_->text();
}

QString NoteCard::contentText() const
{
    return content_->text();
}

NotePanelAction* NoteCard::button(const QString& tooltip) const
{
    for (NotePanelAction* action : findChildren<NotePanelAction*>())
        if (action->toolTip() == tooltip)
            return action;
    return nullptr;
}

void NoteCard::paintEvent(QPaintEvent*)
{
    paintCard(*this, fill_);
}
