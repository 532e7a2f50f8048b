/*
 * Builds the account header, the statistics card and the sync tile from labels, layouts and small
 * text helpers. The header and the tile read their notifier again on each change and rewrite their
 * labels, while the statistics card shows what setStats() hands it. Theme changes take a separate
 * path that recolours labels and redraws icons, except in the sync tile, where one method handles
 * both. Each constructor creates its child widgets first, then fills and colours them once, and
 * then connects, because the update methods use the child pointers without checking them. The two
 * cards share their background and tap handling through MineCard.
 */
#include "app/features/mine/mine_cards.h"

#include "account/src/providers/session_notifier.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/settings/settings_tile.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Changes one role in a copy of the label's palette and leaves the rest as it was. Labels coloured
// through a style sheet are not handled here, since the sheet takes precedence over the palette.
void minePaintLabel(QLabel* label, const QColor& color)
{
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, color);
    label->setPalette(palette);
}

QLabel* mineLabel(const QString& text, double size, QFont::Weight weight, QWidget* parent)
{
    auto* label = new QLabel(text, parent);
    label->setFont(AppTheme::font(size, weight));
    return label;
}

// One line that ends in "…" when it does not fit.
class MineElidedLabel final : public QLabel {
public:
    using QLabel::QLabel;
    // Keeps the whole text apart from the displayed one, so that a label shortened in a narrow
    // window can grow back when the window widens.
    void setFullText(const QString& text)
    {
        full_ = text;
        setToolTip({});
        elide();
    }
    QString fullText() const { return full_; }

protected:
    void resizeEvent(QResizeEvent* event) override
    {
        QLabel::resizeEvent(event);
        elide();
    }
    // A minimum width of 0 lets the layout squeeze the label below its text. With QLabel's own
    // minimum, the current text would hold the row open and elision would not start.
    QSize minimumSizeHint() const override { return {0, QLabel::minimumSizeHint().height()}; }

private:
    // Works from full_, not from text(), which may already be cut. It measures with the label's
    // font, so the font should be set before the text.
    void elide() { setText(fontMetrics().elidedText(full_, Qt::ElideRight, std::max(0, width()))); }
    QString full_;
};

QLabel* mineChevron(QWidget* parent)
{
    // Empty until the owner's theme update sets the pixmap, as the icon's colour depends on the
    // theme. The fixed size reserves its place.
    auto* chevron = new QLabel(parent);
    chevron->setFixedSize(16, 16);
    return chevron;
}

// The fallback avatar: the accent square with the white "L".
QLabel* accountFallbackSquare(const QColor& accent)
{
    // Created without a parent; whoever places it in a layout or under another widget takes
    // ownership.
    auto* square = new QLabel(u"L"_s);
    square->setFixedSize(44, 44);
    square->setAlignment(Qt::AlignCenter);
    square->setFont(AppTheme::font(22, QFont::DemiBold));
    square->setStyleSheet(u"background:%1;color:white;border-radius:12px;"_s.arg(accent.name()));
    return square;
}

} // namespace

// The theme is kept by reference and must outlive the card. An empty onTap is allowed and makes
// the card inert.
MineCard::MineCard(PaperThemeController& theme, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , onTap_(std::move(onTap))
{
    setCursor(Qt::PointingHandCursor);
    connect(&theme_, &Notifier::changed, this, qOverload<>(&QWidget::update));
}

// The single route to the callback, shared by mouse clicks and by callers that trigger the card
// from code.
void MineCard::activate()
{
    if (onTap_)
        onTap_();
}

void MineCard::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(colors.border, 1));
    painter.setBrush(colors.surface);
    // The half-pixel inset centres the one-pixel border on whole pixels and keeps it inside the
    // widget: a width of 300 is outlined from 0.5 to 299.5.
    painter.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 16, 16);
}

void MineCard::mouseReleaseEvent(QMouseEvent* event)
{
    // The widget that got the press also gets the release, even outside its bounds, so checking
    // the position lets the user cancel a tap by dragging off the card.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
        activate();
}

AccountHeaderCard::AccountHeaderCard(PaperThemeController& theme, SessionNotifier* sessions,
                                     const std::function<QWidget*(QWidget* fallback)>& avatar,
                                     std::function<void()> onTap, QWidget* parent)
    : MineCard(theme, std::move(onTap), parent)
    , sessions_(sessions)
{
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 16, 14, 16);
    row->setSpacing(14);
    QLabel* square = accountFallbackSquare(paperThemeData(theme.current()).accent);
    QWidget* picture = avatar ? avatar(square) : nullptr;
    // If the callback is empty or returns null, the square itself goes into the row. Otherwise
    // only the returned picture does, and the callback is responsible for the square it was given.
    row->addWidget(picture ? picture : square);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(4);
    auto* title = new MineElidedLabel(this);
    title->setFont(AppTheme::font(17, QFont::Bold));
    auto* subtitle = new MineElidedLabel(this);
    subtitle->setFont(AppTheme::font(12.5));
    // The members are plain QLabel pointers because the eliding class is local to this file. They
    // must keep pointing to MineElidedLabel objects, since the static casts in the methods below
    // do not check.
    title_ = title;
    subtitle_ = subtitle;
    lines->addWidget(title_);
    lines->addWidget(subtitle_);
    // The stretch gives the text column all spare width. A label's preferred width follows its
    // shortened text, so without the stretch it might not widen again.
    row->addLayout(lines, 1);
    chevron_ = mineChevron(this);
    row->addWidget(chevron_);
    // Both run once by hand, because the signals connected below only report later changes.
    showSession();
    applyTheme();
    if (sessions_)
        connect(sessions_, &Notifier::changed, this, &AccountHeaderCard::showSession);
    connect(&theme_, &Notifier::changed, this, &AccountHeaderCard::applyTheme);
}

QString AccountHeaderCard::title() const
{
    // Returns the whole text, not the elided form on screen.
    return static_cast<MineElidedLabel*>(title_)->fullText();
}

QString AccountHeaderCard::subtitle() const
{
    return static_cast<MineElidedLabel*>(subtitle_)->fullText();
}

void AccountHeaderCard::showSession()
{
    // Without a notifier the card takes the same path as for a missing session and shows the
    // signed-out texts.
    const MineAccountTexts texts = mineAccountTexts(sessions_ ? sessions_->session() : std::nullopt);
    static_cast<MineElidedLabel*>(title_)->setFullText(texts.title);
    static_cast<MineElidedLabel*>(subtitle_)->setFullText(texts.subtitle);
}

void AccountHeaderCard::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    minePaintLabel(title_, colors.text);
    minePaintLabel(subtitle_, settingsSecondaryColor(isDarkPaperTheme(theme_.current())));
    chevron_->setPixmap(lineIconPixmap(LineIcon::ChevronRight, colors.muted, 16));
}

MineStatsCard::MineStatsCard(PaperThemeController& theme, std::function<void()> onTap, QWidget* parent)
    : MineCard(theme, std::move(onTap), parent)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(18, 16, 18, 18);
    column->setSpacing(16);
    auto* header = new QHBoxLayout;
    header->setSpacing(8);
    label_ = mineLabel(u"阅读成长看板"_s, 14, QFont::Bold, this);
    streak_ = mineLabel({}, 11.5, QFont::Medium, this);
    streak_->setContentsMargins(8, 2, 8, 2);
    details_ = mineLabel(u"详情 ›"_s, 12, QFont::Normal, this);
    header->addWidget(label_);
    header->addWidget(streak_);
    header->addStretch(1);
    header->addWidget(details_);
    column->addLayout(header);
    auto* figures = new QHBoxLayout;
    figures->setSpacing(0);
    // The order of the captions fixes the meaning of the indexes 0 to 2 in numbers_ and units_,
    // which setStats() relies on.
    const QString captions[] = {u"阅读时长"_s, u"已读完文章"_s, u"产出思考"_s};
    for (int i = 0; i < 3; ++i) {
        // Rules stand between the figures only, so three figures get two of them.
        if (i > 0) {
            auto* rule = new QWidget(this);
            rule->setFixedSize(1, 32);
            // A plain QWidget does not paint its palette's background without this, and the rule
            // would be invisible.
            rule->setAutoFillBackground(true);
            rules_.append(rule);
            figures->addWidget(rule, 0, Qt::AlignVCenter);
        }
        auto* cell = new QVBoxLayout;
        cell->setSpacing(4);
        auto* numberRow = new QHBoxLayout;
        numberRow->setSpacing(4);
        // Together with the stretch after the unit, this centres the number and its unit as one
        // group above the caption.
        numberRow->addStretch(1);
        QLabel* number = mineLabel({}, 22, QFont::Bold, this);
        QLabel* unit = mineLabel({}, 11.5, QFont::Normal, this);
        // The baseline alignment puts the large number and the small unit on one text line despite
        // their different sizes.
        numberRow->addWidget(number, 0, Qt::AlignBaseline);
        numberRow->addWidget(unit, 0, Qt::AlignBaseline);
        numberRow->addStretch(1);
        QLabel* caption = mineLabel(captions[i], 11.5, QFont::Normal, this);
        caption->setAlignment(Qt::AlignHCenter);
        cell->addLayout(numberRow);
        cell->addWidget(caption);
        figures->addLayout(cell, 1);
        numbers_.append(number);
        units_.append(unit);
        captions_.append(caption);
    }
    column->addLayout(figures);
    // Needs the labels built in the loop above; it gives the card its zero figures until real
    // statistics arrive.
    setStats(std::nullopt);
    applyTheme();
    connect(&theme_, &Notifier::changed, this, &MineStatsCard::applyTheme);
}

void MineStatsCard::setStats(const std::optional<ReadingStats>& stats)
{
    const ReadingStats shown = stats.value_or(ReadingStats{});
    // Without statistics the duration is a fixed "0 分钟"; the other figures come from a default
    // ReadingStats.
    const auto [duration, unit] =
        stats ? shown.readingDurationDisplay() : std::pair<QString, QString>{u"0"_s, u"分钟"_s};
    streak_->setText(mineStreakText(shown.streakDays));
    numbers_[0]->setText(duration);
    units_[0]->setText(unit);
    numbers_[1]->setText(QString::number(shown.read));
    units_[1]->setText(u"篇"_s);
    // Highlights and notes are counted together: 30 and 10 show as "40".
    numbers_[2]->setText(QString::number(shown.highlights + shown.notes));
    units_[2]->setText(u"条"_s);
}

QString MineStatsCard::streakText() const
{
    return streak_->text();
}

QStringList MineStatsCard::figureTexts() const
{
    QStringList texts;
    for (int i = 0; i < numbers_.size(); ++i)
        texts.append(numbers_[i]->text() + u' ' + units_[i]->text());
    // Reads the labels back, so the result is what is displayed; before any statistics the first
    // entry is "0 分钟".
    return texts;
}

void MineStatsCard::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    minePaintLabel(label_, colors.text);
    minePaintLabel(details_, colors.muted);
    // The chip needs a rounded background, which a palette cannot give, so both of its colours are
    // set by style sheet.
    streak_->setStyleSheet(
        u"background:%1;color:%2;border-radius:9px;"_s.arg(colors.panel.name(), colors.accent.name()));
    for (QLabel* number : std::as_const(numbers_))
        minePaintLabel(number, colors.text);
    for (QLabel* unit : std::as_const(units_))
        minePaintLabel(unit, colors.muted);
    for (QLabel* caption : std::as_const(captions_))
        minePaintLabel(caption, colors.muted);
    // The rules are filled with the Window role, not WindowText, because they are bare backgrounds
    // without text.
    for (QWidget* rule : std::as_const(rules_)) {
        QPalette palette = rule->palette();
        palette.setColor(QPalette::Window, colors.border);
        rule->setPalette(palette);
    }
}

// Not a MineCard: the tile paints no card background and has two targets, the button for syncing
// and the rest of the tile for opening.
MineSyncTile::MineSyncTile(PaperThemeController& theme, const SyncStateNotifier* state,
                           std::function<void()> onSyncNow, std::function<void()> onOpen, QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , state_(state)
    , onOpen_(std::move(onOpen))
{
    setMinimumHeight(kMinHeight);
    setCursor(Qt::PointingHandCursor);
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(16, 8, 12, 8);
    row->setSpacing(12);
    icon_ = new QLabel(this);
    icon_->setFixedSize(28, 28);
    icon_->setAlignment(Qt::AlignCenter);
    spinner_ = new ProgressSpinner(16, 2, this);
    // The same size as the icon. showState() shows exactly one of the two, so the texts beside
    // them do not shift when a sync starts or ends.
    spinner_->setFixedSize(28, 28);
    row->addWidget(icon_);
    row->addWidget(spinner_);
    auto* lines = new QVBoxLayout;
    lines->setSpacing(2);
    auto* titleRow = new QHBoxLayout;
    titleRow->setSpacing(6);
    title_ = mineLabel(u"多端云同步"_s, 15, QFont::Medium, this);
    pill_ = mineLabel({}, 10.5, QFont::Medium, this);
    pill_->setContentsMargins(6, 1, 6, 1);
    titleRow->addWidget(title_);
    titleRow->addWidget(pill_);
    titleRow->addStretch(1);
    lines->addLayout(titleRow);
    auto* subtitle = new MineElidedLabel(this);
    subtitle->setFont(AppTheme::font(12));
    subtitle_ = subtitle;
    lines->addWidget(subtitle_);
    row->addLayout(lines, 1);
    button_ = new QPushButton(this);
    button_->setFlat(true);
    button_->setCursor(Qt::PointingHandCursor);
    button_->setFont(AppTheme::font(13, QFont::Medium));
    // The callback is moved into the connection, which owns it from then on; that is why the tile
    // has no member for it. An empty one is ignored.
    connect(button_, &QPushButton::clicked, this, [onSyncNow = std::move(onSyncNow)] {
        if (onSyncNow)
            onSyncNow();
    });
    row->addWidget(button_);
    chevron_ = mineChevron(this);
    row->addWidget(chevron_);
    showState();
    if (state_)
        connect(state_, &Notifier::changed, this, &MineSyncTile::showState);
    connect(&theme_, &Notifier::changed, this, &MineSyncTile::showState);
}

// Rebuilds everything from the current state and theme, so it can serve both signals and be called
// repeatedly in any order. The colours depend on both, as a failure replaces the accent with red.
void MineSyncTile::showState()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    // Kept in a member so that texts() returns what the tile shows now.
    texts_ = mineSyncTexts(state_ ? state_->state() : SyncUiState::idle());
    const QColor red(0xD9, 0x48, 0x3B);
    const QColor secondary = settingsSecondaryColor(isDarkPaperTheme(theme_.current()));
    spinner_->setVisible(texts_.syncing);
    spinner_->setColor(colors.accent);
    icon_->setVisible(!texts_.syncing);
    icon_->setPixmap(texts_.failed ? lineIconPixmap(LineIcon::SyncProblem, red, 20)
                                   : lineIconPixmap(LineIcon::CloudDone, colors.accent, 20));
    QColor tint = texts_.failed ? red : colors.accent;
    tint.setAlphaF(0.12);
    // HexArgb keeps the alpha in the colour's name. The default form leaves it out, and the pale
    // tint would become a solid square.
    icon_->setStyleSheet(u"background:%1;border-radius:8px;"_s.arg(tint.name(QColor::HexArgb)));
    minePaintLabel(title_, colors.text);
    // A state without a pill hides the label, so no empty outlined frame remains beside the title.
    pill_->setVisible(texts_.pill.has_value());
    pill_->setText(texts_.pill.value_or(QString()));
    const QColor pillColor = texts_.failed ? red : colors.accent;
    pill_->setStyleSheet(u"border:1px solid %1;color:%1;border-radius:7px;"_s.arg(pillColor.name()));
    static_cast<MineElidedLabel*>(subtitle_)->setFullText(texts_.subtitle);
    minePaintLabel(subtitle_, texts_.failed ? red : secondary);
    button_->setText(texts_.syncing ? u"…"_s : u"立即同步"_s);
    // Disabled during a run, so a second click cannot ask for another sync. The style sheet below
    // then switches the text to the muted colour.
    button_->setEnabled(!texts_.syncing);
    button_->setStyleSheet(
        u"QPushButton{color:%1;border:none;padding:4px 8px;}QPushButton:disabled{color:%2;}"_s.arg(
            colors.accent.name(), colors.muted.name()));
    chevron_->setPixmap(lineIconPixmap(LineIcon::ChevronRight, colors.muted, 16));
}

void MineSyncTile::mouseReleaseEvent(QMouseEvent* event)
{
    // The enabled button handles its own clicks, so pressing it does not also open the tile's
    // target.
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onOpen_)
        onOpen_();
}
