/*
 * Lays out one recall item as a column: a tag row, a scrolling middle part, a divider and the
 * source line. The item's type decides what goes into the middle part, while the rows around it
 * are the same for each type. Colours are written into style sheets while the card is built, so a
 * card keeps them until a new one is made. The background stays transparent, since the sheet
 * behind the card is painted elsewhere.
 */
#include "app/features/mine/recall_card.h"

#include "app/core/theme/app_theme.h"
#include "app/ui/touch_flick.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

QLabel* recallText(const QString& text, double size, QFont::Weight weight, const QColor& color,
                   QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTheme::font(size, weight));
    label->setWordWrap(true);
    // Plain text keeps characters such as < and & in a title or quote as they are instead of
    // reading them as markup.
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(u"color:%1;background:transparent;"_s.arg(color.name()));
    return label;
}

// The excerpt cut after six lines.
QLabel* recallExcerpt(const QString& excerpt, const QColor& color, QWidget* parent)
{
    QLabel* label = recallText(excerpt, 14, QFont::Normal, color, parent);
    // Measured after the font is set, so it follows the real line height: a line spacing of 20
    // gives 6 * 20 + 2 = 122 px. Longer text is clipped there without an ellipsis.
    label->setMaximumHeight(label->fontMetrics().lineSpacing() * 6 + 2);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    return label;
}

} // namespace

// The card is returned without a parent; the caller has to take it over.
QWidget* makeRecallCard(const RecallItem& item, const QString& timeText, const PaperThemeData& colors)
{
    auto* card = new QWidget;
    card->setObjectName(u"recallCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(22, 20, 22, 18);
    column->setSpacing(14);

    auto* top = new QHBoxLayout;
    auto* tag = new QLabel(card);
    tag->setTextFormat(Qt::RichText);
    tag->setText(u"%1 <b style=\"color:%2\">%3</b>"_s.arg(recallTypeEmoji(item.type), colors.accent.name(),
                                                          recallTypeLabel(item.type)));
    tag->setFont(AppTheme::font(12));
    tag->setObjectName(u"recallTag"_s);
    // The selector names this label, which keeps the panel background and padding to the tag.
    tag->setStyleSheet(u"QLabel#recallTag{background:%1;border-radius:6px;padding:3px 8px;color:%2;}"_s.arg(
        colors.panel.name(), colors.text.name()));
    top->addWidget(tag);
    top->addStretch(1);
    top->addWidget(recallText(timeText, 12, QFont::Normal, colors.muted, card));
    column->addLayout(top);

    auto* scroller = new QScrollArea(card);
    enableTouchFlick(scroller);
    scroller->setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so long texts wrap and scroll vertically instead
    // of running out sideways.
    scroller->setWidgetResizable(true);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget(scroller);
    content->setObjectName(u"recallContent"_s);
    // The sheet shows through the scrolling part.
    scroller->setStyleSheet(u"QScrollArea, QWidget#recallContent{background:transparent;}"_s);
    auto* lines = new QVBoxLayout(content);
    lines->setContentsMargins(0, 0, 0, 0);
    lines->setSpacing(12);
    switch (item.type) {
    case RecallType::thought: {
        lines->addWidget(
            recallText(item.thought.value_or(QString()), 19, QFont::Medium, colors.text, content));
        // A quote of nothing but spaces counts as missing; otherwise an empty pair of quotation
        // marks would show in a box.
        if (item.quote && !item.quote->trimmed().isEmpty()) {
            QLabel* quote =
                recallText(u"“"_s + *item.quote + u"”"_s, 14, QFont::Normal, colors.muted, content);
            quote->setObjectName(u"recallQuote"_s);
            quote->setStyleSheet(
                u"QLabel#recallQuote{color:%1;background:%2;border-left:3px solid %3;padding:10px 12px;}"_s
                    .arg(colors.muted.name(), colors.panel.name(), colors.border.name()));
            lines->addWidget(quote);
        }
        break;
    }
    case RecallType::highlight:
        lines->addWidget(recallText(u"“"_s + item.quote.value_or(QString()) + u"”"_s, 19, QFont::Medium,
                                    colors.text, content));
        break;
    case RecallType::article:
        lines->addWidget(recallText(item.article.title, 20, QFont::Bold, colors.text, content));
        if (!item.article.author.isEmpty())
            lines->addWidget(
                recallText(u"文 / "_s + item.article.author, 13, QFont::Normal, colors.muted, content));
        if (!item.article.excerpt.isEmpty())
            lines->addWidget(recallExcerpt(item.article.excerpt, colors.text, content));
        break;
    }
    // Takes the spare height, so short texts stay at the top.
    lines->addStretch(1);
    scroller->setWidget(content);
    // The middle part gets the height left over, which keeps the tag row and the source line in
    // place while it scrolls.
    column->addWidget(scroller, 1);

    auto* divider = new QFrame(card);
    divider->setFixedHeight(1);
    divider->setStyleSheet(u"background:%1;"_s.arg(colors.border.name()));
    column->addWidget(divider);
    auto* source = new QLabel(card);
    source->setFont(AppTheme::font(12.5));
    source->setStyleSheet(u"color:%1;background:transparent;"_s.arg(colors.muted.name()));
    const QString full = u"《"_s + item.article.title + u"》"_s;
    // Cut to a fixed 300 px, as the card has no final width yet. The label's font must be set
    // before this, or the cut would be measured in another font; the tooltip keeps the full title.
    source->setText(source->fontMetrics().elidedText(full, Qt::ElideRight, 300));
    source->setToolTip(full);
    column->addWidget(source);
    return card;
}
