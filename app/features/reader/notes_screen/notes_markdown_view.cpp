/*
 * Renders one Markdown text into a rich text document and paints it at whatever width the widget
 * has. The constructor does all the parsing and styling; after that only the layout width changes.
 * Measuring and painting share that one document, so heightForWidth may leave it at a width other
 * than the widget's, and paintEvent sets it back before drawing.
 */
#include "app/features/reader/notes_screen/notes_markdown_view.h"

#include "app/features/reader/inert_text_document.h"
#include "app/features/reader/page/reader_markdown.h"

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QtMath>

using namespace Qt::StringLiterals;

namespace {

// Writes the alpha as a fraction from 0 to 1, the fourth value of rgba().
QString notesCss(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alphaF());
}

// The ink at `alpha` laid over nothing: rich text ignores alpha in a table cell's colour.
QColor notesBarColor(QColor ink, double alpha)
{
    // Light ink is taken to lie on black and dark ink on white. Black ink at alpha 0.30 gives 1 +
    // (0 - 1) * 0.30 = 0.70 in each channel, an opaque light grey.
    const QColor paper = ink.lightnessF() > 0.5 ? QColor(Qt::black) : QColor(Qt::white);
    return QColor::fromRgbF(static_cast<float>(paper.redF() + (ink.redF() - paper.redF()) * alpha),
                            static_cast<float>(paper.greenF() + (ink.greenF() - paper.greenF()) * alpha),
                            static_cast<float>(paper.blueF() + (ink.blueF() - paper.blueF()) * alpha));
}

} // namespace

NotesMarkdownView::NotesMarkdownView(const QString& markdown, const Look& look, QWidget* parent)
    : QWidget(parent)
    , document_(new InertTextDocument(this))
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    QFont font = this->font();
    font.setPixelSize(qRound(look.bodyPixels));
    document_->setDefaultFont(font);
    document_->setDocumentMargin(0);
    document_->setIndentWidth(16);
    const QString heading = notesCss(look.ink, 0.95);
    // Must come before setHtml, because a default style sheet has no effect on content already in
    // the document. The arg calls fill the lowest numbers left: the first takes %1 to %3, the
    // second %4, the last %5 to %7. With bodyPixels at 14.5, code is qRound(13.5) = 14 px beside
    // 15 px body text.
    document_->setDefaultStyleSheet(
        u"body { color: %1; }"
        "p, li { margin-top: 2px; margin-bottom: 2px; }"
        "h1 { font-size: 17px; font-weight: 600; color: %2; }"
        "h2 { font-size: 16px; font-weight: 600; color: %2; }"
        "h3 { font-size: 15px; font-weight: 600; color: %2; }"
        "ul, ol { color: %3; }"
        "code { font-family: monospace; font-size: %4px; color: %5; background-color: %6; }"
        "pre { font-family: monospace; background-color: %7; padding: 8px; }"
        "a { color: %5; text-decoration: none; }"_s
            .arg(notesCss(look.ink, look.bodyAlpha), heading, notesCss(look.ink, 0.70))
            .arg(qRound(look.bodyPixels - 1))
            .arg(look.accent.name(), notesCss(look.ink, 0.08), notesCss(look.ink, 0.06)));
    const QString html = withQuotationBars(renderNoteMarkdown(markdown), notesBarColor(look.ink, 0.30));
    document_->setHtml(u"<body>"_s + html + u"</body>"_s);
}

QString NotesMarkdownView::plainText() const
{
    return document_->toPlainText();
}

void NotesMarkdownView::layOutAt(int width) const
{
    if (width == laidOutWidth_)
        return;
    laidOutWidth_ = width;
    document_->setTextWidth(width);
}

int NotesMarkdownView::heightForWidth(int width) const
{
    // The text never changes, so a width's height is worked out once: layouts ask at several
    // widths in turn, and each change of width would lay the whole document out again.
    if (const auto known = heights_.constFind(width); known != heights_.cend())
        return *known;
    layOutAt(width);
    // Rounded up so that a fractional height does not cut off the last line.
    const int height = qCeil(document_->size().height());
    heights_.insert(width, height);
    return height;
}

QSize NotesMarkdownView::sizeHint() const
{
    // 320 stands in while the widget has no width, so the hint still rests on a real layout.
    const int width = this->width() > 0 ? this->width() : 320;
    return {width, heightForWidth(width)};
}

void NotesMarkdownView::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    layOutAt(width());
}

void NotesMarkdownView::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // If a layout asked for the height at 300 while the widget is 400 wide, the document still
    // stands at 300 here. When the width already matches, this costs one comparison.
    layOutAt(width());
    document_->drawContents(&painter, QRectF(rect()));
}
