/*
 * Shows a Markdown answer as read-only, selectable text that is as tall as its content, so that
 * the surrounding view does the scrolling. setMarkdown only stores the text and starts a timer;
 * render then turns the latest text into HTML, so quick successive updates share one layout. A
 * change of the document's size or of the widget's width leads to fitHeight, which fixes the
 * height anew.
 */
#include "app/features/reader/ai/ai_answer_view.h"

#include "app/features/reader/inert_text_document.h"
#include "app/features/reader/page/reader_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QResizeEvent>
#include <QScrollBar>
#include <QTextDocument>
#include <QWheelEvent>

using namespace Qt::StringLiterals;

namespace {

QString answerCssColor(const QColor& color)
{
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

} // namespace

QString aiAnswerHtml(const QString& markdown, const QColor& bar)
{
    return withQuotationBars(renderReaderMarkdown(markdown), bar);
}

AiAnswerView::AiAnswerView(Look look, QWidget* parent)
    : QTextEdit(parent)
    , look_(std::move(look))
{
    // Comes before the font, style sheet and layout connection below, which all belong to this
    // document and would be lost with a later replacement.
    setDocument(new InertTextDocument(this));
    setReadOnly(true);
    setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    setFrameShape(QFrame::NoFrame);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    viewport()->setAutoFillBackground(false);
    setStyleSheet(u"QTextEdit { background: transparent; color: %1; }"_s.arg(answerCssColor(look_.text)));
    QFont font = this->font();
    font.setPixelSize(look_.fontPixelSize);
    document()->setDefaultFont(font);
    document()->setDocumentMargin(0);
    // Set before any setHtml, since a default style sheet applies only to HTML inserted
    // afterwards. Each arg() fills the lowest places left, so the calls must keep the order %1 to
    // %6; a font size of 15 gives headings of 20, 18 and 16.
    document()->setDefaultStyleSheet(
        u"p, li { line-height: 150%; margin-top: 4px; margin-bottom: 4px; }"
        "h1 { font-size: %1px; font-weight: 600; margin-top: 8px; margin-bottom: 6px; }"
        "h2 { font-size: %2px; font-weight: 600; margin-top: 8px; margin-bottom: 6px; }"
        "h3, h4, h5, h6 { font-size: %3px; font-weight: 600; margin-top: 6px; margin-bottom: 4px; }"
        "code { font-family: monospace; background-color: %4; }"
        "pre { font-family: monospace; background-color: %4; padding: 8px; }"
        "blockquote { color: %5; }"
        "a { color: %6; text-decoration: none; }"_s.arg(look_.fontPixelSize + 5)
            .arg(look_.fontPixelSize + 3)
            .arg(look_.fontPixelSize + 1)
            .arg(answerCssColor(look_.codeBackground), answerCssColor(look_.secondary),
                 answerCssColor(look_.accent)));
    frame_.setSingleShot(true);
    frame_.setInterval(kFrameMs);
    connect(&frame_, &QTimer::timeout, this, [this] { render(); });
    connect(document()->documentLayout(), &QAbstractTextDocumentLayout::documentSizeChanged, this,
            [this] { fitHeight(); });
}

void AiAnswerView::setMarkdown(const QString& markdown)
{
    if (markdown == markdown_ && !dirty_)
        return;
    markdown_ = markdown;
    dirty_ = true;
    // A running timer is not restarted: a steady stream of updates would otherwise push the
    // rendering back for ever.
    if (!frame_.isActive())
        frame_.start();
}

// Shows pending text without waiting for the timer; without pending text it renders nothing.
void AiAnswerView::renderNow()
{
    frame_.stop();
    render();
}

void AiAnswerView::render()
{
    if (!dirty_)
        return;
    dirty_ = false;
    ++renders_;
    setHtml(aiAnswerHtml(markdown_, look_.accent));
    fitHeight();
}

QSize AiAnswerView::sizeHint() const
{
    // Uses the same height as fitHeight, so the layout and the fixed height agree.
    return {QTextEdit::sizeHint().width(), qCeil(document()->size().height()) + 2};
}

void AiAnswerView::resizeEvent(QResizeEvent* event)
{
    QTextEdit::resizeEvent(event);
    fitHeight();
}

void AiAnswerView::wheelEvent(QWheelEvent* event)
{
    // Leaves the wheel to the parent, as this view has nothing of its own to scroll.
    event->ignore();
}

void AiAnswerView::fitHeight()
{
    // The height depends on where lines wrap, so the width is set first. This can emit
    // documentSizeChanged and enter this method again.
    document()->setTextWidth(viewport()->width());
    const int wanted = qCeil(document()->size().height()) + 2;
    // Ends the cycle of resize and refit once the height is right: a document 120.3 high wants
    // 123, and at 123 nothing more is changed.
    if (wanted != height()) {
        setMinimumHeight(wanted);
        setMaximumHeight(wanted);
        updateGeometry();
    }
}
