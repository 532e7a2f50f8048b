/*
 * Turns sync runs into the texts, icon and widgets of the history screen. The card follows live
 * state: each change signal from the notifier or the theme runs one rebuild that sets texts and
 * colours again and swaps in new buttons. A tile takes its texts, colours and relative time once,
 * in its constructor, so a later "now" or another theme needs a new tile. Both put long text in a
 * label that keeps the full string apart from the cut one, and their accessors return the full
 * string.
 */
#include "app/features/sync/sync_history_tiles.h"

#include "account/src/ui/vask_buttons.h"
#include "app/core/database/tables/sync_sessions_table.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Gives an empty string when neither count is above 0, and both callers test for that to put in
// their own wording. 3 pulled and 0 pushed gives "拉取 3"; 3 and 2 gives "拉取 3 · 推送 2".
QString movedText(qint64 pulled, qint64 pushed)
{
    QStringList parts;
    if (pulled > 0)
        parts.append(u"拉取 "_s + QString::number(pulled));
    if (pushed > 0)
        parts.append(u"推送 "_s + QString::number(pushed));
    return parts.join(u" · "_s);
}

// The label has no parent yet; the layout it is added to hands it to the widget that owns the
// layout. The card passes an empty colour for its headline, as rebuild sets the real one.
QLabel* historyLabel(const QString& text, double pixels, const QColor& color,
                     QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    label->setFont(AppTheme::font(pixels, weight));
    AppTheme::setTextColor(label, color);
    return label;
}

} // namespace

// A label of at most `lines` lines that ends in an ellipsis when the text is longer.
class SyncElidedLabel : public QLabel {
public:
    SyncElidedLabel(QString text, int lines)
        : lines_(lines)
    {
        setWordWrap(lines > 1);
        // An ignored width hint keeps a long text from widening the row: the label takes the width
        // the layout leaves it, and elide cuts the text to that.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setFullText(std::move(text));
    }

    QString fullText() const { return full_; }
    // The tooltip carries the whole text, so what the ellipsis hides can still be read.
    void setFullText(QString text)
    {
        full_ = std::move(text);
        setToolTip(full_);
        setText(full_);
        elide();
    }

protected:
    // The cut depends on the width, and elide starts from full_ rather than from the shown text,
    // so a label that grows gets its lost characters back.
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // The card and the tile set the font after the constructor has already cut the text once.
    // Cutting again on show measures with the font that is really used.
    void showEvent(QShowEvent* event) override
    {
        QLabel::showEvent(event);
        elide();
    }

private:
    void elide()
    {
        const QFontMetrics metrics(font());
        // Before the first layout the contents may have no width; at least 1 keeps the measuring
        // below on a positive width.
        const int room = std::max(1, contentsRect().width());
        QString shown = full_;
        if (lines_ <= 1) {
            // The wrapped height is measured in a box far taller than needed, so the height limit
            // doesn't distort it. The text is cut when it needs more than lines_ lines. The cut
            // itself measures one long line: with a room of 200, two lines and an average
            // character of 6, it keeps 200 * 2 - 12 = 388 pixels. The two characters held back
            // make up for space lost where a line wraps early.
            shown = metrics.elidedText(full_, Qt::ElideRight, room);
        } else if (metrics.boundingRect(QRect(0, 0, room, 10000), Qt::TextWordWrap, full_).height() >
                   lines_ * metrics.lineSpacing()) {
            // Cut on the characters so two lines end in "…".
            shown = metrics.elidedText(full_, Qt::ElideRight, room * lines_ - metrics.averageCharWidth() * 2);
        }
        // Setting a text makes the layout work again and can bring another resize, which calls
        // elide once more. Skipping an equal text ends that round.
        if (shown != text())
            setText(shown);
        setMaximumHeight(lines_ * metrics.lineSpacing() + 2);
    }

    QString full_;
    int lines_;
};

// An 8 pixel circle with 3 pixels around it fills 14, the size also given to the spinner, so
// swapping one for the other doesn't move the texts beside them.
class SyncStatusDot : public QWidget {
public:
    SyncStatusDot() { setFixedSize(14, 14); }
    void setColor(const QColor& color)
    {
        color_ = color;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        painter.setPen(Qt::NoPen);
        painter.setBrush(color_);
        painter.drawEllipse(QRectF(3, 3, 8, 8));
    }

private:
    QColor color_;
};

// Each unit is a whole-number division of the one before, so values round down: 119 seconds give 1
// minute, 119 minutes give 1 hour, 47 hours give 1 day. From 30 days on the date stands instead.
QString syncRelativeTime(const QString& startedAt, const QDateTime& now)
{
    const QDateTime start = QDateTime::fromString(startedAt, Qt::ISODateWithMs);
    if (!start.isValid())
        return startedAt;
    const qint64 minutes = start.secsTo(now) / 60;
    // A start later than `now`, as after a clock change, gives zero or negative minutes and ends
    // here too.
    if (minutes < 1)
        return u"刚刚"_s;
    if (minutes < 60)
        return QString::number(minutes) + u" 分钟前"_s;
    const qint64 hours = minutes / 60;
    if (hours < 24)
        return QString::number(hours) + u" 小时前"_s;
    const qint64 days = hours / 24;
    if (days < 30)
        return QString::number(days) + u" 天前"_s;
    // The day is taken in local time, as the stored text may carry another offset: 20:00 UTC on 1
    // March reads as "3月2日" at UTC+8.
    const QDate day = start.toLocalTime().date();
    return u"%1月%2日"_s.arg(day.month()).arg(day.day());
}

// Looks at the counts and not at the result's error, so the card calls it for the ok phase alone
// and words a failure itself.
QString syncResultSummary(const SyncResult& result)
{
    const QString moved = movedText(result.pulled, result.pushed);
    return moved.isEmpty() ? u"云端与本地一致"_s : moved;
}

QString syncSessionStatus(const SyncSession& session)
{
    // An absent error and an empty one both count as empty here, so the error is dereferenced when
    // it holds text.
    if (!session.success)
        return session.error.value_or(QString()).isEmpty() ? u"同步失败"_s : *session.error;
    const QString moved = movedText(session.pulled, session.pushed);
    const QString summary = moved.isEmpty() ? u"无变化"_s : moved;
    // A run that went well may still say something (a text kept beside another).
    const QString notice = session.error.value_or(QString());
    // A successful run with 3 pulled and a notice reads "拉取 3；" followed by the notice; without
    // counts the notice follows "无变化；".
    return notice.isEmpty() ? summary : summary + u"；"_s + notice;
}

// A failed run stays muted even if it moved records before it stopped, so the accent colour marks
// success and change together.
bool syncSessionMovedRecords(const SyncSession& session)
{
    return session.success && session.pulled + session.pushed > 0;
}

// `size` is in logical pixels. Size 16 at a ratio of 2 allocates 32 by 32 device pixels, which
// keeps the icon sharp on a dense screen.
QPixmap syncSessionIcon(bool failed, const QColor& color, int size, qreal devicePixelRatio)
{
    QPixmap pixmap(QSize(size, size) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap has undefined content, so it must be cleared before the strokes are drawn on
    // it.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The shapes below are drawn on a grid of 24 units. At size 16 the scale is 2/3, so the 1.8
    // unit pen becomes 1.2 logical pixels wide.
    painter.scale(size / 24.0, size / 24.0);
    painter.setPen(QPen(color, 1.8, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.setBrush(Qt::NoBrush);
    if (!failed) {
        painter.drawEllipse(QPointF(12, 12), 8.5, 8.5);
        painter.drawPolyline(QPolygonF({{8.3, 12.2}, {10.9, 14.8}, {15.9, 9.6}}));
        return pixmap;
    }
    QPainterPath cloud;
    cloud.moveTo(7, 18.5);
    cloud.cubicTo(4, 18.5, 2.5, 16.5, 2.5, 14.3);
    cloud.cubicTo(2.5, 12, 4.3, 10.3, 6.5, 10.3);
    cloud.cubicTo(7.2, 7, 9.6, 5.5, 12.3, 5.5);
    cloud.cubicTo(15.6, 5.5, 17.8, 7.8, 18.2, 10.6);
    cloud.cubicTo(20.2, 10.9, 21.5, 12.6, 21.5, 14.6);
    cloud.cubicTo(21.5, 16.8, 19.8, 18.5, 17.5, 18.5);
    cloud.closeSubpath();
    painter.drawPath(cloud);
    painter.drawLine(QPointF(3.5, 3.5), QPointF(20.5, 20.5));
    return pixmap;
}

// The card keeps references to the notifier and the theme controller, so both must outlive it.
SyncStatusCard::SyncStatusCard(SyncStateNotifier& state, PaperThemeController& theme,
                               std::function<void()> onSync, std::function<void()> onConfigure,
                               QWidget* parent)
    : QWidget(parent)
    , state_(state)
    , theme_(theme)
    , onSync_(std::move(onSync))
    , onConfigure_(std::move(onConfigure))
{
    setObjectName(u"syncStatusCard"_s);
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::card);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(16, 16, 16, 16);
    column->setSpacing(14);

    auto* status = new QHBoxLayout;
    status->setSpacing(10);
    // The box is 20 high with 3 above and below, which leaves 14 by 14 for the dot or the spinner.
    // Rebuild shows one of them at a time, and a hidden widget takes no room in the layout.
    auto* indicator = new QWidget;
    indicator->setFixedSize(14, 20);
    auto* indicatorLayout = new QVBoxLayout(indicator);
    indicatorLayout->setContentsMargins(0, 3, 0, 3);
    dot_ = new SyncStatusDot;
    spinner_ = new ProgressSpinner(14, 2);
    indicatorLayout->addWidget(dot_);
    indicatorLayout->addWidget(spinner_);
    status->addWidget(indicator, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    headline_ = historyLabel({}, 14, {}, QFont::DemiBold);
    detail_ = new SyncElidedLabel({}, 2);
    detail_->setFont(AppTheme::font(12));
    texts->addWidget(headline_);
    texts->addWidget(detail_);
    status->addLayout(texts, 1);
    column->addLayout(status);

    auto* buttons = new QWidget;
    buttonRow_ = new QHBoxLayout(buttons);
    buttonRow_->setContentsMargins(0, 0, 0, 0);
    buttonRow_->setSpacing(12);
    column->addWidget(buttons);

    // The first fill is done by hand, since the signals report later changes. It must come after
    // the labels and buttonRow_ exist, as rebuild uses them unchecked.
    rebuild();
    connect(&state_, &Notifier::changed, this, &SyncStatusCard::rebuild);
    connect(&theme_, &Notifier::changed, this, &SyncStatusCard::rebuild);
}

QString SyncStatusCard::headline() const
{
    return headline_->text();
}

QString SyncStatusCard::detail() const
{
    // isHidden tells whether rebuild hid the line itself; isVisible would also be false while the
    // card's window isn't shown yet.
    return detail_->isHidden() ? QString() : detail_->fullText();
}

void SyncStatusCard::rebuild()
{
    const PaperThemeData& paper = paperThemeData(theme_.current());
    const SyncUiState& state = state_.state();
    const bool syncing = state.phase == SyncPhase::syncing;
    const bool failed = state.phase == SyncPhase::failed;

    dot_->setColor(failed ? paper.muted : paper.accent);
    dot_->setVisible(!syncing);
    spinner_->setColor(paper.accent);
    spinner_->setVisible(syncing);

    headline_->setText(syncing ? u"同步中…"_s : failed ? u"上次同步失败"_s : u"已同步"_s);
    AppTheme::setTextColor(headline_, paper.text);
    // Stays empty during a run, or in the ok phase without a result, and the line is then hidden
    // instead of leaving a gap.
    QString second;
    if (failed) {
        // A missing result, a missing error and an empty error all end in the same fallback text.
        const std::optional<QString> error = state.result ? state.result->error : std::nullopt;
        second = error && !error->isEmpty() ? *error : u"同步失败"_s;
    } else if (state.phase == SyncPhase::ok && state.result) {
        second = syncResultSummary(*state.result);
    }
    detail_->setFullText(second);
    AppTheme::setTextColor(detail_, paper.muted);
    detail_->setVisible(!second.isEmpty());

    // The buttons carry their colours, so new ones replace them; the old go later, as the click
    // that changed the state may still be running through one of them.
    for (VaskButton* old : {syncButton_, configButton_}) {
        // Both pointers are null on the first call, from the constructor. Hiding the old button at
        // once frees its place in the row before the event loop deletes it.
        if (old) {
            old->hide();
            old->deleteLater();
        }
    }
    const QColor onAccent = isDarkPaperTheme(theme_.current()) ? paper.page : QColor(Qt::white);
    // The members are overwritten here, so a pointer got from syncButton() or configButton() holds
    // until the next state or theme change; ask again after one.
    syncButton_ = new VaskButton(syncing ? u"同步中…"_s : u"立即同步"_s, VaskButton::Kind::Filled, onAccent,
                                 paper.accent, paper.muted);
    syncButton_->setObjectName(u"syncNowButton"_s);
    syncButton_->setEnabled(!syncing);
    configButton_ =
        new VaskButton(u"修改配置"_s, VaskButton::Kind::Outlined, paper.text, Qt::transparent, paper.muted);
    configButton_->setObjectName(u"syncConfigButton"_s);
    for (VaskButton* button : {syncButton_, configButton_}) {
        // Lifting the width limits and giving both the same stretch splits the row evenly,
        // whatever the length of their texts.
        button->setMinimumWidth(0);
        button->setMaximumWidth(QWIDGETSIZE_MAX);
        button->setFixedHeight(44);
        button->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
        buttonRow_->addWidget(button, 1);
    }
    // The callbacks are called unchecked, and an empty std::function would throw, so the creator
    // must pass both.
    connect(syncButton_, &QAbstractButton::clicked, this, [this] { onSync_(); });
    connect(configButton_, &QAbstractButton::clicked, this, [this] { onConfigure_(); });
}

// The session, the time and the paper are read here and not kept, so they need to live no longer
// than this call. statusColor_ is set first because the icon and the status line share it.
SyncSessionTile::SyncSessionTile(const SyncSession& session, const QDateTime& now,
                                 const PaperThemeData& paper, QWidget* parent)
    : QWidget(parent)
    , statusColor_(syncSessionMovedRecords(session) ? paper.accent : paper.muted)
{
    setObjectName(u"syncSessionTile"_s);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(14, 12, 14, 12);
    row->setSpacing(10);

    auto* icon = new QLabel;
    icon->setObjectName(session.success ? u"syncSessionOkIcon"_s : u"syncSessionFailedIcon"_s);
    icon->setPixmap(syncSessionIcon(!session.success, statusColor_, 16, devicePixelRatioF()));
    // The label is 2 pixels taller than the picture, which it centres vertically, so the icon sits
    // 1 pixel lower, beside the first text line.
    icon->setFixedSize(16, 18);
    row->addWidget(icon, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    auto* first = new QHBoxLayout;
    first->setSpacing(6);
    time_ = historyLabel(syncRelativeTime(session.startedAt, now), 12, paper.text, QFont::DemiBold);
    first->addWidget(time_);
    trigger_ = historyLabel(session.trigger, 10, paper.muted);
    trigger_->setObjectName(u"syncTriggerChip"_s);
    // The selector by object name keeps the chip's style to this label. HexArgb writes the alpha
    // too, so a translucent panel colour stays translucent.
    trigger_->setStyleSheet(
        u"QLabel#syncTriggerChip { background-color: %1; color: %2; border-radius: 6px; "
        "padding: 1px 6px; }"_s.arg(paper.panel.name(QColor::HexArgb), paper.muted.name(QColor::HexArgb)));
    first->addWidget(trigger_);
    // Without a storage label, backend_ stays null, which firstLine tests, and the stretch takes
    // its place so that time and chip stay at the left.
    if (!session.backend.isEmpty()) {
        backend_ = new SyncElidedLabel(session.backend, 1);
        backend_->setFont(AppTheme::font(10));
        AppTheme::setTextColor(backend_, paper.muted);
        first->addWidget(backend_, 1);
    } else {
        first->addStretch(1);
    }
    texts->addLayout(first);
    status_ = new SyncElidedLabel(syncSessionStatus(session), 2);
    status_->setFont(AppTheme::font(12));
    AppTheme::setTextColor(status_, statusColor_);
    texts->addWidget(status_);
    row->addLayout(texts, 1);

    duration_ = historyLabel(QString::number(session.durationMs) + u"ms"_s, 11, paper.muted);
    row->addWidget(duration_, 0, Qt::AlignTop);
}

QString SyncSessionTile::timeText() const
{
    return time_->text();
}

QString SyncSessionTile::statusText() const
{
    // The whole status, even where the tile shows it cut to two lines.
    return status_->fullText();
}

QStringList SyncSessionTile::firstLine() const
{
    QStringList texts{time_->text(), trigger_->text()};
    if (backend_)
        texts.append(backend_->fullText());
    return texts;
}

QString SyncSessionTile::durationText() const
{
    return duration_->text();
}
