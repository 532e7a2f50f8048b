/*
 * Lets the user pick one of two card layouts in a sheet and keeps the choice as text in the
 * preferences. showCollectionViewStyleSheet builds one CollectionViewStyleOption per style, and a
 * click on one closes the sheet with that style as the result of the awaited task. The sheet
 * itself stores nothing: saving goes through CollectionViewStyleStore, which turns the enum into a
 * name and back. The option widget paints itself entirely, taking its wording and icon from
 * viewStyleText.
 */
#include "app/features/shell/phone/collections/collection_view_style.h"

#include "account/src/ui/show_vask_sheet.h"
#include "account/src/utils/preferences.h"
#include "app/ui/line_icons.h"

#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

constexpr int kStyleOptionHeight = 68;
constexpr int kStyleTileSide = 40;

struct CollectionViewStyleText {
    QString title;
    QString subtitle;
    LineIcon icon;
};

// Any style other than grid gets the digest wording, so a new enumerator needs its own branch here
// and in collectionViewStyleName.
CollectionViewStyleText viewStyleText(CollectionViewStyle style)
{
    if (style == CollectionViewStyle::grid)
        return {u"双列画廊"_s, u"双列大封面海报，适合主题总览"_s, LineIcon::Grid};
    return {u"内容速览"_s, u"单列透出最新文章与阅读进度"_s, LineIcon::CardList};
}

QColor withAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

} // namespace

QString collectionViewStyleName(CollectionViewStyle style)
{
    return style == CollectionViewStyle::grid ? u"grid"_s : u"digest"_s;
}

// Compares against collectionViewStyleName instead of repeating the texts, so reading and writing
// cannot disagree. The match is exact and case-sensitive: "grid" gives grid, "Grid" gives none. A
// new style must be added to this list to be readable.
std::optional<CollectionViewStyle> collectionViewStyleNamed(const QString& name)
{
    for (CollectionViewStyle style : {CollectionViewStyle::digest, CollectionViewStyle::grid})
        if (collectionViewStyleName(style) == name)
            return style;
    return std::nullopt;
}

std::optional<CollectionViewStyle> CollectionViewStyleStore::read() const
{
    const std::optional<QString> stored = preferences_.getString(kKey);
    return stored ? collectionViewStyleNamed(*stored) : std::nullopt;
}

void CollectionViewStyleStore::write(CollectionViewStyle style)
{
    preferences_.setString(kKey, collectionViewStyleName(style));
}

CollectionViewStyleOption::CollectionViewStyleOption(CollectionViewStyle style, bool current,
                                                     const AppThemeRoles& roles, QWidget* parent)
    : HoverButton(parent)
    , style_(style)
    , current_(current)
    , roles_(roles)
{
    // The title goes into the button's own text although paintEvent draws it by hand, so text()
    // still answers with it.
    const CollectionViewStyleText text = viewStyleText(style);
    setText(text.title);
    subtitle_ = text.subtitle;
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the widget when the pointer enters or leaves, which the hover tint in
    // paintEvent relies on.
    setAttribute(Qt::WA_Hover);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
}

QSize CollectionViewStyleOption::sizeHint() const
{
    return {300, kStyleOptionHeight};
}

void CollectionViewStyleOption::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Two pixels are left free above and below, so at the hinted height of 68 the background is 64
    // tall.
    const QRectF area = QRectF(rect()).adjusted(0, 2, 0, -2);
    // The current option keeps its accent tint and shows no hover or press feedback.
    if (current_) {
        QPainterPath tint;
        tint.addRoundedRect(area, 12, 12);
        painter.fillPath(tint, withAlpha(roles_.accent, 0.08));
    } else if (isHovered() || isDown()) {
        painter.fillRect(area, withAlpha(roles_.text, 0.04));
    }

    const QRectF tile(12, (height() - kStyleTileSide) / 2.0, kStyleTileSide, kStyleTileSide);
    painter.setPen(Qt::NoPen);
    painter.setBrush(current_ ? withAlpha(roles_.accent, 0.15) : roles_.panel);
    painter.drawRoundedRect(tile, 10, 10);
    const CollectionViewStyleText text = viewStyleText(style_);
    paintLineIcon(painter, text.icon, tile.adjusted(9, 9, -9, -9), current_ ? roles_.accent : roles_.muted);

    // The tile ends at 12 + 40 = 52, so the text starts at 66. At a width of 300 it ends at 288,
    // or at 258 when the check needs its 22 plus a gap of 8; longer text is elided.
    const double textLeft = tile.right() + 14;
    const double checkSide = 22;
    const double textRight = width() - 12 - (current_ ? checkSide + 8 : 0);
    QFont title = AppTheme::font(15, current_ ? QFont::Bold : QFont::Medium);
    QFont subtitle = AppTheme::font(12);
    const QFontMetricsF titleMetrics(title);
    const QFontMetricsF subtitleMetrics(subtitle);
    // Title, gap of 3 and subtitle are centred as one block, so the fonts can change without
    // moving the text off centre.
    const double block = titleMetrics.height() + 3 + subtitleMetrics.height();
    double y = (height() - block) / 2;
    painter.setFont(title);
    painter.setPen(current_ ? roles_.accent : roles_.text);
    painter.drawText(QRectF(textLeft, y, textRight - textLeft, titleMetrics.height()), Qt::AlignLeft,
                     titleMetrics.elidedText(text.title, Qt::ElideRight, textRight - textLeft));
    y += titleMetrics.height() + 3;
    painter.setFont(subtitle);
    painter.setPen(roles_.muted);
    painter.drawText(QRectF(textLeft, y, textRight - textLeft, subtitleMetrics.height()), Qt::AlignLeft,
                     subtitleMetrics.elidedText(subtitle_, Qt::ElideRight, textRight - textLeft));
    if (current_)
        paintLineIcon(painter, LineIcon::Check,
                      QRectF(width() - 12 - checkSide, (height() - checkSide) / 2, checkSide, checkSide),
                      roles_.accent);
}

QCoro::Task<std::optional<CollectionViewStyle>>
showCollectionViewStyleSheet(QWidget* context, CollectionViewStyle current, AppTheme theme)
{
    const AppThemeRoles roles = theme.roles();
    // Captures by value, because the builder is moved into the sheet and must not depend on this
    // function's locals.
    VaskBodyBuilder body = [current, roles](VaskSheetScope& scope) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(4);
        for (CollectionViewStyle style : {CollectionViewStyle::digest, CollectionViewStyle::grid}) {
            auto* option = new CollectionViewStyleOption(style, style == current, roles, column);
            // The scope is held by reference and so must outlive the clicks. With column as the
            // context object, the connection ends when column is destroyed. Clicking the current
            // style also closes with a value, so callers can get back the style they passed in.
            QObject::connect(option, &QAbstractButton::clicked, column,
                             [&scope, style] { scope.close(style); });
            layout->addWidget(option);
        }
        return column;
    };
    QCoro::Task<std::optional<CollectionViewStyle>> choosing = showVaskSheet<CollectionViewStyle>(
        context, std::move(body), {.title = u"合集视图"_s, .showClose = true});
    const std::optional<CollectionViewStyle> chosen = co_await std::move(choosing);
    co_return chosen;
}
