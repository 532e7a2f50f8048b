/*
 * Offers a newer app version in two forms, a sheet with choices and a small bar that leads on. For
 * the sheet, showUpdatePromptSheet hands a body builder to showVaskSheet; the body's buttons close
 * the scope with an UpdateSheetAction, which comes back as the coroutine's result. The bar has no
 * result: it calls the two callbacks it was given. Both take their version label from versionText,
 * and the forced flag decides which controls the sheet's body gets.
 */
#include "account/src/ui/update_prompt.h"

#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_bullet_list.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_pill.h"
#include "account/src/ui/vask_style.h"
#include "account/src/ui/vask_text.h"

#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QRegularExpression>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr double kUpdateSheetHeightRatio = 0.72;
constexpr int kUpdateButtonHeight = 50;
constexpr int kUpdateBarHeight = 64;
constexpr qreal kUpdateBarRadius = 16;
// Taken from the base class because the bar's margins and size hint must match the inset that
// paintCard leaves around the card.
constexpr int kUpdateBarShadow = VaskBottomBar::kShadow;

// The changelog's lines as bulleted rows, scrolling when they are many.
QWidget* changelogRows(const QStringList& lines, const VaskStyle& style, QColor bullet, QWidget* parent)
{
    auto* list =
        new VaskBulletList(vaskPixelFont(style.body(), 14), style.onSurface, std::move(bullet), parent);
    list->setObjectName(u"updateSheetChangelog"_s);
    // With no usable changelog line a general sentence stands in, without a bullet, so the middle
    // of the sheet is not blank.
    if (lines.isEmpty())
        list->addParagraph(u"新版本已发布，建议更新后体验。"_s);
    for (const QString& line : lines)
        list->addLine(line);
    return list;
}

} // namespace

QString UpdatePromptSheet::versionText(const AppVersionConfig& version)
{
    // A name "2.3.0" gives "v2.3.0"; an empty name with code 57 gives "v57".
    return u"v"_s + (version.name.isEmpty() ? QString::number(version.code) : version.name);
}

QStringList UpdatePromptSheet::normalizeChangelogLines(const QString& text)
{
    // Matches one marker at the start of a line: a dash, star or dot, or digits with closing
    // punctuation. "1. Faster start" becomes "Faster start", and "- 2. Fixes" keeps its "2."
    // because the anchor lets just the first marker go. Static, so the pattern is built once.
    static const QRegularExpression leadingMarker(u"^\\s*(?:[-*•·]|\\d+[.、)）])\\s*"_s);
    QStringList lines;
    for (const QString& raw : text.split(QRegularExpression(u"\\r\\n|\\r|\\n"_s))) {
        QString line = raw.trimmed();
        line.remove(leadingMarker);
        // Tested after the marker is gone, so a line holding nothing but "-" is dropped too.
        if (!line.isEmpty())
            lines.append(line);
    }
    return lines;
}

// Builds the column from top to bottom: header, divider, changelog, update button, then either the
// forced note or the two text links. The button handlers keep `sheet` by reference, so the scope
// must outlive this widget's clicks.
UpdatePromptSheet::UpdatePromptSheet(VaskSheetScope& sheet, AppVersionConfig version,
                                     const TovaniAccountTheme& theme, bool forced, bool dark, QWidget* parent)
    : QWidget(parent)
{
    setObjectName(u"updatePromptSheet"_s);
    const VaskStyle style = VaskStyle::from(theme, dark);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(4, 0, 4, 0);
    column->setSpacing(14);

    auto* header = new QHBoxLayout;
    auto* titles = new QVBoxLayout;
    titles->setSpacing(4);
    auto* kind = new VaskText(forced ? u"重要更新"_s : u"发现更新"_s,
                              vaskPixelFont(style.body(), 12, QFont::DemiBold, 2),
                              forced ? theme.accent : theme.textTertiary(dark), 1, this);
    kind->setObjectName(u"updateSheetKind"_s);
    titles->addWidget(kind);
    auto* versionRow = new QHBoxLayout;
    versionRow->setSpacing(10);
    auto* title = new VaskText(versionText(version), vaskPixelFont(style.body(), 28, QFont::Black),
                               style.onSurface, 1, this);
    title->setObjectName(u"updateSheetVersion"_s);
    versionRow->addWidget(title);
    // The badge and the close button are for optional updates; a forced sheet shows neither.
    if (!forced) {
        auto* chip = new VaskPill(u"NEW"_s, Qt::white, theme.accent,
                                  vaskPixelFont(style.body(), 11, QFont::Bold), QSize(7, 2), this);
        chip->setObjectName(u"updateSheetNew"_s);
        versionRow->addWidget(chip, 0, Qt::AlignVCenter);
    }
    versionRow->addStretch();
    titles->addLayout(versionRow);
    header->addLayout(titles, 1);
    if (!forced) {
        auto* close = new VaskCloseButton(style.onSurfaceVariant, this);
        close->setObjectName(u"updateSheetClose"_s);
        close->setAccessibleName(u"关闭"_s);
        // The header's close button counts as "later", the same answer as the link below, so the
        // caller gets a definite action rather than an empty result.
        connect(close, &QAbstractButton::clicked, this, [&sheet] { sheet.close(UpdateSheetAction::later); });
        header->addWidget(close, 0, Qt::AlignTop);
    }
    column->addLayout(header);
    column->addWidget(vaskDivider(theme.softBorder(dark), this));
    // The stretch of 1 gives the changelog the height the other rows leave over. A long one
    // scrolls inside its own area while the update button below stays in view.
    column->addWidget(
        changelogRows(normalizeChangelogLines(version.changelog), style, theme.textTertiary(dark), this), 1);

    auto* update = new VaskButton(u"立即更新"_s, VaskButton::Kind::Filled, style.onPrimary, style.primary,
                                  style.onSurface, this);
    update->setObjectName(u"updateSheetUpdate"_s);
    update->setFont(style.label());
    update->setFixedHeight(kUpdateButtonHeight);
    connect(update, &QAbstractButton::clicked, this, [&sheet] { sheet.close(UpdateSheetAction::update); });
    column->addWidget(update);

    if (forced) {
        auto* note = new VaskText(u"此版本为重要更新，需更新后才能继续使用"_s,
                                  vaskPixelFont(style.body(), 12), theme.textTertiary(dark), 0, this);
        note->setObjectName(u"updateSheetForcedNote"_s);
        auto* centred = new QHBoxLayout;
        centred->addStretch();
        centred->addWidget(note);
        centred->addStretch();
        column->addLayout(centred);
        // Leaving here keeps "later" and "ignore" off a forced sheet, so its one remaining control
        // is the update button.
        return;
    }
    auto* links = new QHBoxLayout;
    links->setSpacing(24);
    links->addStretch();
    // The helper may capture everything by reference because it runs only inside this constructor.
    // The click handler inside it outlives the constructor and therefore copies `action`.
    const auto addLink = [&](const QString& label, const QString& name, UpdateSheetAction action) {
        auto* link = new VaskButton(label, VaskButton::Kind::Text, theme.textSecondary(dark), Qt::transparent,
                                    style.onSurface, this);
        link->setObjectName(name);
        link->setFont(vaskPixelFont(style.body(), 14));
        connect(link, &QAbstractButton::clicked, this, [&sheet, action] { sheet.close(action); });
        links->addWidget(link);
    };
    addLink(u"稍后再说"_s, u"updateSheetLater"_s, UpdateSheetAction::later);
    addLink(u"忽略此版本"_s, u"updateSheetIgnore"_s, UpdateSheetAction::ignore);
    links->addStretch();
    column->addLayout(links);
}

QCoro::Task<std::optional<UpdateSheetAction>>
showUpdatePromptSheet(QWidget* context, AppVersionConfig version, TovaniAccountTheme theme, bool forced)
{
    // Read from the context before the sheet opens; the body gets this fixed value and does not
    // look up the style of its own parent.
    const bool dark = VaskStyle::of(context).dark;
    // The builder holds its own copies of version and theme, so it does not depend on this
    // function's parameters when the sheet calls it.
    VaskBodyBuilder body = [version, theme, forced, dark](VaskSheetScope& sheet) -> QWidget* {
        return new UpdatePromptSheet(sheet, version, theme, forced, dark);
    };
    VaskSheetOptions options;
    // The body draws its own close button when the update is optional, so the sheet's is turned
    // off.
    options.showClose = false;
    // With the sheet's close button hidden, both modes leave closing to the body's controls; they
    // differ in which controls the body offers.
    options.closable = forced ? VaskClosable::Forced : VaskClosable::Gated;
    // The changelog list is a scroll area already. A second scroller around the whole body would
    // carry the update button out of sight along with the text.
    options.contentScrolls = false;
    options.maxHeightRatio = kUpdateSheetHeightRatio;
    QCoro::Task<std::optional<UpdateSheetAction>> showing =
        showVaskSheet<UpdateSheetAction>(context, std::move(body), std::move(options));
    co_return co_await std::move(showing);
}

// Lays out the texts and the two buttons; the icon at the left is no widget but is drawn in
// paintEvent. The theme is stored for that drawing. Either callback may be empty, and its clicks
// then do nothing.
UpdateBar::UpdateBar(AppVersionConfig version, const TovaniAccountTheme& theme, bool dark,
                     std::function<void()> onExpand, std::function<void()> onDismiss, QWidget* parent)
    : VaskBottomBar(dark, kUpdateBarRadius, parent)
    , theme_(theme)
    , onExpand_(std::move(onExpand))
    , onDismiss_(std::move(onDismiss))
{
    setObjectName(u"updateBar"_s);
    setCursor(Qt::PointingHandCursor);
    setAccessibleName(u"发现新版本 "_s + UpdatePromptSheet::versionText(version));
    const VaskStyle style = VaskStyle::from(theme, dark);
    // These inks pair with the fixed white and near-black that paintCard uses for the card, not
    // with a surface colour from the theme.
    const QColor ink = dark ? QColor(0xF3, 0xF4, 0xF6) : QColor(0x1F, 0x29, 0x37);
    auto* row = new QHBoxLayout(this);
    // The left margin leaves room for the painted icon. With a shadow of 8 the card starts at 8
    // and the icon square spans 20 to 56, so the texts begin at 64. Moving the square in
    // paintEvent means changing the 56 here as well.
    row->setContentsMargins(kUpdateBarShadow + 56, kUpdateBarShadow, kUpdateBarShadow + 8, kUpdateBarShadow);
    row->setSpacing(10);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(2);
    texts->addStretch();
    auto* title = new VaskText(u"发现新版本 "_s + UpdatePromptSheet::versionText(version),
                               vaskPixelFont(style.body(), 14, QFont::Bold), ink, 1, this);
    title->setObjectName(u"updateBarTitle"_s);
    texts->addWidget(title);
    texts->addWidget(new VaskText(u"点击查看更新内容"_s, vaskPixelFont(style.body(), 12),
                                  theme.textSecondary(dark), 1, this));
    texts->addStretch();
    row->addLayout(texts, 1);
    auto* open = new VaskButton(u"立即查看"_s, VaskButton::Kind::Filled, Qt::white, theme.primary, ink, this);
    open->setObjectName(u"updateBarOpen"_s);
    open->setFont(vaskPixelFont(style.body(), 13, QFont::DemiBold));
    open->setFixedHeight(34);
    // The button accepts its own left clicks, so they do not also reach the bar's
    // mouseReleaseEvent and expand twice.
    connect(open, &QAbstractButton::clicked, this, [this] {
        if (onExpand_)
            onExpand_();
    });
    row->addWidget(open, 0, Qt::AlignVCenter);
    auto* close = new VaskCloseButton(theme.textTertiary(dark), this);
    close->setObjectName(u"updateBarClose"_s);
    close->setAccessibleName(u"关闭"_s);
    close->setFixedSize(32, 32);
    connect(close, &QAbstractButton::clicked, this, [this] {
        if (onDismiss_)
            onDismiss_();
    });
    row->addWidget(close, 0, Qt::AlignVCenter);
}

QSize UpdateBar::sizeHint() const
{
    // The height covers the card and the shadow above and below it: 64 + 2 * 8 = 80.
    return {420, kUpdateBarHeight + 2 * kUpdateBarShadow};
}

void UpdateBar::mouseReleaseEvent(QMouseEvent* event)
{
    // A press that is dragged off the bar before release does not expand it.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onExpand_)
        onExpand_();
}

void UpdateBar::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // Has to come first: it fills the card the icon is drawn on, and it turns on the antialiasing
    // that the strokes below rely on.
    const QRectF card = paintCard(painter);

    // The update icon: an arrow rising out of a tray, in a tinted square.
    const QRectF tile(card.left() + 12, card.center().y() - 18, 36, 36);
    QPainterPath square;
    square.addRoundedRect(tile, 10, 10);
    // A copy, because the strokes below need the primary colour at full strength.
    QColor tint = theme_.primary;
    tint.setAlphaF(0.12);
    painter.fillPath(square, tint);
    QPen pen(theme_.primary, 2, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    painter.setPen(pen);
    // The strokes are offsets from the square's centre, with y growing downwards: the shaft runs
    // from 5 below to 7 above, where the arrowhead's sides meet.
    const QPointF c = tile.center();
    painter.drawLine(c + QPointF(0, 5), c + QPointF(0, -7));
    painter.drawPolyline(QPolygonF{c + QPointF(-5, -2), c + QPointF(0, -7), c + QPointF(5, -2)});
    painter.drawPolyline(
        QPolygonF{c + QPointF(-8, 3), c + QPointF(-8, 8), c + QPointF(8, 8), c + QPointF(8, 3)});
}
