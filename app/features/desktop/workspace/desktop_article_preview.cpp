/*
 * Builds a scrolling page from one article's source line, title and excerpt, and paints the
 * theme's page colour behind it. The constructor installs the outer layout and then calls
 * rebuild(), which needs that layout in place. Each theme change runs rebuild() again: it discards
 * the whole scroll area and makes a new one, since colours are copied into the labels as they are
 * created.
 */
#include "app/features/desktop/workspace/desktop_article_preview.h"

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kColumnWidth = 680;

// Plain text format keeps angle brackets in a title or author visible as typed, where automatic
// detection could take them for markup. The colour is fixed at creation, so a new theme needs a
// new label.
QLabel* textLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    auto* label = new QLabel(parent);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->setFont(font);
    label->setWordWrap(true);
    label->setTextInteractionFlags(Qt::TextSelectableByMouse);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
    return label;
}

// Paragraphs of plain text with room between the lines, as rich text that cannot carry markup
// from the article.
QString readableHtml(const QString& text)
{
    // Blank and whitespace-only lines yield no paragraph: "A\n\n  \n B " becomes two, "A" and "B".
    // Escaping happens before the text is wrapped in tags, so only the tags added here act as
    // markup.
    QStringList paragraphs;
    for (const QString& paragraph : text.split(u'\n', Qt::SkipEmptyParts)) {
        const QString trimmed = paragraph.trimmed();
        if (!trimmed.isEmpty())
            paragraphs.append(u"<p style=\"line-height:150%; margin-bottom:12px;\">"_s +
                              trimmed.toHtmlEscaped() + u"</p>"_s);
    }
    return paragraphs.join(QString());
}

} // namespace

DesktopArticlePreview::DesktopArticlePreview(Article article, PaperThemeController& theme, QWidget* parent)
    : DesktopEmbeddedReader(parent)
    , article_(std::move(article))
    , theme_(theme)
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    rebuild();
    // The theme is held by reference and has to outlive this widget. The connection itself ends
    // when either side is destroyed.
    connect(&theme_, &Notifier::changed, this, &DesktopArticlePreview::rebuild);
}

QString DesktopArticlePreview::metaLine() const
{
    // The source label always comes first, and a blank author or invalid date is left out with its
    // separator. With source "Web", no author and a save on 5 March 2024, the line reads "Web ·
    // 收藏于 2024/3/5".
    QStringList parts{article_.source.label()};
    const QString author = article_.author.trimmed();
    if (!author.isEmpty())
        parts.append(author);
    if (article_.savedAt.isValid())
        parts.append(u"收藏于 "_s + article_.savedAt.toString(u"yyyy/M/d"_s));
    return parts.join(u" · "_s);
}

QString DesktopArticlePreview::excerptText() const
{
    const QString excerpt = article_.excerpt.trimmed();
    return excerpt.isEmpty() ? u"这篇文章没有摘要。"_s : excerpt;
}

void DesktopArticlePreview::rebuild()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    // Read before the delete below, because the scroll bar goes with the old area. On the first
    // build there is no area yet and the offset is 0.
    const int scrolled = scroll_ ? scroll_->verticalScrollBar()->value() : 0;
    delete scroll_;
    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    // The page colour painted below shows through.
    scroll_->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    layout()->addWidget(scroll_);

    auto* page = new QWidget(scroll_);
    auto* outer = new QHBoxLayout(page);
    outer->setContentsMargins(48, 56, 48, 56);
    auto* column = new QWidget(page);
    column->setMaximumWidth(kColumnWidth);
    column->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    // The stretches of 1, 1000 and 1 give the column nearly all the width until it reaches its
    // maximum, then share the rest evenly. On a page 1000 wide, the margins leave 904, the column
    // takes 680 and about 112 stays free on each side.
    outer->addStretch(1);
    outer->addWidget(column, 1000, Qt::AlignTop);
    outer->addStretch(1);
    auto* text = new QVBoxLayout(column);
    text->setContentsMargins(0, 0, 0, 0);
    text->setSpacing(0);

    text->addWidget(textLabel(metaLine(), desktopFont(12.5), colors.muted, column));
    text->addSpacing(12);
    text->addWidget(textLabel(article_.title, desktopFont(26, QFont::Bold), colors.text, column));
    text->addSpacing(20);
    auto* rule = new QFrame(column);
    rule->setFixedSize(36, 3);
    // Without this the frame would not fill itself with the Window colour set below, and the bar
    // would not show.
    rule->setAutoFillBackground(true);
    QPalette rulePalette = rule->palette();
    rulePalette.setColor(QPalette::Window, desktopWithOpacity(colors.accent, 0.7));
    rule->setPalette(rulePalette);
    text->addWidget(rule);
    text->addSpacing(22);

    auto* excerpt = new QLabel(column);
    excerpt->setTextFormat(Qt::RichText);
    excerpt->setText(readableHtml(excerptText()));
    excerpt->setFont(desktopFont(15.5));
    excerpt->setWordWrap(true);
    excerpt->setTextInteractionFlags(Qt::TextSelectableByMouse);
    excerpt->setObjectName(u"previewExcerpt"_s);
    QPalette excerptPalette = excerpt->palette();
    excerptPalette.setColor(QPalette::WindowText, desktopWithOpacity(colors.text, 0.88));
    excerpt->setPalette(excerptPalette);
    text->addWidget(excerpt);
    text->addStretch(1);

    scroll_->setWidget(page);
    scroll_->verticalScrollBar()->setValue(scrolled);
    update();
}

void DesktopArticlePreview::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(theme_.current()).page);
}
