/*
 * Shows a sheet for typing a note, with an optional quote above the field, and hands the typed
 * text back to a waiting coroutine. The constructor gives the host a builder for the body, opens
 * the sheet and then focuses the field that the builder made. Edits run through textChanged, which
 * updates the count and the confirm button; resizes and clicks on the quote arrive through
 * eventFilter, which decides whether it can fold and switches between its two labels. Confirming
 * closes the sheet with the raw text, which showNoteInputSheet unpacks and trimmedNoteText can
 * clean up.
 */
#include "app/ui/note_input_sheet.h"

#include "account/src/ui/submit_keys.h"
#include "account/src/ui/vask_text.h"
#include "app/ui/line_icons.h"

#include <QAbstractTextDocumentLayout>
#include <QBoxLayout>
#include <QEvent>
#include <QGraphicsDropShadowEffect>
#include <QMouseEvent>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QTextBlock>

using namespace Qt::StringLiterals;

namespace {

// Room the arrow and the bar take beside the quote.
constexpr int kNoteQuoteReserve = 35;
constexpr int kNoteQuoteLines = 2;
constexpr int kNoteFieldMinLines = 2;
constexpr int kNoteFieldMaxLines = 4;

// Replaces the colour's alpha instead of multiplying it, so an ink that was already translucent
// ends up at exactly `alpha`.
QColor noteInk(QColor ink, double alpha)
{
    ink.setAlphaF(static_cast<float>(alpha));
    return ink;
}

// The quote's arrow: down while folded, up while unfolded.
class NoteQuoteArrow final : public QWidget {
public:
    NoteQuoteArrow(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedSize(20, 20);
    }
    void setUp(bool up)
    {
        up_ = up;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        if (up_) {
            // Moving the origin to the far corner before the half turn puts the rotated icon back
            // inside the widget; rotating alone would draw it outside, at negative coordinates.
            painter.translate(width(), height());
            painter.rotate(180);
        }
        paintLineIcon(painter, LineIcon::ChevronDown, QRectF(rect()), color_);
    }

private:
    QColor color_;
    bool up_ = false;
};

// The 3-pixel bar in the accent colour at the quote's left.
class NoteQuoteBar final : public QWidget {
public:
    NoteQuoteBar(QColor color, QWidget* parent)
        : QWidget(parent)
        , color_(std::move(color))
    {
        setFixedWidth(3);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        // A radius of 1.5 is half the bar's width, which rounds its ends completely.
        painter.drawRoundedRect(QRectF(rect()), 1.5, 1.5);
    }

private:
    QColor color_;
};

// The field grows from 2 to 4 lines with its text and scrolls beyond.
class NoteInputField final : public QPlainTextEdit {
public:
    explicit NoteInputField(QWidget* parent)
        : QPlainTextEdit(parent)
    {
        setFrameShape(QFrame::NoFrame);
        // The field has no border, focused or not: the app's text-field rules (a panel fill, a
        // border that turns accent on focus) stop here; the caret and the app's focus ring show
        // where the keys go.
        setStyleSheet(u"QPlainTextEdit, QPlainTextEdit:focus { border: none; background: transparent;"
                      u" padding: 0; }"_s);
        // Tab moves on to the next control instead of typing a tab character, so the keyboard can
        // leave the field.
        setTabChangesFocus(true);
        setLineWrapMode(QPlainTextEdit::WidgetWidth);
        document()->setDocumentMargin(0);
        connect(this, &QPlainTextEdit::textChanged, this, &NoteInputField::fitLines);
    }
    // Counts lines as wrapped on screen, not paragraphs: one paragraph wrapped to three lines plus
    // an empty one makes 4. A block not laid out yet reports no lines and counts as 1. With a line
    // spacing of 20 and no frame, seven lines are held at 4 and give 4 * 20 + 8 = 88 pixels.
    void fitLines()
    {
        int lines = 0;
        for (QTextBlock block = document()->begin(); block.isValid(); block = block.next())
            lines += qMax(1, block.layout() ? block.layout()->lineCount() : 1);
        const int shown = qBound(kNoteFieldMinLines, lines, kNoteFieldMaxLines);
        const int height = shown * fontMetrics().lineSpacing() + 2 * frameWidth() + 8;
        // Changing the height causes a resize, which calls this method again; that pass finds the
        // height already right and stops.
        if (height != this->height())
            setFixedHeight(height);
    }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QPlainTextEdit::resizeEvent(event);
        // A new width wraps the text differently, so the lines are counted again, after the base
        // class has handled the new size.
        fitLines();
    }
};

VaskStyle noteInputStyle(QWidget* context, const NoteInputRequest& request)
{
    VaskStyle style = VaskStyle::of(context);
    // Darkness comes from the requested background, not from the app's theme, so the sheet suits
    // the colours it is given. The barrier's alpha follows it: 90 of 255 on dark, 60 on light.
    style.dark = request.background.lightnessF() < 0.5;
    style.surface = request.background;
    style.onSurface = request.ink;
    style.barrier = QColor(0, 0, 0, style.dark ? 90 : 60);
    return style;
}

QString noteButtonSheet(const QColor& accent)
{
    QColor faded = accent;
    faded.setAlphaF(0.28f);
    // HexArgb keeps the alpha in the style sheet; the default name() would drop it and the
    // disabled button would look like the enabled one. The 22-pixel radius is half the button's
    // minimum height of 44.
    return u"QPushButton { background: %1; color: #FFFFFF; border: none; border-radius: 22px;"
           u" padding: 0 24px; font-weight: 600; }"
           u" QPushButton:disabled { background: %2; color: rgba(255,255,255,0.85); }"_s.arg(
               accent.name(QColor::HexArgb), faded.name(QColor::HexArgb));
}

} // namespace

// The base class is initialised before request_, so noteInputStyle still reads the whole request
// before it is moved from. Code after that point must use request_.
NoteInputSheet::NoteInputSheet(QWidget* context, NoteInputRequest request)
    : VaskSheetHost(context, noteInputStyle(context, request), VaskClosable::Dismissible,
                    {.centred = false,
                     .maxWidth = kMaxWidth,
                     .sideMargin = 0,
                     .radius = kRadius,
                     .maxHeightRatio = 1.0,
                     .topInset = 0})
    , request_(std::move(request))
{
    setObjectName(u"noteInputSheet"_s);
    VaskSheetHost::panel()->setObjectName(u"noteInputSheetPanel"_s);
    // The host keeps the builder, so it holds a guarded pointer and returns an empty widget if the
    // sheet is already gone.
    const QPointer<NoteInputSheet> self(this);
    setContent({.showClose = false, .contentScrolls = false},
               [self](VaskSheetScope&) -> QWidget* { return self ? self->buildBody() : new QWidget(); });
    open();
    // field_ is set by buildBody, so this has to follow the building and opening of the content.
    // The cursor then goes to the end, ready to continue an existing note.
    field_->setFocus(Qt::PopupFocusReason);
    field_->moveCursor(QTextCursor::End);
}

QWidget* NoteInputSheet::buildBody()
{
    auto* column = new QWidget();
    column->setObjectName(u"noteInputBody"_s);
    auto* layout = new QVBoxLayout(column);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(14);

    // A blank quote gets no strip, and the quote methods check strip_ before they touch its
    // labels.
    if (!request_.quote.trimmed().isEmpty())
        layout->addWidget(buildQuoteStrip(column));

    field_ = new NoteInputField(column);
    field_->setObjectName(u"noteInputField"_s);
    QFont fieldFont = style().bodyLarge();
    fieldFont.setPixelSize(16);
    field_->setFont(fieldFont);
    QPalette palette = field_->palette();
    palette.setColor(QPalette::Base, Qt::transparent);
    palette.setColor(QPalette::Text, request_.ink);
    palette.setColor(QPalette::PlaceholderText, noteInk(request_.ink, 0.45));
    palette.setColor(QPalette::Highlight, noteInk(request_.accent, 0.35));
    palette.setColor(QPalette::HighlightedText, request_.ink);
    field_->setPalette(palette);
    field_->viewport()->setAutoFillBackground(false);
    field_->setPlaceholderText(kHint);
    // The initial text goes in before the sheet's own textChanged is connected, because count_ and
    // confirm_ do not exist yet. The direct call at the end of this method makes up for the missed
    // signal.
    field_->setPlainText(request_.initialText);
    static_cast<NoteInputField*>(field_)->fitLines();
    layout->addWidget(field_);

    auto* row = new QHBoxLayout();
    row->setContentsMargins(0, 0, 0, 0);
    count_ = new VaskText(QString(), style().bodySmall(), noteInk(request_.ink, 0.45), 1, column);
    count_->setObjectName(u"noteInputCount"_s);
    row->addWidget(count_, 1, Qt::AlignVCenter);
    confirm_ = new QPushButton(request_.confirmLabel, column);
    confirm_->setObjectName(u"noteInputConfirm"_s);
    confirm_->setMinimumSize(96, 44);
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setStyleSheet(noteButtonSheet(request_.accent));
    auto* shadow = new QGraphicsDropShadowEffect(confirm_);
    shadow->setBlurRadius(14);
    shadow->setOffset(0, 4);
    shadow->setColor(noteInk(request_.accent, 0.35));
    confirm_->setGraphicsEffect(shadow);
    const QPointer<NoteInputSheet> self(this);
    connect(confirm_, &QPushButton::clicked, this, [self] {
        if (self && self->confirm_->isEnabled())
            self->close(self->field_->toPlainText());
    });
    row->addWidget(confirm_, 0, Qt::AlignVCenter);
    layout->addLayout(row);

    connect(field_, &QPlainTextEdit::textChanged, this, &NoteInputSheet::textChanged);
    pressOnCtrlEnter(field_, confirm_);
    textChanged();
    return column;
}

QWidget* NoteInputSheet::buildQuoteStrip(QWidget* parent)
{
    strip_ = new QWidget(parent);
    strip_->setObjectName(u"noteInputQuote"_s);
    auto* row = new QHBoxLayout(strip_);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(10);
    row->addWidget(new NoteQuoteBar(request_.accent, strip_));
    QFont quoteFont = style().body();
    quoteFont.setPixelSize(14);
    const QColor quoteInk = noteInk(request_.ink, 0.85);
    // Two labels hold the same quote, one limited to two lines and one for the whole text. Folding
    // shows one and hides the other, so the text is never set again.
    foldedQuote_ = new VaskText(request_.quote, quoteFont, quoteInk, kNoteQuoteLines, strip_);
    wholeQuote_ = new VaskText(request_.quote, quoteFont, quoteInk, 0, strip_);
    wholeQuote_->hide();
    auto* texts = new QVBoxLayout();
    texts->setContentsMargins(0, 0, 0, 0);
    texts->addWidget(foldedQuote_);
    texts->addWidget(wholeQuote_);
    row->addLayout(texts, 1);
    auto* arrow = new NoteQuoteArrow(noteInk(request_.ink, 0.5), strip_);
    arrow->setObjectName(u"noteInputQuoteArrow"_s);
    arrow_ = arrow;
    row->addWidget(arrow_, 0, Qt::AlignTop);
    // Hidden until the strip has a real width: the first resize reaches placeArrow, which decides
    // whether an arrow is needed.
    arrow_->hide();
    strip_->installEventFilter(this);
    return strip_;
}

bool NoteInputSheet::quoteFolds() const
{
    if (!strip_)
        return false;
    const int width = qMax(1, strip_->width() - kNoteQuoteReserve);
    // Measures the whole quote whichever label is visible, so the answer does not change with
    // folding. Two lines do not fold, three do.
    return wholeQuote_->linesAt(width).size() > kNoteQuoteLines;
}

QStringList NoteInputSheet::quoteLines() const
{
    if (!strip_)
        return {};
    const VaskText* shown = expanded_ ? wholeQuote_ : foldedQuote_;
    return shown->linesAt(shown->width());
}

QString NoteInputSheet::countText() const
{
    return count_ ? count_->text() : QString();
}

void NoteInputSheet::textChanged()
{
    if (isClosed())
        return;
    const QString text = field_->toPlainText();
    // The count covers the untrimmed text in UTF-16 units, so spaces and line breaks count and
    // many emoji count as two or more. The button looks at the trimmed text: three spaces show a
    // count of 3 but leave it disabled.
    count_->setText(QString::number(text.size()) + u" 字"_s);
    const bool enabled = !text.trimmed().isEmpty();
    confirm_->setEnabled(enabled);
    confirm_->graphicsEffect()->setEnabled(enabled);
}

void NoteInputSheet::toggleQuote()
{
    expanded_ = !expanded_;
    foldedQuote_->setVisible(!expanded_);
    wholeQuote_->setVisible(expanded_);
    static_cast<NoteQuoteArrow*>(arrow_)->setUp(expanded_);
}

void NoteInputSheet::placeArrow()
{
    const bool folds = quoteFolds();
    arrow_->setVisible(folds);
    strip_->setCursor(folds ? Qt::PointingHandCursor : Qt::ArrowCursor);
    // If the strip grows wide enough for an unfolded quote to fit in two lines, it is folded
    // again. Otherwise it would stay unfolded with no arrow and no click to reverse it.
    if (!folds && expanded_)
        toggleQuote();
}

bool NoteInputSheet::eventFilter(QObject* watched, QEvent* event)
{
    if (strip_ && watched == strip_) {
        // The resize is not consumed and goes on to the base class; only a left click that toggles
        // the quote ends here.
        if (event->type() == QEvent::Resize)
            placeArrow();
        if (event->type() == QEvent::MouseButtonRelease &&
            static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton && quoteFolds()) {
            toggleQuote();
            return true;
        }
    }
    return VaskSheetHost::eventFilter(watched, event);
}

QCoro::Task<std::optional<QString>> showNoteInputSheet(QWidget* context, NoteInputRequest request)
{
    QPointer<NoteInputSheet> sheet = new NoteInputSheet(context, std::move(request));
    // The answer is kept in the coroutine's own frame and the sheet is not used after this line,
    // so the sheet may be destroyed during the wait.
    const ModalAnswer<std::any> answer = sheet->answer();
    QCoro::Task<std::optional<std::any>> closing = answer.wait();
    const std::optional<std::any> value = co_await std::move(closing);
    std::optional<QString> text;
    if (value) {
        // The pointer form of any_cast gives null for another type instead of throwing, so an
        // answer that is not a QString returns nullopt, as does no answer.
        if (const QString* typed = std::any_cast<QString>(&*value))
            text = *typed;
    }
    co_return text;
}

// No answer and blank text both become nullopt, so callers have one case to test; "  a b " becomes
// "a b", with inner spaces kept.
std::optional<QString> trimmedNoteText(const std::optional<QString>& typed)
{
    if (!typed)
        return std::nullopt;
    QString text = typed->trimmed();
    if (text.isEmpty())
        return std::nullopt;
    return text;
}
