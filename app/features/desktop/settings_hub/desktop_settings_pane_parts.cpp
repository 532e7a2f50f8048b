/*
 * Supplies the parts a settings pane is put together from: a scrolling page with a header and
 * labelled sections, a rounded card that stacks rows and dividers, a row that can react to clicks,
 * and small trailing pieces. Rows go into a card with addRow, and the card goes into the page with
 * addSection. The parts keep a reference or pointer to the theme controller, so it must outlive
 * them. On each theme change they read the colours again, either by repainting or by setting
 * palettes and label colours anew.
 */
#include "app/features/desktop/settings_hub/desktop_settings_pane_parts.h"

#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/ui/line_icons.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// fromRgba takes the alpha from the top byte, so this colour is fully opaque.
const QColor kPaneLightPage = QColor::fromRgba(0xFFF7F7F8);
constexpr qreal kPaneCardRadius = 12;

void setPaneTextColor(QLabel* label, const QColor& color)
{
    AppTheme::setTextColor(label, color);
}

bool paneDark(const PaperThemeController& theme)
{
    return isDarkPaperTheme(theme.current());
}

// A chevron that repaints itself in the muted colour of the theme in force.
class DesktopSettingsChevron : public QWidget {
public:
    explicit DesktopSettingsChevron(PaperThemeController& theme)
        : theme_(theme)
    {
        setFixedSize(18, 18);
        // qOverload<> picks the update() without arguments from its overloads. The connection ends
        // by itself when the chevron is destroyed.
        connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        paintLineIcon(painter, LineIcon::ChevronRight, QRectF(rect()),
                      paperThemeData(theme_.current()).muted);
    }

private:
    PaperThemeController& theme_;
};

} // namespace

DesktopSettingsPanePage::DesktopSettingsPanePage(const QString& title, const QString& subtitle,
                                                 PaperThemeController& theme, QWidget* parent)
    : QScrollArea(parent)
    , theme_(theme)
{
    setObjectName(u"desktopSettingsPanePage"_s);
    setFrameShape(QFrame::NoFrame);
    // The content follows the viewport's width, so the subtitle wraps instead of needing the
    // horizontal scroll bar that is switched off below.
    setWidgetResizable(true);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    auto* content = new QWidget;
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(28, 4, 28, 28);
    column->setSpacing(0);
    title_ = new QLabel(title);
    title_->setObjectName(u"desktopSettingsPaneTitle"_s);
    QFont titleFont = AppTheme::font(20, QFont::Bold);
    titleFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    title_->setFont(titleFont);
    column->addWidget(title_);
    column->addSpacing(4);
    subtitle_ = new QLabel(subtitle);
    subtitle_->setFont(AppTheme::font(13));
    subtitle_->setWordWrap(true);
    column->addWidget(subtitle_);
    column->addSpacing(20);
    sections_ = new QVBoxLayout;
    sections_->setSpacing(0);
    column->addLayout(sections_);
    // Takes up the spare height, so a short pane stays at the top instead of spreading out.
    column->addStretch(1);
    // Must come before applyTheme, which reaches the content through widget().
    setWidget(content);
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &DesktopSettingsPanePage::applyTheme);
}

void DesktopSettingsPanePage::addSection(const QString& label, QWidget* card)
{
    // Only later sections get the gap; the first already has the 20 of space under the subtitle.
    if (!sections_->isEmpty())
        sections_->addSpacing(22);
    auto* name = new QLabel(label);
    name->setFont(AppTheme::font(12.5, QFont::DemiBold));
    name->setContentsMargins(2, 0, 0, 0);
    labels_.append(name);
    sections_->addWidget(name);
    sections_->addSpacing(8);
    sections_->addWidget(card);
    // Colours the new label, which applyTheme finds through labels_.
    applyTheme();
}

void DesktopSettingsPanePage::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    const QColor background = paneDark(theme_) ? colors.page : kPaneLightPage;
    QPalette palette = viewport()->palette();
    palette.setColor(QPalette::Window, background);
    viewport()->setPalette(palette);
    viewport()->setAutoFillBackground(true);
    // QScrollArea::setWidget turns this fill on; it is turned off again so that the viewport's
    // colour shows through the content.
    widget()->setAutoFillBackground(false);
    setPaneTextColor(title_, colors.text);
    setPaneTextColor(subtitle_, colors.muted);
    for (QLabel* label : std::as_const(labels_))
        setPaneTextColor(label, desktopWithOpacity(colors.text, 0.75));
}

DesktopSettingsPaneCard::DesktopSettingsPaneCard(PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
{
    setObjectName(u"desktopSettingsPaneCard"_s);
    // The rows sit in a widget of their own so that the mask set in resizeEvent clips them without
    // cutting into the card's border.
    rows_ = new QWidget(this);
    rowsLayout_ = new QVBoxLayout(rows_);
    rowsLayout_->setContentsMargins(0, 0, 0, 0);
    rowsLayout_->setSpacing(0);
    auto* outer = new QVBoxLayout(this);
    // Leaves 1 on each side for the border that paintEvent draws.
    outer->setContentsMargins(1, 1, 1, 1);
    outer->addWidget(rows_);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

void DesktopSettingsPaneCard::addRow(QWidget* row)
{
    rowsLayout_->addWidget(row);
}

void DesktopSettingsPaneCard::addDivider()
{
    auto* line = new QWidget;
    line->setObjectName(u"desktopSettingsPaneDivider"_s);
    line->setFixedHeight(1);
    rowsLayout_->addWidget(line);
    const auto recolor = [this, line] {
        QPalette palette = line->palette();
        palette.setColor(QPalette::Window, desktopWithOpacity(paperThemeData(theme_.current()).border, 0.6));
        line->setPalette(palette);
        line->setAutoFillBackground(true);
    };
    recolor();
    // The line is the connection's context, so recolouring stops when the line is destroyed, even
    // if the card lives on.
    connect(&theme_, &Notifier::changed, line, recolor);
}

// A mask is a fixed region and does not grow with its widget, so it is rebuilt on each resize. Its
// radius is 12 − 1 = 11 because the rows lie 1 inside the card, which keeps both curves
// concentric.
void DesktopSettingsPaneCard::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    QPainterPath corners;
    corners.addRoundedRect(QRectF(rows_->rect()), kPaneCardRadius - 1, kPaneCardRadius - 1);
    rows_->setMask(QRegion(corners.toFillPolygon().toPolygon()));
}

void DesktopSettingsPaneCard::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const PaperThemeData& colors = paperThemeData(theme_.current());
    painter.setBrush(paneDark(theme_) ? colors.surface : QColor(Qt::white));
    painter.setPen(QPen(desktopWithOpacity(colors.border, 0.8), 1));
    // The inset of 0.5 puts the 1-wide pen on the middle of the edge pixels; without it, half of
    // the line would fall outside the widget.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), kPaneCardRadius, kPaneCardRadius);
}

// An empty onTap makes the row passive: it gets no hand cursor, no highlight and no pressed state.
DesktopSettingsActionRow::DesktopSettingsActionRow(const QString& title, const QString& subtitle,
                                                   QWidget* trailing, std::function<void()> onTap,
                                                   PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , onTap_(std::move(onTap))
{
    setObjectName(u"desktopSettingsActionRow"_s);
    setAccessibleName(title);
    setAttribute(Qt::WA_Hover);
    if (onTap_)
        setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 12, 14, 12);
    row->setSpacing(12);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    title_ = new QLabel(title);
    title_->setFont(AppTheme::font(14, QFont::Medium));
    texts->addWidget(title_);
    subtitle_ = new QLabel(subtitle);
    subtitle_->setFont(AppTheme::font(12));
    subtitle_->setWordWrap(true);
    texts->addWidget(subtitle_);
    row->addLayout(texts, 1);
    if (trailing != nullptr)
        row->addWidget(trailing, 0, Qt::AlignVCenter);
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &DesktopSettingsActionRow::applyTheme);
}

void DesktopSettingsActionRow::setSubtitle(const QString& subtitle)
{
    subtitle_->setText(subtitle);
}

// Runs the same action as a click, and does nothing on a passive row.
void DesktopSettingsActionRow::activate()
{
    if (onTap_)
        onTap_();
}

void DesktopSettingsActionRow::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    setPaneTextColor(title_, colors.text);
    setPaneTextColor(subtitle_, colors.muted);
    update();
}

void DesktopSettingsActionRow::paintEvent(QPaintEvent*)
{
    if (!onTap_ || (!hovered_ && !pressed_))
        return;
    QPainter painter(this);
    // Pressed wins over hovered and doubles the tint, from 3.5 % to 7 % of the text colour.
    painter.fillRect(rect(),
                     desktopWithOpacity(paperThemeData(theme_.current()).text, pressed_ ? 0.07 : 0.035));
}

void DesktopSettingsActionRow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton && onTap_) {
        pressed_ = true;
        update();
    }
    // Accepted for every button, so that a press does not travel on to the widgets behind the row.
    event->accept();
}

// A tap needs a left press on the row and a left release inside it. Releasing any button clears
// pressed_, so letting go of the right button during a left press cancels the tap.
void DesktopSettingsActionRow::mouseReleaseEvent(QMouseEvent* event)
{
    const bool wasPressed = pressed_;
    pressed_ = false;
    update();
    // pressed_ is already cleared here, so the action does not start with the row still marked as
    // pressed. No member is used after activate().
    if (wasPressed && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
    event->accept();
}

void DesktopSettingsActionRow::enterEvent(QEnterEvent* event)
{
    hovered_ = true;
    update();
    QWidget::enterEvent(event);
}

void DesktopSettingsActionRow::leaveEvent(QEvent* event)
{
    hovered_ = false;
    // Drops a press as well, so a release that arrives later does not run the action.
    pressed_ = false;
    update();
    QWidget::leaveEvent(event);
}

QLabel* desktopSettingsTrailingText(const QString& text, PaperThemeController& theme)
{
    auto* label = new QLabel(text);
    label->setFont(AppTheme::font(12.5));
    // The lambda outlives this call, so it keeps the controller's address by value.
    PaperThemeController* paper = &theme;
    const auto recolor = [label, paper] {
        setPaneTextColor(label, paperThemeData(paper->current()).muted);
    };
    recolor();
    // With the label as context, the connection ends when the label is destroyed.
    QObject::connect(&theme, &Notifier::changed, label, recolor);
    return label;
}

QWidget* desktopSettingsChevron(PaperThemeController& theme)
{
    return new DesktopSettingsChevron(theme);
}
