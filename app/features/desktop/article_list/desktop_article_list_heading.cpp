/*
 * Draws the list's heading: an optional sidebar button, the title, the article count at the right
 * and up to two lines of description. The widget fixes its own height from the wrapped
 * description, so relayout has to run whenever the text or the width changes. descriptionLines
 * serves both relayout and paintEvent, which keeps the reserved height and the drawn lines in
 * step.
 */
#include "app/features/desktop/article_list/desktop_article_list_heading.h"

#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/ui/line_icons.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QTextLayout>
#include <QToolButton>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace desktop_list_style;

namespace {

constexpr int kRowHeight = 28;
constexpr int kButtonGap = 4;
constexpr int kCountGap = 8;
constexpr int kDescriptionGap = 4;
constexpr int kDescriptionLines = 2;

QFont titleFont()
{
    QFont title = desktop_list_style::font(15, QFont::Bold);
    title.setLetterSpacing(QFont::AbsoluteSpacing, -0.2);
    return title;
}

QFont countFont()
{
    return desktop_list_style::font(12);
}

QFont descriptionFont()
{
    return desktop_list_style::font(11.5);
}

} // namespace

DesktopArticleListHeading::DesktopArticleListHeading(QWidget* parent)
    : QWidget(parent)
    , colors_(paperThemeData(PaperTheme::warmPaper))
{
    sidebarButton_ = new QToolButton(this);
    sidebarButton_->setObjectName(u"desktopListSidebarButton"_s);
    sidebarButton_->setToolTip(u"展开导航栏"_s);
    sidebarButton_->setAccessibleName(u"展开导航栏"_s);
    sidebarButton_->setAutoRaise(true);
    sidebarButton_->setCursor(Qt::PointingHandCursor);
    sidebarButton_->setFocusPolicy(Qt::NoFocus);
    sidebarButton_->setFixedSize(kRowHeight, kRowHeight);
    sidebarButton_->setIconSize(QSize(18, 18));
    // Hidden explicitly, or it would appear together with its parent before setContent has
    // decided.
    sidebarButton_->hide();
    connect(sidebarButton_, &QToolButton::clicked, this, &DesktopArticleListHeading::toggleSidebarRequested);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    setColors(colors_);
    relayout();
}

void DesktopArticleListHeading::setColors(const PaperThemeData& colors)
{
    colors_ = colors;
    sidebarButton_->setIcon(lineIcon(LineIcon::Sidebar, colors_.muted, 18));
    // HexArgb keeps the panel colour's alpha, which the plain name would drop.
    sidebarButton_->setStyleSheet(
        u"QToolButton#desktopListSidebarButton { border: none; border-radius: 6px; background: transparent; }"
        "QToolButton#desktopListSidebarButton:hover { background: %1; }"_s.arg(
            colors_.panel.name(QColor::HexArgb)));
    update();
}

void DesktopArticleListHeading::setContent(const QString& title, const QString& description, int count,
                                           bool sidebarCollapsed)
{
    title_ = title;
    // A description of nothing but spaces becomes empty here and takes no height.
    description_ = description.trimmed();
    count_ = count;
    sidebarButton_->setVisible(sidebarCollapsed);
    relayout();
    update();
}

QString DesktopArticleListHeading::countText() const
{
    return QString::number(count_) + u" 篇"_s;
}

// Wraps the description to the widget's present width, so the result holds only until the next
// resize. The font has to be the one paintEvent draws with.
QStringList DesktopArticleListHeading::descriptionLines() const
{
    if (description_.isEmpty())
        return {};
    const QFontMetricsF metrics(descriptionFont());
    QTextLayout layout(description_, descriptionFont());
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    QStringList lines;
    layout.beginLayout();
    for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
        line.setLineWidth(width());
        // True at the second line, which takes all the text from its start on. simplified() turns
        // line breaks inside it into spaces, as it is drawn as a single line; leaving the loop
        // here means no third line is laid out.
        if (lines.size() == kDescriptionLines - 1) {
            // The last line shown takes the rest, cut with an ellipsis.
            lines.append(
                metrics.elidedText(description_.mid(line.textStart()).simplified(), Qt::ElideRight, width()));
            break;
        }
        lines.append(description_.mid(line.textStart(), line.textLength()).trimmed());
    }
    layout.endLayout();
    return lines;
}

// Without a description the height is 28. Two lines of a font 15.2 high add 4 + ceil(30.4) = 35,
// giving 63.
void DesktopArticleListHeading::relayout()
{
    int height = kRowHeight;
    const int lines = static_cast<int>(descriptionLines().size());
    if (lines > 0)
        height +=
            kDescriptionGap + static_cast<int>(std::ceil(lines * QFontMetricsF(descriptionFont()).height()));
    setFixedHeight(height);
}

void DesktopArticleListHeading::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // A new width can change the number of lines. Setting the height may cause another resize, but
    // the width is then the same, the height comes out equal and the exchange ends.
    relayout();
}

void DesktopArticleListHeading::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::TextAntialiasing);
    double left = 0;
    // The title then starts at 28 + 4 = 32; otherwise at the left edge.
    if (sidebarButton_->isVisible())
        left = sidebarButton_->width() + kButtonGap;

    const QFont count = countFont();
    const QFontMetricsF countMetrics(count);
    const QString countLabel = countText();
    // Worked out before the title, which gets only the room the count leaves.
    const double countWidth = countMetrics.horizontalAdvance(countLabel);
    painter.setFont(count);
    painter.setPen(colors_.muted);
    painter.drawText(
        QPointF(width() - countWidth, (kRowHeight - countMetrics.height()) / 2 + countMetrics.ascent()),
        countLabel);

    const QFont title = titleFont();
    const QFontMetricsF titleMetrics(title);
    // The title is cut with an ellipsis at this width, so it stops at least 8 short of the count.
    const double titleRoom = width() - left - countWidth - kCountGap;
    painter.setFont(title);
    painter.setPen(colors_.text);
    painter.drawText(QPointF(left, (kRowHeight - titleMetrics.height()) / 2 + titleMetrics.ascent()),
                     titleMetrics.elidedText(title_, Qt::ElideRight, titleRoom));

    // The description uses the full width from 0, under the button as well, and each line steps
    // down by the same font height that relayout reserved.
    const QStringList lines = descriptionLines();
    if (lines.isEmpty())
        return;
    const QFont description = descriptionFont();
    const QFontMetricsF descriptionMetrics(description);
    painter.setFont(description);
    painter.setPen(colors_.muted);
    double top = kRowHeight + kDescriptionGap;
    for (const QString& line : lines) {
        painter.drawText(QPointF(0, top + descriptionMetrics.ascent()), line);
        top += descriptionMetrics.height();
    }
}
