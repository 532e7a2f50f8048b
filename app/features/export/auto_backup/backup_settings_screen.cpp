/*
 * Shows the state of the automatic backup and lets the user choose a folder, write a snapshot,
 * restore one or stop. The state is held in members, and rebuild() throws the page body away and
 * makes it again from them as the busy view, the intro card, or the status card with the
 * snapshots. Buttons start coroutines that set a flag, wait for a service or a dialog, report by
 * toast and then call reload() to fetch the list anew. Restore progress is the exception and is
 * written into existing labels. Waits on services go through boundTo, and OwnerGone ends a
 * coroutine without touching the screen.
 */
#include "app/features/export/auto_backup/backup_settings_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/auto_backup/backup_labels.h"
#include "app/features/export/auto_backup/backup_service.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>
#include <QtConcurrent/QtConcurrentRun>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

namespace {

const QString kBackupScreenTag = u"Backup"_s;

// QColor::name() leaves the alpha out, so translucent colours have to go through here.
QString backupCss(const QColor& color)
{
    // Style sheets read the alpha as 0..255.
    return u"rgba(%1,%2,%3,%4)"_s.arg(color.red()).arg(color.green()).arg(color.blue()).arg(color.alpha());
}

QColor backupAlpha(QColor color, double alpha)
{
    color.setAlphaF(static_cast<float>(alpha));
    return color;
}

bool darkTheme(const PaperThemeController& theme)
{
    return isDarkPaperTheme(theme.current());
}

// The outlined shield of the intro card and the radio of a timeline row, drawn here: the shared
// icon set has neither.
QPixmap shieldPixmap(const QColor& color, int size)
{
    // Twice the pixels with a device pixel ratio of 2: the painter below works in coordinates from
    // 0 to `size`, and the icon stays sharp on dense displays. Size 34 gives a pixmap of 68 by 68.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // Points and pen width are fractions of the size, so the drawing keeps its proportions at any
    // size.
    const double s = size;
    QPainterPath shield;
    shield.moveTo(s * 0.5, s * 0.08);
    shield.lineTo(s * 0.86, s * 0.22);
    shield.cubicTo(s * 0.86, s * 0.58, s * 0.72, s * 0.8, s * 0.5, s * 0.92);
    shield.cubicTo(s * 0.28, s * 0.8, s * 0.14, s * 0.58, s * 0.14, s * 0.22);
    shield.closeSubpath();
    painter.setPen(QPen(color, s * 0.07, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPath(shield);
    QPainterPath check;
    check.moveTo(s * 0.35, s * 0.5);
    check.lineTo(s * 0.46, s * 0.61);
    check.lineTo(s * 0.66, s * 0.4);
    painter.drawPath(check);
    return pixmap;
}

QPixmap radioPixmap(const QColor& color, int size, bool checked)
{
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The margin leaves room for the pen, half of which falls outside the ring. At size 18 the
    // ring starts at 2.16, the pen is 1.8 wide, and the line reaches out to 1.26, still inside the
    // pixmap.
    const QRectF ring(size * 0.12, size * 0.12, size * 0.76, size * 0.76);
    painter.setPen(QPen(color, size * 0.1));
    painter.drawEllipse(ring);
    if (checked) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(color);
        painter.drawEllipse(ring.center(), size * 0.2, size * 0.2);
    }
    return pixmap;
}

// A row of the timeline: a tap anywhere on it selects it.
class SnapshotRow final : public QFrame {
public:
    SnapshotRow(std::function<void()> onTap, QWidget* parent = nullptr)
        : QFrame(parent)
        , onTap_(std::move(onTap))
    {
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        // The release has to lie inside the row, so pressing it and letting go elsewhere selects
        // nothing.
        if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
            onTap_();
    }

private:
    std::function<void()> onTap_;
};

void removeFolderLater(const QString& folder)
{
    // An empty path must not go further: QDir takes it as the current directory, and that would be
    // deleted with all its contents.
    if (folder.isEmpty())
        return;
    // A whole library's JSON: removed on the pool, not on the UI thread.
    static_cast<void>(QtConcurrent::run([folder] { QDir(folder).removeRecursively(); }));
}

// The text of a failure the service or the reader names (a full disk, a cap, a broken file), else
// `fallback`.
QString failureText(const std::exception_ptr& failure, const QString& fallback)
{
    // The exception is thrown again to learn its type. Only a user-facing error brings a text fit
    // for display; other types, and an empty text, give the caller's fallback.
    try {
        std::rethrow_exception(failure);
    } catch (const UserFacingError& error) {
        return error.message().isEmpty() ? fallback : error.message();
    } catch (...) {
        return fallback;
    }
}

} // namespace

BackupSettingsScreen::BackupSettingsScreen(BackupSettingsServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // Checked once here, because the methods below use these pointers and call these functions
    // without testing them again.
    if (!services_.theme || !services_.toast || !services_.backups || !services_.imports ||
        !services_.clock || !services_.pickDirectory || !services_.testWritable ||
        !services_.confirmRestore || !services_.confirmDisable)
        throw std::invalid_argument("the backup settings screen needs all of its services");
    setObjectName(u"backupSettingsScreen"_s);
    // A QWidget subclass paints a style sheet background only with this attribute. applyTheme()
    // sets that background through the object name given above, so the two names must agree.
    setAttribute(Qt::WA_StyledBackground);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    appBar_ = new ScreenAppBar(*services_.theme, u"自动备份"_s, this);
    appBar_->setOnBack(services_.onBack);
    layout->addWidget(appBar_);
    auto* scroll = new QScrollArea;
    enableTouchFlick(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and content stay unfilled, so the page colour of the screen itself shows through
    // behind the cards.
    scroll->viewport()->setAutoFillBackground(false);
    content_ = new QWidget;
    content_->setAutoFillBackground(false);
    body_ = new QVBoxLayout(content_);
    body_->setContentsMargins(16, 8, 16, 40);
    body_->setSpacing(0);
    scroll->setWidget(content_);
    layout->addWidget(scroll, 1);
    connect(services_.theme, &Notifier::changed, this, &BackupSettingsScreen::applyTheme);
    // Ends in rebuild(), which fills body_, so it has to come after the layout is made. The page
    // is thus drawn once before reload() brings the first list.
    applyTheme();
    startDetached(reload(), kBackupScreenTag);
}

BackupSettingsScreen::~BackupSettingsScreen() = default;

void BackupSettingsScreen::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    const QColor page = darkTheme(*services_.theme) ? colors.page : QColor(0xF7, 0xF7, 0xF8);
    setStyleSheet(u"QWidget#backupSettingsScreen { background-color: %1; }"_s.arg(page.name()));
    // Colours are written into the widgets when they are built, so a new theme needs the whole
    // body made again.
    rebuild();
}

QString BackupSettingsScreen::statusLine() const
{
    // The label exists only while the status card is on the page; in the other views the text is
    // empty.
    return status_ ? status_->text() : QString();
}

QPushButton* BackupSettingsScreen::button(const QString& text) const
{
    // An entry turns null when its button is deleted, and is then passed over. The first button
    // with the given text is returned, or null if the page shows none.
    for (const QPointer<QPushButton>& shown : buttons_) {
        if (shown && shown->text().trimmed() == text)
            return shown;
    }
    return nullptr;
}

void BackupSettingsScreen::select(const QString& name)
{
    // The name is not checked against the list. Radio marks, row colours and the restore button
    // follow from it in the rebuild.
    selected_ = name;
    rebuild();
}

void BackupSettingsScreen::toast(const QString& text, bool failure)
{
    services_.toast->show(this, text, failure ? failureToastOptions() : ToastOptions{});
}

void BackupSettingsScreen::setBusy(bool busy, const QString& message)
{
    // Flag and message change together before one rebuild. The busy view replaces the whole body,
    // so no button of the page can be pressed while the work runs.
    busy_ = busy;
    busyMessage_ = message;
    rebuild();
}

void BackupSettingsScreen::rebuild()
{
    // Pointers into the old body are cleared first, because its widgets are about to go. The build
    // methods set again those that belong to the view they make.
    status_ = nullptr;
    buttons_.clear();
    restoreButton_ = nullptr;
    restoreStageLabel_ = nullptr;
    restorePercent_ = nullptr;
    // takeAt() hands over the layout item, which is deleted here. Deleting it does not delete the
    // widget, which belongs to the content widget and has to be removed separately.
    while (QLayoutItem* item = body_->takeAt(0)) {
        // Deferred on purpose: select() and the button handlers can get here while the clicked row
        // or button is still handling its event, and that widget has to outlive the call.
        if (QWidget* widget = item->widget())
            widget->deleteLater();
        delete item;
    }
    // Tested before configured_, which says nothing reliable until the first reload() has ended;
    // otherwise the intro card could flash up for a user who already has a folder.
    if (loading_ || busy_) {
        body_->addWidget(buildBusyView(), 1);
        return;
    }
    if (!configured_) {
        body_->addWidget(buildIntroCard());
        body_->addStretch(1);
        return;
    }
    body_->addWidget(buildStatusCard());
    body_->addSpacing(24);
    if (snapshots_.isEmpty()) {
        auto* note = new QLabel(u"还没有快照，点上方「立即备份」生成第一份"_s);
        note->setFont(AppTheme::font(13));
        note->setWordWrap(true);
        note->setAlignment(Qt::AlignCenter);
        AppTheme::setTextColor(note, paperThemeData(services_.theme->current()).muted);
        body_->addWidget(note);
    } else {
        body_->addWidget(buildTimeline());
    }
    body_->addStretch(1);
}

QWidget* BackupSettingsScreen::buildBusyView()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* view = new QWidget;
    view->setMinimumHeight(320);
    auto* column = new QVBoxLayout(view);
    column->addStretch(1);
    auto* spinner = new ProgressSpinner(28, 3);
    spinner->setColor(colors.accent);
    column->addWidget(spinner, 0, Qt::AlignCenter);
    // The first load shows the spinner alone. Work started from a button adds its message, or a
    // general one if it gave none.
    if (busy_) {
        column->addSpacing(16);
        auto* message = new QLabel(busyMessage_.isEmpty() ? u"处理中…"_s : busyMessage_);
        message->setObjectName(u"backupBusyMessage"_s);
        message->setFont(AppTheme::font(13));
        AppTheme::setTextColor(message, colors.muted);
        column->addWidget(message, 0, Qt::AlignCenter);
    }
    column->addStretch(1);
    return view;
}

QWidget* BackupSettingsScreen::card()
{
    const bool dark = darkTheme(*services_.theme);
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* box = new QFrame;
    box->setObjectName(u"backupCard"_s);
    const QColor fill = dark ? colors.surface : QColor(Qt::white);
    const QColor line = dark ? backupAlpha(Qt::white, 0.08) : backupAlpha(Qt::black, 0.05);
    // QLabel is a QFrame too, so the rule names the object: with a plain QFrame selector the
    // labels inside the card would each get a border of their own.
    box->setStyleSheet(
        u"QFrame#backupCard { background-color: %1; border: 1px solid %2; border-radius: 16px; }"_s.arg(
            fill.name(), backupCss(line)));
    return box;
}

QPushButton* BackupSettingsScreen::filledButton(const QString& text)
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* button = new QPushButton(text);
    button->setObjectName(u"backupFilledButton"_s);
    button->setMinimumHeight(50);
    button->setFont(AppTheme::font(15, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    // Keeps the text readable on light accents. Lightness is the mean of the largest and the
    // smallest channel, so an accent of 255, 204, 102 gives 0.7 and gets dark text, while one of
    // 0.6 or less gets white.
    const QColor onAccent = colors.accent.lightnessF() > 0.6 ? QColor(0x1F, 0x1F, 0x1F) : QColor(Qt::white);
    button->setStyleSheet(
        u"QPushButton#backupFilledButton { background-color: %1; color: %2; border: none; "
        "border-radius: 14px; padding: 0 16px; min-height: 50px; max-height: 50px; }"
        "QPushButton#backupFilledButton:disabled { background-color: %3; color: %4; }"_s.arg(
            colors.accent.name(), onAccent.name(), backupCss(backupAlpha(colors.accent, 0.35)),
            backupCss(backupAlpha(onAccent, 0.85))));
    // Registered so that button() finds it by its text until the next rebuild() empties the list.
    buttons_.append(button);
    return button;
}

QPushButton* BackupSettingsScreen::outlinedButton(const QString& text)
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* button = new QPushButton(text);
    button->setObjectName(u"backupOutlinedButton"_s);
    button->setMinimumHeight(42);
    button->setFont(AppTheme::font(13.5, QFont::DemiBold));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton#backupOutlinedButton { background-color: transparent; color: %1; "
                          "border: 1px solid %2; border-radius: 14px; padding: 0 12px; min-height: 40px; }"
                          "QPushButton#backupOutlinedButton:hover { background-color: %3; }"
                          "QPushButton#backupOutlinedButton:disabled { color: %4; border-color: %5; }"_s.arg(
                              colors.accent.name(), backupCss(backupAlpha(colors.accent, 0.6)),
                              backupCss(backupAlpha(colors.accent, 0.08)), colors.muted.name(),
                              colors.border.name()));
    buttons_.append(button);
    return button;
}

QWidget* BackupSettingsScreen::buildIntroCard()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    QWidget* box = card();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(20, 22, 20, 20);
    column->setSpacing(0);
    auto* icon = new QLabel;
    icon->setPixmap(shieldPixmap(colors.accent, 34));
    icon->setStyleSheet(u"border: none; background: transparent;"_s);
    column->addWidget(icon, 0, Qt::AlignLeft);
    column->addSpacing(12);
    auto* title = new QLabel(u"给数据上一道本地保险"_s);
    title->setFont(AppTheme::font(16, QFont::Bold));
    title->setStyleSheet(u"border: none; background: transparent;"_s);
    AppTheme::setTextColor(title, colors.text);
    column->addWidget(title);
    column->addSpacing(10);
    const QStringList lines = {
        u"选择电脑上的一个文件夹（推荐在「文档」下新建「Lumora备份」），Lumora 会在数据变化后自动保存快照，始终保留最近 30 份。"_s,
        QString(),
        u"· 云同步管「多端一致」，自动备份管「本地保险」"_s,
        u"· 快照存在你选的文件夹里，卸载重装、换机都还在"_s,
        u"· 快照含全部文章正文、划线、想法与 AI 对话（图片请用「全库备份」手动导出）"_s,
    };
    // The line height is set in HTML because QLabel has no property for it. The empty entry of the
    // list becomes a blank line between the first paragraph and the points.
    auto* text = new QLabel(u"<div style=\"line-height: 160%;\">"_s + lines.join(u"<br>"_s) + u"</div>"_s);
    text->setTextFormat(Qt::RichText);
    text->setWordWrap(true);
    text->setFont(AppTheme::font(13));
    text->setStyleSheet(u"border: none; background: transparent;"_s);
    AppTheme::setTextColor(text, colors.muted);
    column->addWidget(text);
    column->addSpacing(24);
    QPushButton* choose = filledButton(u"选择备份文件夹"_s);
    choose->setIcon(lineIcon(LineIcon::Folder, Qt::white, 18));
    choose->setEnabled(!busy_);
    connect(choose, &QPushButton::clicked, this,
            [this] { startDetached(pickDirectory(), kBackupScreenTag); });
    column->addWidget(choose);
    return box;
}

QWidget* BackupSettingsScreen::buildStatusCard()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    QWidget* box = card();
    auto* column = new QVBoxLayout(box);
    column->setContentsMargins(18, 18, 18, 12);
    column->setSpacing(0);
    auto* head = new QHBoxLayout;
    head->setSpacing(8);
    // A folder that stopped taking snapshots must not read as a working backup.
    const std::optional<QString> stopped = services_.backups->stoppedBecause();
    auto* check = new QLabel;
    // Icon, title and the reason further down follow the same value, so the card cannot show the
    // green sign beside a failure text.
    check->setPixmap(stopped ? lineIconPixmap(LineIcon::SyncProblem, QColor(0xDC, 0x26, 0x26), 18)
                             : lineIconPixmap(LineIcon::CloudDone, QColor(0x05, 0x96, 0x69), 18));
    check->setStyleSheet(u"border: none; background: transparent;"_s);
    head->addWidget(check);
    auto* title = new QLabel(stopped ? u"自动备份已停止"_s : u"自动备份已开启"_s);
    title->setObjectName(u"backupStatusTitle"_s);
    title->setFont(AppTheme::font(14, QFont::Bold));
    title->setStyleSheet(u"border: none; background: transparent;"_s);
    AppTheme::setTextColor(title, colors.text);
    head->addWidget(title, 1);
    column->addLayout(head);
    column->addSpacing(8);
    // The age is worked out when the card is built and does not move on by itself until the next
    // rebuild. The first number may exceed the second, as in 32/30, when rotation has kept older
    // snapshots with more articles.
    status_ = new QLabel(u"最近备份："_s + backup_labels::lastLabel(lastSnapshot_, services_.clock->now()) +
                         u" · 快照 %1/%2 份"_s.arg(snapshots_.size()).arg(BackupService::kKeep));
    status_->setObjectName(u"backupStatusLine"_s);
    status_->setFont(AppTheme::font(12.5));
    status_->setStyleSheet(u"border: none; background: transparent;"_s);
    AppTheme::setTextColor(status_, colors.muted);
    column->addWidget(status_);
    if (stopped) {
        column->addSpacing(6);
        auto* why = new QLabel(*stopped);
        why->setObjectName(u"backupStoppedReason"_s);
        why->setWordWrap(true);
        why->setFont(AppTheme::font(12.5));
        why->setStyleSheet(u"border: none; background: transparent;"_s);
        AppTheme::setTextColor(why, QColor(0xDC, 0x26, 0x26));
        column->addWidget(why);
    }
    column->addSpacing(16);
    auto* actions = new QHBoxLayout;
    actions->setSpacing(8);
    QPushButton* now = outlinedButton(u"立即备份"_s);
    now->setIcon(lineIcon(LineIcon::Download, colors.accent, 16));
    connect(now, &QPushButton::clicked, this, [this] { startDetached(backupNow(), kBackupScreenTag); });
    QPushButton* change = outlinedButton(u"更换目录"_s);
    change->setIcon(lineIcon(LineIcon::Folder, colors.accent, 16));
    connect(change, &QPushButton::clicked, this,
            [this] { startDetached(pickDirectory(), kBackupScreenTag); });
    actions->addWidget(now, 1);
    actions->addWidget(change, 1);
    column->addLayout(actions);
    column->addSpacing(6);
    auto* stop = new QPushButton(u"停止自动备份"_s);
    stop->setObjectName(u"backupStopButton"_s);
    stop->setFont(AppTheme::font(12));
    stop->setCursor(Qt::PointingHandCursor);
    stop->setStyleSheet(u"QPushButton#backupStopButton { border: none; background: transparent; color: %1; "
                        "padding: 6px 8px; } QPushButton#backupStopButton:hover { color: %2; }"_s.arg(
                            colors.muted.name(), colors.text.name()));
    // This button is not made by one of the two helpers, so it has to be added to the list here
    // for button() to find it.
    buttons_.append(stop);
    connect(stop, &QPushButton::clicked, this, [this] { startDetached(disableBackup(), kBackupScreenTag); });
    column->addWidget(stop, 0, Qt::AlignHCenter);
    // A restore leaves this card on the page, unlike the busy view, so the buttons are switched
    // off one by one. Otherwise the folder could be changed, or the backup stopped, in the middle
    // of the import.
    for (QPushButton* action : {now, change, stop})
        action->setEnabled(!restoring_);
    return box;
}

QWidget* BackupSettingsScreen::buildTimeline()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    const bool dark = darkTheme(*services_.theme);
    auto* timeline = new QWidget;
    auto* column = new QVBoxLayout(timeline);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(4);
    for (const BackupFileMeta& file : snapshots_) {
        const bool chosen = selected_ == file.name;
        // Copied for the lambda: `file` refers into snapshots_, and reload() replaces that list.
        const QString name = file.name;
        auto* row = new SnapshotRow([this, name] { select(name); });
        row->setObjectName(u"backupSnapshotRow"_s);
        row->setAccessibleName(name);
        // The fill of the chosen row is the accent at 8% and needs its alpha, which is why both
        // colours of the row are written with backupCss().
        const QColor fill =
            chosen ? backupAlpha(colors.accent, 0.08) : (dark ? colors.surface : QColor(Qt::white));
        const QColor line =
            chosen ? colors.accent : (dark ? backupAlpha(Qt::white, 0.08) : backupAlpha(Qt::black, 0.05));
        row->setStyleSheet(u"QFrame#backupSnapshotRow { background-color: %1; border: 1px solid %2; "
                           "border-radius: 12px; } QLabel { border: none; background: transparent; }"_s.arg(
                               backupCss(fill), backupCss(line)));
        auto* layout = new QHBoxLayout(row);
        layout->setContentsMargins(14, 10, 14, 10);
        layout->setSpacing(12);
        auto* radio = new QLabel;
        radio->setPixmap(radioPixmap(chosen ? colors.accent : colors.muted, 18, chosen));
        layout->addWidget(radio);
        auto* texts = new QVBoxLayout;
        texts->setSpacing(2);
        auto* time = new QLabel(backup_labels::timeLabel(file.name));
        time->setFont(AppTheme::font(13, QFont::DemiBold));
        AppTheme::setTextColor(time, colors.text);
        auto* size = new QLabel(file.sizeLabel());
        size->setFont(AppTheme::font(11.5));
        AppTheme::setTextColor(size, colors.muted);
        texts->addWidget(time);
        texts->addWidget(size);
        layout->addLayout(texts, 1);
        column->addWidget(row);
    }
    column->addSpacing(16);
    // While a restore runs, a disabled button with a spinner and a percentage takes the place of
    // the restore button, with the stage above it. The pointers kept here let
    // showRestoreProgress() change the texts in place; a rebuild for each report would make all
    // rows anew.
    if (restoring_) {
        auto* stage = new QLabel;
        stage->setObjectName(u"backupRestoreStage"_s);
        stage->setFont(AppTheme::font(12.5));
        AppTheme::setTextColor(stage, colors.muted);
        column->addWidget(stage);
        restoreStageLabel_ = stage;
        column->addSpacing(6);
        // Its own text stays empty, since the layout set on the button shows the spinner and the
        // percentage instead.
        QPushButton* running = filledButton(QString());
        running->setEnabled(false);
        auto* inside = new QHBoxLayout(running);
        inside->setContentsMargins(0, 0, 0, 0);
        inside->setSpacing(8);
        inside->addStretch(1);
        auto* spinner = new ProgressSpinner(16, 2);
        spinner->setColor(colors.accent);
        inside->addWidget(spinner);
        auto* percent = new QLabel;
        percent->setObjectName(u"backupRestorePercent"_s);
        percent->setFont(AppTheme::font(15, QFont::DemiBold));
        percent->setStyleSheet(u"background: transparent;"_s);
        AppTheme::setTextColor(percent, colors.muted);
        inside->addWidget(percent);
        inside->addStretch(1);
        restorePercent_ = percent;
        restoreButton_ = running;
        column->addWidget(running);
        // Fills the new labels from the stored values at once, so a rebuild in mid-restore, after
        // a change of theme for example, shows the progress reached so far and not empty labels.
        showRestoreProgress();
    } else {
        QPushButton* restore = filledButton(u"恢复这份快照"_s);
        restore->setIcon(lineIcon(LineIcon::History, Qt::white, 18));
        // restoreSelected() returns without a selection as well; switching the button off lets the
        // user see that there is nothing to restore.
        restore->setEnabled(selected_.has_value());
        restore->setAccessibleName(restore->text());
        connect(restore, &QPushButton::clicked, this,
                [this] { startDetached(restoreSelected(), kBackupScreenTag); });
        restoreButton_ = restore;
        column->addWidget(restore);
    }
    return timeline;
}

void BackupSettingsScreen::showRestoreProgress()
{
    // Both parts test their pointers, which are null when the progress widgets are not on the
    // page. A report that comes then changes the stored values only, and the next rebuild shows
    // them.
    if (restoreStageLabel_) {
        const QString text = restoreStage_.isEmpty() ? u"正在恢复…"_s : restoreStage_;
        // A label that is very narrow, or has no useful width before it is laid out, is treated as
        // 120 wide so that the text is not cut to almost nothing. The full text stays available as
        // the tooltip.
        const int width = std::max(120, restoreStageLabel_->width());
        restoreStageLabel_->setText(
            QFontMetrics(restoreStageLabel_->font()).elidedText(text, Qt::ElideRight, width));
        restoreStageLabel_->setToolTip(text);
    }
    if (restorePercent_ && restoreButton_) {
        // Rounded down, so 100% appears only when the work is complete: 0.996 gives 99. Values
        // outside 0 to 1 are limited first, so a fraction of 1.2 shows 100.
        const int percent = static_cast<int>(std::floor(std::clamp(restoreProgress_, 0.0, 1.0) * 100.0));
        restorePercent_->setText(u"正在恢复… %1%"_s.arg(percent));
        restoreButton_->setAccessibleName(restorePercent_->text());
    }
}

QCoro::Task<> BackupSettingsScreen::reload()
{
    BackupService& backups = *services_.backups;
    try {
        // Has to come before the listing: it builds the storage that snapshots() reads from, and
        // after a start the list would be empty without it.
        const bool configured = backups.hasConfigured();
        QList<BackupFileMeta> listed;
        if (configured) {
            QCoro::Task<QList<BackupFileMeta>> listing = backups.snapshots();
            listed = co_await boundTo(this, std::move(listing));
        }
        const std::optional<QDateTime> last = backups.lastSnapshotAt();
        // Nothing shown is changed before the listing has arrived, so a failed reload leaves the
        // earlier folder state, list and selection in step with one another.
        configured_ = configured;
        snapshots_ = listed;
        lastSnapshot_ = last;
        // A reload puts the selection back on the newest snapshot, the first of the list, whatever
        // row was chosen before.
        selected_ = listed.isEmpty() ? std::nullopt : std::optional<QString>(listed.first().name);
        loading_ = false;
        rebuild();
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // What is shown stays; at the first load the spinner does.
        logCaught(kBackupScreenTag, u"reloading the backups failed: "_s, {.level = LogLevel::Warn});
    }
}

QCoro::Task<> BackupSettingsScreen::pickDirectory()
{
    // The flag is tested here and set right below with no wait between them, so a second start
    // while the first is under way ends at once.
    if (busy_)
        co_return;
    setBusy(true);
    try {
        const std::optional<BackupDirectoryChoice> choice = services_.pickDirectory(this);
        // No choice means that the user left the picker without a folder; the page then goes back
        // to what it was, without a toast.
        if (choice) {
            // The folder is tried before configure(), so one that refuses writes gets its own
            // message and the folder in use stays as it is.
            QCoro::Task<bool> testing = services_.testWritable(choice->handle);
            const bool writable = co_await boundTo(this, std::move(testing));
            if (!writable) {
                toast(u"该目录不可写，请换一个文件夹"_s, true);
            } else {
                QCoro::Task<> configuring = services_.backups->configure(choice->handle);
                co_await boundTo(this, std::move(configuring));
                toast(u"自动备份已开启，快照将保存在所选文件夹"_s);
            }
        }
    } catch (const OwnerGone&) {
        throw;
    } catch (const BackupPermissionLost&) {
        toast(u"目录授权不可用，请重新选择"_s, true);
    } catch (...) {
        logCaught(kBackupScreenTag, u"开启自动备份失败"_s);
        toast(failureText(std::current_exception(), u"开启失败，请重试；持续失败可换个文件夹"_s), true);
    }
    // Reached after success, refusal, an unwritable folder and a failure alike, so the busy view
    // is taken down in each of these cases. The reload then shows what the service really holds,
    // which after a failed configure() is the earlier folder.
    setBusy(false);
    co_await reload();
}

QCoro::Task<> BackupSettingsScreen::backupNow()
{
    // A running restore blocks it too, so a snapshot asked for here is not built from a library
    // that is half imported.
    if (busy_ || restoring_)
        co_return;
    setBusy(true, u"正在生成快照…"_s);
    try {
        QCoro::Task<> writing = services_.backups->snapshotNow();
        co_await boundTo(this, std::move(writing));
        toast(u"已备份"_s);
    } catch (const OwnerGone&) {
        throw;
    } catch (const BackupPermissionLost&) {
        toast(u"目录授权已失效，请重新选择文件夹"_s, true);
    } catch (...) {
        logCaught(kBackupScreenTag, u"手动备份失败"_s);
        toast(failureText(std::current_exception(), u"备份失败，请重试"_s), true);
    }
    setBusy(false);
    co_await reload();
}

QCoro::Task<> BackupSettingsScreen::disableBackup()
{
    QCoro::Task<bool> asking = services_.confirmDisable(this);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    services_.backups->disable();
    // After disable() hasConfigured() is false, so this brings back the intro card. The snapshot
    // files are not touched.
    co_await reload();
}

void BackupSettingsScreen::endRestore()
{
    // Called when the analysis is done and once more at the very end. A repeated call finds the
    // values already reset and only builds the page again.
    restoring_ = false;
    restoreProgress_ = 0.0;
    restoreStage_.clear();
    rebuild();
}

QCoro::Task<> BackupSettingsScreen::restoreSelected()
{
    if (!selected_ || restoring_ || busy_)
        co_return;
    // A copy, because a tap on another row can change selected_ during the waits, while the read
    // and the log must go on naming the snapshot that was started.
    const QString name = *selected_;
    restoring_ = true;
    restoreProgress_ = 0.0;
    restoreStage_ = u"正在读取快照…"_s;
    rebuild();
    // Stays empty when the snapshot cannot be read. The import is then skipped, and the lines at
    // the end still take the page out of its restoring state.
    QString file;
    try {
        QCoro::Task<QString> materializing = services_.backups->materializeSnapshot(name);
        QString made = co_await boundTo(this, std::move(materializing));
        file = made;
    } catch (const OwnerGone&) {
        throw;
    } catch (const BackupPermissionLost&) {
        toast(u"目录授权已失效，请重新选择文件夹"_s, true);
    } catch (...) {
        logCaught(kBackupScreenTag, u"快照恢复失败："_s + name);
        toast(u"快照读取失败，请重新选择"_s, true);
    }
    if (!file.isEmpty()) {
        const QString folder = QFileInfo(file).absolutePath();
        try {
            QCoro::Task<> restoring = restoreFrom(name, file);
            co_await boundTo(this, std::move(restoring));
        } catch (...) {
            // OwnerGone passes here too when the screen is closed during a restore. The call uses
            // only the local path and no member, so the unpacked library is removed in that case
            // as well.
            removeFolderLater(folder);
            throw;
        }
        // The usual way out, which also covers a refused confirmation and a failed import, because
        // restoreFrom() reports those itself and returns normally.
        removeFolderLater(folder);
    }
    endRestore();
    co_await reload();
}

QCoro::Task<> BackupSettingsScreen::restoreFrom(QString name, QString file)
{
    try {
        QCoro::Task<ImportPreview> analysing = services_.imports->analyze(file);
        ImportPreview preview = co_await boundTo(this, std::move(analysing));
        // Analysis is over and nothing is being written while the question is open, so the
        // progress is taken off the page. It is set up again below once the user agrees.
        endRestore();
        // The dialog gets a copy, because the original is handed to execute() after the answer:
        // what is imported is the very preview that was confirmed.
        ImportPreview shown = preview;
        QCoro::Task<bool> asking = services_.confirmRestore(this, std::move(shown));
        const bool confirmed = co_await boundTo(this, std::move(asking));
        if (!confirmed)
            co_return;
        // Set again before the import starts, so that the rebuild makes the labels the progress
        // reports write to and switches off the buttons of the status card.
        restoring_ = true;
        restoreProgress_ = 0.0;
        restoreStage_ = u"正在准备恢复…"_s;
        rebuild();
        // The import can still send reports after the screen was closed. The guarded pointer is
        // null by then, and the callback returns before it touches a member.
        QPointer<BackupSettingsScreen> self(this);
        ExportProgress progress = [self](double fraction, const QString& stage) {
            if (!self)
                return;
            self->restoreProgress_ = fraction;
            self->restoreStage_ = stage;
            // Updates the labels in place. The two values stored just before are what a later
            // rebuild picks up.
            self->showRestoreProgress();
        };
        QCoro::Task<ImportResult> writing = services_.imports->execute(std::move(preview), progress);
        const ImportResult result = co_await boundTo(this, std::move(writing));
        // Articles that did not come back are counted and marked, never shown as a success.
        toast(result.summaryText(u"恢复完成"_s), result.hasError());
    } catch (const OwnerGone&) {
        throw;
    } catch (const BackupPermissionLost&) {
        toast(u"目录授权已失效，请重新选择文件夹"_s, true);
    } catch (...) {
        logCaught(kBackupScreenTag, u"快照恢复失败："_s + name);
        toast(failureText(std::current_exception(), u"快照读取失败，请重新选择"_s), true);
    }
}
