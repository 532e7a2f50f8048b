/*
 * Shows the recent sync runs under a status card, with a manual sync, a way to the cloud settings
 * and a sheet of diagnostic logs. The page is a stack of loading, error and content, and a
 * database watch started at the end of the constructor decides which is in front. Each delivery of
 * rows is kept in sessions_, from which rebuildList makes the tiles, so a theme change can redraw
 * them without another read. Sync runs and the log sheet are coroutines started detached from
 * clicks; after waiting, they check that the screen is still visible before showing anything.
 */
#include "app/features/sync/sync_history_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/screens/cloud_sync_settings_screen.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/tovani_page_stack.h"
#include "account/src/ui/vask_glyphs.h"
#include "account/src/ui/vask_message_bar.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/share_service.h"
#include "account/src/utils/user_facing_error.h"
#include "app/core/database/app_database.h"
#include "app/core/database/sync_sessions_dao.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/sync/content_lifecycle.h"
#include "app/features/sync/sync_history_tiles.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"

#include <QFontDatabase>
#include <QLabel>
#include <QPainter>
#include <QScopeGuard>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kHistoryTag = u"SyncHistory"_s;
const QString kManualTrigger = u"手动"_s;

// What a failing history read shows after "加载失败：".
QString historyLoadFailure(std::exception_ptr error)
{
    // Rethrowing lets the handlers sort the error by type, so the pointer must not be null. A
    // user-facing error with a message is shown as it is and not logged. One with an empty message
    // leaves the try block and gets the fixed text, also without logging. Other errors are logged
    // and get the fixed text.
    try {
        std::rethrow_exception(error);
    } catch (const UserFacingError& failure) {
        if (!failure.message().isEmpty())
            return failure.message();
    } catch (...) {
        logCaught(kHistoryTag, u"history read failed: "_s, {.level = LogLevel::Warn});
    }
    return u"读取同步记录出错"_s;
}

QString syncOutcomeMessage(const std::optional<SyncResult>& result)
{
    // The order matters: without a result there is nothing to read, and a run with an error
    // reports that error instead of its counts. A run that pulled 3 and pushed 1 gives "同步完成：拉取 3
    // · 推送 1".
    if (!result)
        return SyncHistoryScreen::kNoCredentialMessage;
    if (result->error)
        return u"同步失败："_s + *result->error;
    return u"同步完成：拉取 %1 · 推送 %2"_s.arg(result->pulled).arg(result->pushed);
}

QPixmap emptyHistoryIcon(const QColor& color, qreal devicePixelRatio)
{
    // At a ratio of 2 this makes 80 × 80 device pixels, while the painter still works in 40 × 40
    // units because the ratio is set before it is created.
    QPixmap pixmap(QSize(40, 40) * devicePixelRatio);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    // A new pixmap's contents are undefined, so it is cleared before drawing.
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    // The glyphs are drawn for about 20 px; doubled, the line doubles too.
    painter.scale(2, 2);
    drawVaskGlyph(painter, VaskGlyph::CloudSync, QRectF(0, 0, 20, 20), color);
    return pixmap;
}

// The readable report as selectable monospace text, 12 px with 1.5 line height, in a bordered box.
QWidget* diagnosticReportBox(const QString& report, const PaperThemeData& paper)
{
    auto* box = new QLabel;
    box->setObjectName(u"syncDiagnosticReport"_s);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setPixelSize(12);
    box->setFont(mono);
    // Rich text is used for the line height, which a plain-text label does not offer. The report
    // must therefore be escaped, or a "<" in a log value would be read as markup, and pre-wrap
    // keeps its line breaks and runs of spaces.
    box->setTextFormat(Qt::RichText);
    box->setText(u"<p style=\"line-height:150%; white-space:pre-wrap; margin:0;\">%1</p>"_s.arg(
        report.toHtmlEscaped()));
    box->setWordWrap(true);
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setAccessibleDescription(report);
    box->setStyleSheet(
        u"QLabel#syncDiagnosticReport { background-color: %1; color: %2; border: 1px solid %3; "
        "border-radius: 10px; padding: 12px; }"_s.arg(paper.panel.name(QColor::HexArgb),
                                                      paper.text.name(QColor::HexArgb),
                                                      paper.border.name(QColor::HexArgb)));
    return box;
}

} // namespace

SyncHistoryScreen::SyncHistoryScreen(SyncHistoryScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    setObjectName(u"syncHistoryScreen"_s);
    // A QWidget subclass paints a style sheet background only with this attribute.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::page);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    appBar_ = new ScreenAppBar(*services_.theme, u"同步历史"_s, this);
    diagnostics_ = new QToolButton;
    diagnostics_->setObjectName(u"syncDiagnosticsButton"_s);
    diagnostics_->setAutoRaise(true);
    diagnostics_->setToolTip(u"同步诊断日志"_s);
    diagnostics_->setAccessibleName(u"同步诊断日志"_s);
    diagnostics_->setCursor(Qt::PointingHandCursor);
    diagnostics_->setIconSize(QSize(22, 22));
    connect(diagnostics_, &QToolButton::clicked, this,
            [this] { startDetached(showDiagnosticLogSheet(), kHistoryTag); });
    appBar_->addAction(diagnostics_);
    layout->addWidget(appBar_);

    // The order in which pages are added is part of the contract: loading is 0, error 1 and the
    // scroll area 2, and showSessions selects the last by its number. The first page added becomes
    // the current one, so loading shows until the watch delivers.
    pages_ = new QStackedWidget(this);
    loading_ = new QWidget;
    auto* loadingLayout = new QVBoxLayout(loading_);
    auto* spinner = new ProgressSpinner(28, 3, loading_);
    spinner->setColor(paperThemeData(services_.theme->current()).accent);
    loadingLayout->addWidget(spinner, 0, Qt::AlignCenter);
    pages_->addWidget(loading_);

    error_ = new QLabel;
    error_->setObjectName(u"syncHistoryError"_s);
    error_->setAlignment(Qt::AlignCenter);
    error_->setWordWrap(true);
    error_->setFont(AppTheme::font(14));
    pages_->addWidget(error_);

    auto* scroll = new QScrollArea;
    enableTouchFlick(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(content_, WidgetRole::page);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(16, 12, 16, 24);
    column->setSpacing(0);
    // The card gets its two actions as callbacks, so it needs to know neither the lifecycle's runs
    // nor the page host.
    card_ = new SyncStatusCard(
        services_.lifecycle->syncState(), *services_.theme, [this] { startDetached(syncNow(), kHistoryTag); },
        [this] { openConfig(); });
    column->addWidget(card_);
    column->addSpacing(18);
    count_ = new QLabel;
    count_->setObjectName(u"syncHistoryCount"_s);
    count_->setFont(AppTheme::font(12));
    count_->setWordWrap(true);
    column->addWidget(count_);
    column->addSpacing(10);

    empty_ = new QWidget;
    auto* emptyColumn = new QVBoxLayout(empty_);
    emptyColumn->setContentsMargins(0, 36, 0, 36);
    emptyColumn->setSpacing(10);
    emptyIcon_ = new QLabel;
    emptyColumn->addWidget(emptyIcon_, 0, Qt::AlignHCenter);
    auto* emptyText = new QLabel(u"还没有同步记录"_s);
    emptyText->setFont(AppTheme::font(13));
    AppTheme::setRole(emptyText, WidgetRole::muted);
    emptyColumn->addWidget(emptyText, 0, Qt::AlignHCenter);
    column->addWidget(empty_);

    list_ = new QWidget;
    list_->setObjectName(u"syncHistoryList"_s);
    list_->setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(list_, WidgetRole::card);
    listRows_ = new QVBoxLayout(list_);
    listRows_->setContentsMargins(0, 2, 0, 2);
    listRows_->setSpacing(0);
    column->addWidget(list_);
    column->addStretch(1);
    scroll->setWidget(content_);
    pages_->addWidget(scroll);
    layout->addWidget(pages_, 1);

    // Needs the labels, the empty icon and the diagnostics button to exist, so it comes after the
    // layout is built.
    applyTheme();
    // Tiles and dividers take their colours when they are made, so a theme change has to make them
    // anew.
    connect(services_.theme, &Notifier::changed, this, [this] {
        applyTheme();
        rebuildList();
    });

    // Started last, so that a delivery finds every widget in place. The subscription is kept in a
    // member because the screen needs updates for as long as it lives, not just the first rows.
    watch_ = std::make_unique<WatchSubscription>(services_.database->syncSessionsDao().watchRecent().listen(
        this, [this](const std::vector<SyncSession>& rows) { showSessions(rows); },
        [this](std::exception_ptr error) { showLoadError(std::move(error)); }));
}

SyncHistoryScreen::~SyncHistoryScreen() = default;

bool SyncHistoryScreen::isLoading() const
{
    return pages_->currentWidget() == loading_;
}

QString SyncHistoryScreen::loadError() const
{
    // The label keeps its last text after the list returns, so the text counts as an error only
    // while its page is in front.
    return pages_->currentWidget() == error_ ? error_->text() : QString();
}

QString SyncHistoryScreen::countLine() const
{
    return count_->text();
}

QList<SyncSessionTile*> SyncHistoryScreen::tiles() const
{
    // Tiles and dividers are both direct children of list_; the type picks out the tiles, and
    // widgets nested inside them are not searched.
    return list_->findChildren<SyncSessionTile*>(Qt::FindDirectChildrenOnly);
}

void SyncHistoryScreen::showSessions(std::vector<SyncSession> sessions)
{
    sessions_ = std::move(sessions);
    rebuildList();
    // Also brings the list back after an earlier load error.
    pages_->setCurrentIndex(2);
}

void SyncHistoryScreen::showLoadError(std::exception_ptr error)
{
    // Rows from an earlier delivery stay in sessions_. A theme change may rebuild the hidden list,
    // but rebuildList never switches pages, so the error stays in front.
    error_->setText(u"加载失败："_s + historyLoadFailure(std::move(error)));
    pages_->setCurrentWidget(error_);
}

void SyncHistoryScreen::rebuildList()
{
    // No value means that no rows have arrived yet, as when the theme changes during loading. An
    // empty vector is a real answer and goes on to show the empty notice.
    if (!sessions_)
        return;
    const PaperThemeData& paper = paperThemeData(services_.theme->current());
    count_->setText(u"最近 %1 次 · 每次同步的来龙去脉都留在这里（保留 30 天）"_s.arg(sessions_->size()));
    // Deleting a layout item does not delete its widget, so the widget is released separately. It
    // is hidden at once because deleteLater waits for the event loop, and the old rows would
    // otherwise show together with the new ones.
    while (QLayoutItem* item = listRows_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    // Read once, so that all tiles of one rebuild measure from the same moment.
    const QDateTime now = services_.clock->now();
    bool first = true;
    for (const SyncSession& session : *sessions_) {
        // Dividers go between tiles only: 3 sessions make 3 tiles and 2 dividers.
        if (!first) {
            auto* divider = new QFrame(list_);
            divider->setFixedHeight(1);
            divider->setStyleSheet(u"background-color: %1;"_s.arg(paper.border.name(QColor::HexArgb)));
            listRows_->addWidget(divider);
        }
        first = false;
        listRows_->addWidget(new SyncSessionTile(session, now, paper, list_));
    }
    // Exactly one of the two is visible, since an empty list_ would still show its card.
    empty_->setVisible(sessions_->empty());
    list_->setVisible(!sessions_->empty());
}

void SyncHistoryScreen::applyTheme()
{
    const PaperThemeData& paper = paperThemeData(services_.theme->current());
    AppTheme::setTextColor(count_, paper.muted);
    AppTheme::setTextColor(error_, paper.muted);
    // The colour is drawn into the pixmap, as it is into the icon below, so both are made again on
    // each theme change.
    emptyIcon_->setPixmap(emptyHistoryIcon(paper.muted, devicePixelRatioF()));
    diagnostics_->setIcon(lineIcon(LineIcon::Article, paper.text, 22));
}

QCoro::Task<> SyncHistoryScreen::syncNow()
{
    QCoro::Task<std::optional<SyncResult>> running = services_.lifecycle->syncNow(kManualTrigger);
    const std::optional<SyncResult> result = co_await boundTo(this, std::move(running));
    // The run is over by now; only its message is dropped when the user has left the screen.
    if (!isVisible())
        co_return;
    VaskMessageBar::show(this, syncOutcomeMessage(result));
}

void SyncHistoryScreen::openConfig()
{
    TovaniPageHost::open(this, new CloudSyncSettingsScreen(services_.connectionTest));
}

QCoro::Task<> SyncHistoryScreen::showDiagnosticLogSheet()
{
    // One sheet at a time: a second click while the reports are built or shown does nothing.
    if (sheetOpen_)
        co_return;
    // Set before the first wait, because further clicks can arrive while the coroutine is
    // suspended.
    sheetOpen_ = true;
    // Runs on every way out: the early return, an exception or the closed sheet. The pointer is
    // guarded because the coroutine's frame may be released after the screen is gone.
    const auto reopen = qScopeGuard([guard = QPointer<SyncHistoryScreen>(this)] {
        if (guard)
            guard->sheetOpen_ = false;
    });
    // Both texts are finished before the sheet opens, so the copy buttons have them ready. They
    // differ in reach: the readable one holds up to 120 events, the JSONL one up to 200.
    QCoro::Task<QString> readableBuild = SyncDiagnostics::buildCombinedReadableReport();
    const QString readable = co_await boundTo(this, std::move(readableBuild));
    QCoro::Task<QString> jsonlBuild = SyncDiagnostics::buildCombinedJsonlReport();
    const QString jsonl = co_await boundTo(this, std::move(jsonlBuild));
    if (!isVisible())
        co_return;

    // A copy instead of a reference, because the sheet's builder carries it along in its capture.
    const PaperThemeData paper = paperThemeData(services_.theme->current());
    const QPointer<SyncHistoryScreen> screen(this);
    // Makes the handler for one copy button. The text and toast are captured by value, so the
    // handler does not depend on this coroutine's locals, and the guarded pointer turns it into a
    // no-op once the screen is gone.
    const auto copy = [screen](const QString& text, const QString& toast) {
        return [screen, text, toast](VaskSheetScope&) {
            if (!screen)
                return;
            startDetached(screen->services_.share->shareText(text), kHistoryTag);
            screen->services_.toast->show(screen, toast);
        };
    };
    VaskSheetOptions options{
        .title = u"同步诊断日志"_s,
        .subtitle = u"用于排查多台设备之间的同步问题，已自动脱敏，不含任何云盘密码或密钥"_s,
        .showClose = true,
        .closable = VaskClosable::Prompted,
        .actions = {{u"复制 JSONL"_s, copy(jsonl, u"已复制 JSONL 同步日志"_s), VaskActionStyle::Outline},
                    {u"复制文本日志"_s, copy(readable, u"已复制同步诊断日志"_s), VaskActionStyle::Primary}},
        .maxHeightRatio = 0.78,
    };
    QCoro::Task<std::any> showing = showVaskSheetValue(
        this, [readable, paper](VaskSheetScope&) { return diagnosticReportBox(readable, paper); },
        std::move(options));
    // Waiting for the sheet to finish keeps sheetOpen_ set for as long as it is shown.
    co_await boundTo(this, std::move(showing));
}
