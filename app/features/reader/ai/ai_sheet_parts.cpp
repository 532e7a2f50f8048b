/*
 * Builds the pieces the sheets are made of: header, cards, bubbles, rows and the question field.
 * The functions return widgets without a parent, which belong to whoever puts them into a layout,
 * and they hand user actions back through callbacks copied into the click connections. A
 * connection ends with the row or card it was made for. The small painted classes at the top
 * supply the boxes, glyphs and buttons; the sheet's colours are passed in and fixed when a piece
 * is made, so a new theme needs new pieces.
 */
#include "app/features/reader/ai/ai_sheet_parts.h"

#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_flow_layout.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"
#include "app/features/reader/reader_card_parts.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"

#include <QBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>

using namespace Qt::StringLiterals;

namespace {

// Includes the bubble's side margins of 12 px each, which leaves 256 px for a line of text.
constexpr int kAiBubbleMaxWidth = 280;

// A widget that paints a rounded box behind its children.
class AiRoundedBox final : public QWidget {
public:
    // An invalid border colour, the default, means a box without an outline.
    AiRoundedBox(QColor fill, qreal radius, QColor border = QColor(), QWidget* parent = nullptr)
        : QWidget(parent)
        , fill_(std::move(fill))
        , border_(std::move(border))
        , radius_(radius)
    {}

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(border_.isValid() ? QPen(border_, 1) : Qt::NoPen);
        painter.setBrush(fill_);
        // Half a pixel inwards on each side, so that a 1 px outline falls on whole pixels and is
        // not cut off at the widget's edge.
        painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), radius_, radius_);
    }

private:
    QColor fill_;
    QColor border_;
    qreal radius_;
};

// A small glyph of a fixed size.
class AiGlyph final : public QWidget {
public:
    using Painter = std::function<void(QPainter&, const QRectF&, const QColor&)>;

    // `paint` is called unchecked at each painting, so it must not be empty.
    AiGlyph(Painter paint, QColor color, int size, QWidget* parent = nullptr)
        : QWidget(parent)
        , paint_(std::move(paint))
        , color_(std::move(color))
    {
        setFixedSize(size, size);
        // Clicks on the glyph go to the widget beneath it.
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        paint_(painter, QRectF(rect()), color_);
    }

private:
    Painter paint_;
    QColor color_;
};

// A flat button of an icon and a label in one colour; fades when disabled.
class AiTextButton final : public HoverButton {
public:
    // An empty `icon` gives a button of the label alone, as the stop and retry buttons use it.
    AiTextButton(const QString& label, AiGlyph::Painter icon, QColor color, int pixelSize, QWidget* parent)
        : HoverButton(parent)
        , icon_(std::move(icon))
        , color_(std::move(color))
    {
        setText(label);
        setFont(readerCardFont(pixelSize, QFont::Medium));
        setCursor(Qt::PointingHandCursor);
        setAccessibleName(label);
    }

    QSize sizeHint() const override
    {
        // These sums mirror paintEvent(): 8 px, the icon as tall as the font, 4 px, the label, 8
        // px. With a font height of 18 and a label 40 px wide that is 78 by 30, or 56 by 30
        // without an icon. A change to one needs the same change in the other, or the label gets
        // cut off.
        const int iconWidth = icon_ ? fontMetrics().height() + 4 : 0;
        return {fontMetrics().horizontalAdvance(text()) + iconWidth + 16, fontMetrics().height() + 12};
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        // The disabled look comes from fading the same colour, and hovering is not shown then.
        const QColor ink = isEnabled() ? color_ : vaskFaded(color_, 0.45);
        if (isHovered() && isEnabled()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(vaskFaded(color_, 0.08));
            painter.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        qreal x = 8;
        const int glyph = fontMetrics().height();
        if (icon_) {
            icon_(painter, QRectF(x, (height() - glyph) / 2.0, glyph, glyph), ink);
            x += glyph + 4;
        }
        // Set after the icon is drawn, because an icon may leave its own pen behind.
        painter.setPen(ink);
        painter.drawText(QRectF(x, 0, width() - x, height()), Qt::AlignVCenter | Qt::AlignLeft, text());
    }

private:
    AiGlyph::Painter icon_;
    QColor color_;
};

// The round send button with an up arrow.
class AiSendButton final : public HoverButton {
public:
    AiSendButton(QColor color, QColor disabled, QWidget* parent)
        : HoverButton(parent)
        , color_(std::move(color))
        , disabled_(std::move(disabled))
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(u"发送"_s);
        setAccessibleName(u"发送"_s);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        // Hovering darkens the colour just while the button is enabled; a disabled button keeps
        // its one flat colour.
        painter.setBrush(isEnabled() ? (isHovered() ? color_.darker(108) : color_) : disabled_);
        painter.drawEllipse(QRectF(rect()).adjusted(1, 1, -1, -1));
        painter.setPen(QPen(Qt::white, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        // The centre is (20, 20), so the shaft runs from y 28 up to 12 and the arrow's wings start
        // at (14, 18) and (26, 18).
        const QPointF c = QRectF(rect()).center();
        painter.drawLine(QPointF(c.x(), c.y() + 8), QPointF(c.x(), c.y() - 8));
        painter.drawPolyline(QPolygonF({{c.x() - 6, c.y() - 2}, {c.x(), c.y() - 8}, {c.x() + 6, c.y() - 2}}));
    }

private:
    QColor color_;
    QColor disabled_;
};

// A small round button of a line icon, e.g. the header's settings.
class AiIconButton final : public HoverButton {
public:
    AiIconButton(LineIcon icon, QColor color, const QString& tooltip, QWidget* parent)
        : HoverButton(parent)
        , icon_(icon)
        , color_(std::move(color))
    {
        setFixedSize(40, 40);
        setCursor(Qt::PointingHandCursor);
        setToolTip(tooltip);
        setAccessibleName(tooltip);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (isHovered()) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(vaskFaded(color_, 0.1));
            painter.drawEllipse(QRectF(rect()).adjusted(2, 2, -2, -2));
        }
        // 20 px of icon with 10 px around it fill the fixed 40 px, so the three numbers belong
        // together.
        paintLineIcon(painter, icon_, QRectF(10, 10, 20, 20), color_);
    }

private:
    LineIcon icon_;
    QColor color_;
};

} // namespace

// --- the pieces ------------------------------------------------------------------------------

namespace AiSheetParts {

// Drawn on a grid of 24 units scaled to `box`, pen included: in a box of 12 px the 2-unit line is
// 1 px wide. The painter's state is saved and restored because a button draws its label with the
// same painter right after, and the label would otherwise be moved and scaled too.
void paintCopyIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // A hovered button leaves its background brush in the painter, which would fill the outline.
    painter.setBrush(Qt::NoBrush);
    painter.drawRoundedRect(QRectF(8, 8, 12, 13), 2, 2);
    // The sheet behind is an open line that stops where the front one covers it.
    painter.drawPolyline(QPolygonF({{16, 5}, {16, 4}, {5, 4}, {4, 5}, {4, 16}, {5, 17}}));
    painter.restore();
}

void paintBookmarkIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // Without this the closed shape would be filled with the brush of a hovered button.
    painter.setBrush(Qt::NoBrush);
    // The point at (12, 16) lies above the two lower corners at 20.5 and makes the ribbon's notch.
    painter.drawPolygon(QPolygonF({{6, 3.5}, {18, 3.5}, {18, 20.5}, {12, 16}, {6, 20.5}}));
    painter.restore();
}

void paintCheckIcon(QPainter& painter, const QRectF& box, const QColor& color)
{
    painter.save();
    painter.translate(box.topLeft());
    painter.scale(box.width() / 24.0, box.height() / 24.0);
    painter.setPen(QPen(color, 2.2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    // An open polyline is never filled, so the brush needs no reset here, unlike in the bookmark.
    painter.drawPolyline(QPolygonF({{5, 12.5}, {10, 17.5}, {19, 7}}));
    painter.restore();
}

// Both callbacks are called without a check and must not be empty, since calling an empty
// std::function throws.
QWidget* header(const AiSheetColors& colors, const QString& title, const QString& settingsTooltip,
                std::function<void()> openSettings, std::function<void()> close)
{
    auto* row = new QWidget();
    row->setObjectName(u"aiSheetHeader"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 8);
    layout->setSpacing(8);
    layout->addWidget(new AiGlyph(
        [](QPainter& painter, const QRectF& box, const QColor& color) {
            painter.setPen(Qt::NoPen);
            painter.setBrush(color);
            paintReaderGlyph(painter, ReaderGlyph::Sparkles, color, box);
        },
        colors.mark, 22, row));
    auto* label = new VaskText(title, readerCardFont(17, QFont::DemiBold), colors.text, 1, row);
    label->setObjectName(u"aiSheetTitle"_s);
    // The title takes the spare width, which pushes the two buttons to the right end.
    layout->addWidget(label, 1, Qt::AlignVCenter);
    auto* settings = new AiIconButton(LineIcon::Settings, colors.secondary, settingsTooltip, row);
    // AiChatSheet looks the button up by this name to hide it while no key is set.
    settings->setObjectName(u"aiSheetSettings"_s);
    QObject::connect(settings, &QAbstractButton::clicked, row, [openSettings] { openSettings(); });
    layout->addWidget(settings);
    auto* closeButton = new VaskCloseButton(colors.secondary, row);
    closeButton->setObjectName(u"aiSheetClose"_s);
    closeButton->setToolTip(u"关闭"_s);
    closeButton->setAccessibleName(u"关闭"_s);
    QObject::connect(closeButton, &QAbstractButton::clicked, row, [close] { close(); });
    layout->addWidget(closeButton);
    return row;
}

QWidget* divider(const AiSheetColors& colors)
{
    auto* line = new QWidget();
    line->setFixedHeight(1);
    // A plain child widget does not paint its palette's window colour by itself; without this the
    // line would be invisible.
    line->setAutoFillBackground(true);
    QPalette palette = line->palette();
    palette.setColor(QPalette::Window, vaskFaded(colors.secondary, colors.dark ? 0.3 : 0.2));
    line->setPalette(palette);
    return line;
}

// Takes over `content`, which becomes a child of the card and is deleted with it.
QWidget* barCard(const AiSheetColors& colors, const QColor& barColor, QWidget* content)
{
    auto* card = new AiRoundedBox(colors.card, 12);
    auto* layout = new QHBoxLayout(card);
    layout->setContentsMargins(12, 12, 14, 12);
    layout->setSpacing(12);
    // The radius is half of the bar's width of 3 px, which rounds its ends fully.
    auto* bar = new AiRoundedBox(barColor, 1.5, QColor(), card);
    bar->setFixedWidth(3);
    layout->addWidget(bar);
    content->setParent(card);
    layout->addWidget(content, 1);
    return card;
}

QWidget* configureCard(const AiSheetColors& colors, const QString& title, const QString& text,
                       std::function<void()> configure)
{
    auto* card = new AiRoundedBox(colors.card, 14);
    card->setObjectName(u"aiConfigureCard"_s);
    auto* layout = new QVBoxLayout(card);
    layout->setContentsMargins(20, 22, 20, 22);
    layout->setSpacing(10);
    auto* key = new AiGlyph(
        [](QPainter& painter, const QRectF& box, const QColor& color) {
            painter.save();
            painter.translate(box.topLeft());
            painter.scale(box.width() / 24.0, box.height() / 24.0);
            painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
            // The ring ends at x 12, exactly where the shaft begins; the shaft's bend at 21 and
            // the short line at 17.5 are the teeth.
            painter.drawEllipse(QPointF(8, 12), 4, 4);
            painter.drawPolyline(QPolygonF({{12, 12}, {21, 12}, {21, 15}}));
            painter.drawLine(QPointF(17.5, 12), QPointF(17.5, 15));
            painter.restore();
        },
        colors.accent, 32, card);
    layout->addWidget(key, 0, Qt::AlignHCenter);
    auto* heading = new QLabel(title, card);
    heading->setFont(readerCardFont(16, QFont::DemiBold));
    heading->setAlignment(Qt::AlignCenter);
    heading->setWordWrap(true);
    // QColor::name() writes the colour without its alpha, so a translucent text colour would come
    // out opaque here.
    heading->setStyleSheet(u"color: %1;"_s.arg(colors.text.name()));
    layout->addWidget(heading);
    auto* body = new QLabel(text, card);
    body->setFont(readerCardFont(13));
    body->setAlignment(Qt::AlignCenter);
    body->setWordWrap(true);
    body->setStyleSheet(u"color: %1;"_s.arg(colors.secondary.name()));
    layout->addWidget(body);
    layout->addSpacing(6);
    auto* button = new VaskButton(u"立即配置 API Key"_s, VaskButton::Kind::Filled, Qt::white, colors.accent,
                                  colors.secondary, card);
    button->setObjectName(u"aiConfigureButton"_s);
    QObject::connect(button, &QAbstractButton::clicked, card, [configure] { configure(); });
    layout->addWidget(button, 0, Qt::AlignHCenter);
    return card;
}

// The card holds both the answer view and a row of dots, and shows one of them depending on
// whether there is text. `view`, when given, receives the answer view, so the caller can feed it
// further text without making the card again.
QWidget* answerCard(const AiSheetColors& colors, const QString& content, const QList<AiCardAction>& actions,
                    AiAnswerView** view)
{
    auto* card = new AiRoundedBox(colors.card, 12);
    card->setObjectName(u"aiAnswerCard"_s);
    auto* layout = new QVBoxLayout(card);
    // The action buttons bring 12 px of height beyond their text, so less margin is needed below
    // them.
    layout->setContentsMargins(14, 12, 14, actions.isEmpty() ? 12 : 4);
    layout->setSpacing(4);
    AiAnswerView::Look look{.text = colors.text,
                            .secondary = colors.secondary,
                            .codeBackground = vaskFaded(colors.secondary, colors.dark ? 0.25 : 0.14),
                            .accent = colors.mark,
                            .fontPixelSize = 15};
    auto* answer = new AiAnswerView(look, card);
    answer->setObjectName(u"aiAnswerView"_s);
    auto* dots = new QLabel(u"..."_s, card);
    dots->setObjectName(u"aiAnswerPending"_s);
    dots->setFont(readerCardFont(15));
    dots->setStyleSheet(u"color: %1;"_s.arg(colors.secondary.name()));
    const bool blank = content.trimmed().isEmpty();
    answer->setVisible(!blank);
    dots->setVisible(blank);
    if (!blank) {
        answer->setMarkdown(content);
        // setMarkdown() alone would leave the text to the next frame, and a list made anew would
        // first show this card without it.
        answer->renderNow();
    }
    layout->addWidget(answer);
    layout->addWidget(dots);
    if (!actions.isEmpty()) {
        auto* row = new QHBoxLayout();
        row->setContentsMargins(0, 0, 0, 0);
        row->setSpacing(2);
        row->addStretch(1);
        for (const AiCardAction& action : actions) {
            auto* button = new AiTextButton(action.label, action.icon, action.color, 13, card);
            button->setObjectName(u"aiAnswerAction"_s);
            button->setEnabled(action.enabled);
            // The action's callback is copied, since the list of actions does not outlive this
            // call. Unlike the other callbacks here it may be empty.
            QObject::connect(button, &QAbstractButton::clicked, card, [run = action.run] {
                if (run)
                    run();
            });
            row->addWidget(button);
        }
        layout->addLayout(row);
    }
    // A growing answer shows its text once it is not blank.
    QObject::connect(answer, &QTextEdit::textChanged, card, [answer, dots] {
        // The same test as for `blank` above, on the Markdown and not on the rendered text, so the
        // first state and later ones are decided alike. The connection is made after the first
        // rendering, whose result was already set by hand.
        const bool hasText = !answer->markdown().trimmed().isEmpty();
        answer->setVisible(hasText);
        dots->setVisible(!hasText);
    });
    if (view)
        *view = answer;
    return card;
}

QWidget* userBubble(const AiSheetColors& colors, const QString& text, const QColor& tint)
{
    auto* row = new QWidget();
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    // The stretch pushes the bubble to the right edge.
    layout->addStretch(1);
    auto* bubble = new AiRoundedBox(tint, 14, QColor(), row);
    bubble->setObjectName(u"aiUserBubble"_s);
    bubble->setMaximumWidth(kAiBubbleMaxWidth);
    auto* inner = new QVBoxLayout(bubble);
    inner->setContentsMargins(12, 8, 12, 8);
    auto* label = new QLabel(text, bubble);
    label->setWordWrap(true);
    // A label guesses the format of its text by default, so a question with tags in it would be
    // shown as rich text.
    label->setTextFormat(Qt::PlainText);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    label->setFont(readerCardFont(15));
    label->setStyleSheet(u"color: %1;"_s.arg(colors.text.name()));
    inner->addWidget(label);
    layout->addWidget(bubble);
    return row;
}

// `stop` is called without a check and must not be empty.
QWidget* busyRow(const AiSheetColors& colors, const QString& text, const QString& stopLabel,
                 std::function<void()> stop)
{
    auto* row = new QWidget();
    row->setObjectName(u"aiBusyRow"_s);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(4, 0, 0, 0);
    layout->setSpacing(8);
    auto* spinner = new ProgressSpinner(16, 2, row);
    spinner->setColor(colors.mark);
    layout->addWidget(spinner);
    auto* label = new QLabel(text, row);
    label->setFont(readerCardFont(13));
    label->setStyleSheet(u"color: %1;"_s.arg(colors.secondary.name()));
    layout->addWidget(label);
    layout->addStretch(1);
    auto* button = new AiTextButton(stopLabel, {}, colors.accent, 13, row);
    button->setObjectName(u"aiStopButton"_s);
    QObject::connect(button, &QAbstractButton::clicked, row, [stop] { stop(); });
    layout->addWidget(button);
    return row;
}

QWidget* errorBox(const AiSheetColors& colors, const QString& text, std::function<void()> retry)
{
    // One red per theme; the fill and the outline are faded from it, while the text and the icon
    // use it in full.
    const QColor red = colors.dark ? QColor(0xFFEF9A9Au) : QColor(0xFFC62828u);
    auto* box = new AiRoundedBox(vaskFaded(red, colors.dark ? 0.14 : 0.08), 12, vaskFaded(red, 0.35));
    box->setObjectName(u"aiErrorBox"_s);
    auto* layout = new QHBoxLayout(box);
    layout->setContentsMargins(12, 8, 6, 8);
    layout->setSpacing(8);
    layout->addWidget(new AiGlyph(
                          [](QPainter& painter, const QRectF& area, const QColor& color) {
                              painter.setPen(QPen(color, 1.6));
                              // In the 18 px glyph the ring spans 1.5 to 16.5, which keeps its pen
                              // inside the widget. The stroke runs from y 5 to 10, with the dot at
                              // 13. The ring stays hollow because a new painter has no brush.
                              painter.drawEllipse(area.adjusted(1.5, 1.5, -1.5, -1.5));
                              const QPointF c = area.center();
                              painter.drawLine(QPointF(c.x(), c.y() - 4), QPointF(c.x(), c.y() + 1));
                              painter.drawPoint(QPointF(c.x(), c.y() + 4));
                          },
                          red, 18, box),
                      0, Qt::AlignTop);
    auto* label = new QLabel(text, box);
    label->setObjectName(u"aiErrorText"_s);
    label->setWordWrap(true);
    // A failure's text can contain angle brackets, which are to be shown as they are.
    label->setTextFormat(Qt::PlainText);
    label->setFont(readerCardFont(13));
    label->setStyleSheet(u"color: %1;"_s.arg(red.name()));
    layout->addWidget(label, 1);
    auto* button = new AiTextButton(u"重试"_s, {}, red, 13, box);
    button->setObjectName(u"aiRetryButton"_s);
    // `retry` has to be callable, as the click runs it unchecked.
    QObject::connect(button, &QAbstractButton::clicked, box, [retry] { retry(); });
    layout->addWidget(button, 0, Qt::AlignVCenter);
    return box;
}

// Each chip passes its own text to `ask` when clicked. An empty list gives an empty area, not
// null.
QWidget* suggestionChips(const AiSheetColors& colors, const QStringList& suggestions,
                         std::function<void(QString)> ask)
{
    auto* area = new QWidget();
    area->setObjectName(u"aiSuggestions"_s);
    auto* flow = new VaskFlowLayout(8, area);
    flow->setContentsMargins(0, 0, 0, 0);
    for (const QString& suggestion : suggestions) {
        auto* chip = new AiTextButton(
            suggestion,
            [](QPainter& painter, const QRectF& box, const QColor& color) {
                // This pen stays set after the icon. That does no harm, as the button sets its own
                // before the label, and with no scaling done there is nothing to restore.
                painter.setPen(QPen(color, 1.6, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
                const QPointF c = box.center();
                painter.drawLine(QPointF(c.x() - 5, c.y()), QPointF(c.x() + 5, c.y()));
                painter.drawPolyline(
                    QPolygonF({{c.x() + 1, c.y() - 4}, {c.x() + 5, c.y()}, {c.x() + 1, c.y() + 4}}));
            },
            colors.mark, 13, area);
        chip->setObjectName(u"aiSuggestionChip"_s);
        // The text is copied into the connection; a reference into the list could dangle by the
        // time of the click.
        QObject::connect(chip, &QAbstractButton::clicked, area, [ask, suggestion] { ask(suggestion); });
        flow->addWidget(chip);
    }
    return area;
}

// The returned struct just points to the widgets: the field and the button are children of the row
// and go with it.
QuestionRow questionRow(const AiSheetColors& colors, const QString& hint, const QColor& sendColor,
                        std::function<void()> ask)
{
    QuestionRow parts;
    parts.row = new QWidget();
    parts.row->setObjectName(u"aiQuestionRow"_s);
    auto* layout = new QHBoxLayout(parts.row);
    layout->setContentsMargins(0, 10, 0, 0);
    layout->setSpacing(10);
    parts.field = new QLineEdit(parts.row);
    parts.field->setObjectName(u"aiQuestionField"_s);
    parts.field->setPlaceholderText(hint);
    parts.field->setFont(readerCardFont(14));
    parts.field->setMinimumHeight(40);
    // The corner radius is half of the minimum height of 40, which gives the field round ends. The
    // two belong together.
    parts.field->setStyleSheet(u"QLineEdit { background: %1; color: %2; border: none; border-radius: 20px;"
                               " padding: 0 16px; }"_s.arg(colors.card.name(), colors.text.name()));
    QPalette palette = parts.field->palette();
    // The hint gets the secondary colour through the palette, so that it differs from typed text,
    // whose colour the style sheet sets.
    palette.setColor(QPalette::PlaceholderText, colors.secondary);
    parts.field->setPalette(palette);
    layout->addWidget(parts.field, 1);
    parts.send = new AiSendButton(sendColor, vaskFaded(colors.secondary, 0.4), parts.row);
    parts.send->setObjectName(u"aiSendButton"_s);
    layout->addWidget(parts.send);
    // Return runs `ask` even while the send button is disabled, so `ask` itself has to decide
    // whether a question may be sent, as AiChatSheet::ask() does.
    QObject::connect(parts.field, &QLineEdit::returnPressed, parts.row, [ask] { ask(); });
    QObject::connect(parts.send, &QAbstractButton::clicked, parts.row, [ask] { ask(); });
    return parts;
}

} // namespace AiSheetParts
