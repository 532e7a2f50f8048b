/*
 * Shows the library's figures and rows that start exports, backups and restores, each run as a
 * coroutine on this widget. A tap opens a sheet or page; the answer starts the work, whose state
 * sits in busy_, analysing_ and one RowProgress per long job. Changing that state queues a rebuild
 * that replaces the rows, while progress reports alter the existing row in place. Awaits are bound
 * to the widget, and OwnerGone is passed on so that nothing touches the screen after it is gone.
 */
#include "app/features/export/data_screen/export_data_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/utils/file_pickers.h"
#include "account/src/utils/share_service.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/backup_restore/import_service.h"
#include "app/features/export/data_screen/data_screen_style.h"
#include "app/features/export/data_screen/guide_sheets.h"
#include "app/features/export/data_screen/import_preview_sheet.h"
#include "app/features/library/percent_figures.h"
#include "app/features/settings/settings_group.h"
#include "app/features/settings/settings_tile.h"
#include "app/ui/app_toast.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/touch_flick.h"

#include <QClipboard>
#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kDataScreenTag = u"ExportDataScreen"_s;

// These titles are also the keys of tiles_ and percents_ and the object names of the tiles, so
// they have to stay distinct.
const QString kNotesTitle = u"划线与想法"_s;
const QString kDataFilesTitle = u"数据文件"_s;
const QString kBatchImportTitle = u"从文件导入"_s;
const QString kFullBackupTitle = u"全库备份"_s;
const QString kAutoBackupTitle = u"自动备份"_s;
const QString kRestoreTitle = u"导入恢复"_s;

void requireDataScreenService(bool given, const char* name)
{
    if (!given)
        throw std::invalid_argument(std::string("the data screen needs its ") + name);
}

// Faded and deaf while the screen is busy elsewhere.
void setTileEnabled(SettingsTile* tile, bool enabled)
{
    tile->setEnabled(enabled);
    // An enabled tile needs no reset: rebuildNow makes new tiles, so none is ever switched back
    // from the faded state.
    if (enabled)
        return;
    // The tile takes ownership of the effect, which fades its icon and texts together.
    auto* fade = new QGraphicsOpacityEffect(tile);
    fade->setOpacity(0.45);
    tile->setGraphicsEffect(fade);
}

// A row's tap closes its sheet once the tap is over: closing deletes the row that was tapped.
void closeFromRow(QWidget* body, VaskSheetScope& sheet, const QString& choice)
{
    // The body is the context object: if it is destroyed before the event loop delivers the call,
    // Qt drops the call and the captured sheet reference is not used.
    QMetaObject::invokeMethod(
        body, [&sheet, choice] { sheet.close(choice); }, Qt::QueuedConnection);
}

// No count yet and a count of zero articles get different texts. Thoughts and article notes are
// added into one figure: 4 thoughts and 2 article notes read as 6.
QString statisticsText(const std::optional<ExportAssetStats>& stats)
{
    if (!stats)
        return u"正在统计本地内容…"_s;
    if (stats->articleCount == 0)
        return u"还没有收藏内容"_s;
    return QString::number(stats->articleCount) + u" 篇文章 · "_s + QString::number(stats->highlightCount) +
           u" 条划线 · "_s + QString::number(stats->thoughtCount + stats->articleNoteCount) + u" 条想法"_s;
}

} // namespace

// The default way to pick a backup. The filter offers zip archives and JSON files, the two kinds
// this screen exports for a later restore.
QString chooseBackupFileWithQt(QWidget* parent)
{
    return file_pickers::openFile(parent, u"选择备份文件"_s, u"备份文件 (*.zip *.json)"_s);
}

ExportDataScreen::ExportDataScreen(ExportDataScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // The checks come first because the constructor itself already uses the theme, in rebuildNow,
    // and the export service, in reloadStatistics. The page slots and openPage are not required;
    // openSlot copes with their absence.
    requireDataScreenService(services_.theme != nullptr, "paper theme");
    requireDataScreenService(services_.toast != nullptr, "toast");
    requireDataScreenService(services_.exports != nullptr, "export service");
    requireDataScreenService(services_.imports != nullptr, "import service");
    requireDataScreenService(services_.share != nullptr, "share service");
    requireDataScreenService(bool(services_.chooseBackupFile), "file picker");
    setObjectName(u"exportDataScreen"_s);

    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    auto* scroll = new QScrollArea;
    enableTouchFlick(scroll);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    auto* list = new QVBoxLayout(content);
    list->setContentsMargins(0, 16, 0, 40);
    list->setSpacing(0);
    title_ = new QLabel(u"导出、备份与恢复"_s);
    title_->setFont(AppTheme::font(18, QFont::Bold));
    title_->setContentsMargins(16, 0, 16, 6);
    list->addWidget(title_);
    statistics_ = new QLabel;
    statistics_->setObjectName(u"dataStatistics"_s);
    statistics_->setFont(AppTheme::font(13));
    statistics_->setContentsMargins(16, 0, 16, 4);
    list->addWidget(statistics_);
    auto* groups = new QWidget;
    // The groups have a layout of their own, so rebuildNow can empty it without touching the title
    // and the statistics line above.
    groups_ = new QVBoxLayout(groups);
    groups_->setContentsMargins(0, 0, 0, 0);
    groups_->setSpacing(0);
    list->addWidget(groups);
    list->addStretch(1);
    scroll->setWidget(content);
    column->addWidget(scroll, 1);

    // Called directly, not queued, so that the rows exist when the constructor returns. Later
    // changes go through rebuild.
    rebuildNow();
    connect(services_.theme, &Notifier::changed, this, &ExportDataScreen::rebuild);
    reloadStatistics();
}

// Null when no row has that title. The pointer is good until the next rebuildNow, which replaces
// the rows, so look it up again instead of keeping it.
SettingsTile* ExportDataScreen::tile(const QString& title) const
{
    return tiles_.value(title);
}

// Null unless the row currently shows progress with a percentage; updateProgress relies on that to
// skip the label.
QLabel* ExportDataScreen::progressPercent(const QString& title) const
{
    return percents_.value(title);
}

void ExportDataScreen::toast(const QString& text, bool failure)
{
    services_.toast->show(this, text, failure ? failureToastOptions() : ToastOptions{});
}

// A plain flag, not a counter: the first false ends the busy state whoever set it. The rows follow
// at the queued rebuild, so a tap can still arrive on an old one, and the row handlers therefore
// test the flag themselves.
void ExportDataScreen::setBusy(bool busy)
{
    busy_ = busy;
    rebuild();
}

void ExportDataScreen::rebuild()
{
    // The rows are rebuilt from the event loop: the tap that changed the state runs inside one of
    // them.
    if (rebuildQueued_)
        return;
    // Further calls before the event loop gets to rebuildNow fold into this one. The rebuild reads
    // the state as it is then, so two changes made in a row appear together.
    rebuildQueued_ = true;
    QMetaObject::invokeMethod(this, &ExportDataScreen::rebuildNow, Qt::QueuedConnection);
}

void ExportDataScreen::rebuildNow()
{
    // Cleared before the work, so that a change made from here on can queue another rebuild.
    rebuildQueued_ = false;
    const PaperThemeData colors = paperThemeData(services_.theme->current());
    title_->setStyleSheet(u"color:%1;"_s.arg(colors.text.name()));
    statistics_->setStyleSheet(u"color:%1;"_s.arg(colors.muted.name()));
    showStatistics();
    // Both maps are emptied before the old widgets go, so that no lookup by title can return a row
    // that is about to be deleted.
    tiles_.clear();
    percents_.clear();
    while (QLayoutItem* item = groups_->takeAt(0)) {
        if (QWidget* old = item->widget()) {
            // Hidden at once, because deleteLater leaves the old group alive until the event loop
            // runs and it would otherwise show together with the new one.
            old->hide();
            old->deleteLater();
        }
        // takeAt hands the layout item to the caller; deleting it does not delete the widget it
        // held.
        delete item;
    }
    groups_->addWidget(buildExportGroup());
    groups_->addWidget(buildImportGroup());
    groups_->addWidget(buildBackupGroup());
}

// Registers the tile so that updateProgress and showStatistics can find it by title. A second tile
// of the same title would replace the first in the map.
SettingsTile* ExportDataScreen::addTile(const QString& title, SettingsTile* tile)
{
    tile->setObjectName(title);
    tiles_.insert(title, tile);
    return tile;
}

// Stands in for the ordinary row of the same title while its job runs. It is given no tap handler,
// so the job cannot be started again from it.
SettingsTile* ExportDataScreen::progressTile(const QString& title, const RowProgress& progress,
                                             const QString& idleText, bool showPercent)
{
    PaperThemeController& theme = *services_.theme;
    auto* trailing = new QWidget;
    auto* row = new QHBoxLayout(trailing);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(6);
    auto* spinner = new ProgressSpinner(14, 2);
    spinner->setColor(paperThemeData(theme.current()).accent);
    row->addWidget(spinner);
    auto* percent = new QLabel;
    percent->setFont(AppTheme::font(12, QFont::DemiBold));
    percent->setStyleSheet(u"color:%1;"_s.arg(paperThemeData(theme.current()).accent.name()));
    percent->setVisible(showPercent);
    row->addWidget(percent);
    SettingsTile* tile = addTile(title, new SettingsTile({.title = title,
                                                          .subtitle = idleText,
                                                          .icon = LineIcon::Sync,
                                                          .trailing = trailing,
                                                          .type = TileType::normal},
                                                         theme));
    // A label left out here stays hidden and is never written to, which suits a phase that reports
    // no fraction.
    if (showPercent)
        percents_.insert(title, percent);
    // Has to follow both registrations, since updateProgress finds the tile and the label by
    // title. This also restores the stored progress when a theme change rebuilds the row halfway
    // through a job.
    updateProgress(title, progress, idleText);
    return tile;
}

// Writes into the existing widgets instead of rebuilding, so frequent reports do not replace the
// row and its spinner. A report that arrives before the queued rebuild finds the ordinary tile and
// no percent label; the progress row then starts from the values the caller stored.
void ExportDataScreen::updateProgress(const QString& title, const RowProgress& progress,
                                      const QString& idleText)
{
    if (SettingsTile* row = tile(title))
        row->setSubtitle(progress.text.isEmpty() ? idleText : progress.text);
    if (QLabel* percent = progressPercent(title))
        percent->setText(QString::number(truncatedPercent(progress.fraction)) + u'%');
}

QWidget* ExportDataScreen::buildExportGroup()
{
    PaperThemeController& theme = *services_.theme;
    SettingsTile* notes = addTile(
        kNotesTitle, new SettingsTile({.title = kNotesTitle,
                                       .subtitle = u"导出为 Markdown，可导入 Obsidian、Notion 等笔记软件"_s,
                                       .icon = LineIcon::Note,
                                       .onTap = [this] { startDetached(openNotesSheet(), kDataScreenTag); },
                                       .type = TileType::navigation},
                                      theme));
    setTileEnabled(notes, !busy_);
    SettingsTile* data = nullptr;
    // The data files row has two forms. The running one is not faded, although busy_ is set during
    // a JSON export, so its progress stays readable.
    if (json_.running) {
        data = progressTile(kDataFilesTitle, json_, u"正在导出…"_s, true);
    } else {
        data = addTile(
            kDataFilesTitle,
            new SettingsTile({.title = kDataFilesTitle,
                              .subtitle = u"阅读清单表格与完整原始数据"_s,
                              .icon = LineIcon::Receipt,
                              .onTap = [this] { startDetached(openDataFilesSheet(), kDataScreenTag); },
                              .type = TileType::navigation},
                             theme));
        setTileEnabled(data, !busy_);
    }
    return new SettingsGroup(std::nullopt, {notes, data}, u"全部在本机生成，不经过任何服务器"_s, theme);
}

QWidget* ExportDataScreen::buildImportGroup()
{
    PaperThemeController& theme = *services_.theme;
    SettingsTile* batch =
        addTile(kBatchImportTitle,
                new SettingsTile({.title = kBatchImportTitle,
                                  .subtitle = u"批量导入 Markdown 文件夹或多选文件，自动搬运配图"_s,
                                  .icon = LineIcon::Plus,
                                  .onTap = [this] { openSlot(services_.pages.batchImportScreen, true); },
                                  .type = TileType::navigation},
                                 theme));
    // import_.running is tested separately because runImport does not set busy_: the export rows
    // stay usable during a restore, but a second import must not start beside it.
    setTileEnabled(batch, !busy_ && !import_.running && !analysing_);
    return new SettingsGroup(std::nullopt, {batch}, u"文件导入在本机完成，不经过服务器；图片会尽量一起存好"_s,
                             theme);
}

QWidget* ExportDataScreen::buildBackupGroup()
{
    PaperThemeController& theme = *services_.theme;
    SettingsTile* full = nullptr;
    // As with the data files row, a running archive swaps the tile for a progress row. The idle
    // tile shows the size of the last count, or the counting text until there is one.
    if (archive_.running) {
        full = progressTile(kFullBackupTitle, archive_, u"正在打包中…"_s, true);
    } else {
        full = addTile(
            kFullBackupTitle,
            new SettingsTile({.title = kFullBackupTitle,
                              .subtitle = u"全部文章、配图与笔记打包，电脑解压即读"_s,
                              .icon = LineIcon::Download,
                              .onTap = [this] { startDetached(openFullBackupGuide(), kDataScreenTag); },
                              .type = TileType::navigation,
                              .valueText = stats_ ? u"约 "_s + stats_->formattedDiskSize() : u"计算中…"_s},
                             theme));
        setTileEnabled(full, !busy_);
    }
    // Its page is opened without a recount afterwards, unlike the batch import page.
    SettingsTile* automatic =
        addTile(kAutoBackupTitle,
                new SettingsTile({.title = kAutoBackupTitle,
                                  .subtitle = u"数据变化后自动存快照，恒保最近 30 份，卸载重装也不丢"_s,
                                  .icon = LineIcon::CloudDone,
                                  .onTap = [this] { openSlot(services_.pages.backupSettingsScreen, false); },
                                  .type = TileType::navigation},
                                 theme));
    setTileEnabled(automatic, !busy_);
    SettingsTile* restore = nullptr;
    // One row covers both phases of a restore. While the file is analysed import_ is still empty,
    // so the idle text appears and the percentage is hidden; once the import runs, its own text
    // and fraction are shown.
    if (import_.running || analysing_) {
        restore = progressTile(kRestoreTitle, import_, analysing_ ? u"正在解析备份文件…"_s : u"正在导入…"_s,
                               import_.running);
    } else {
        restore =
            addTile(kRestoreTitle,
                    new SettingsTile({.title = kRestoreTitle,
                                      .subtitle = u"换机或误删后，从备份文件整库找回"_s,
                                      .icon = LineIcon::History,
                                      .onTap = [this] { startDetached(openImportGuide(), kDataScreenTag); },
                                      .type = TileType::navigation},
                                     theme));
        setTileEnabled(restore, !busy_);
    }
    return new SettingsGroup(std::nullopt, {full, automatic, restore},
                             u"恢复只合并不删除，本机较新的内容都会保留"_s, theme);
}

// Updates the figures in place, so a finished count needs no rebuild. The size is left alone while
// the archive runs, because the row then carries a spinner and a percentage.
void ExportDataScreen::showStatistics()
{
    statistics_->setText(statisticsText(stats_));
    if (SettingsTile* full = tile(kFullBackupTitle); full && !archive_.running)
        full->setValueText(stats_ ? u"约 "_s + stats_->formattedDiskSize() : u"计算中…"_s);
}

// Starts a count without waiting for it. Calls may overlap; the generation number in
// loadStatistics decides whose result counts.
void ExportDataScreen::reloadStatistics()
{
    startDetached(loadStatistics(), kDataScreenTag);
}

QCoro::Task<> ExportDataScreen::loadStatistics()
{
    // If a count takes number 1 and a restore then starts number 2, the first finds 1 != 2 when it
    // resumes and drops its figures, whichever of them ends first.
    const quint64 generation = ++statsGeneration_;
    QCoro::Task<ExportAssetStats> counting = services_.exports->getAssetStats();
    try {
        const ExportAssetStats stats = co_await boundTo(this, std::move(counting));
        // A later count that finished first is not overwritten by this one.
        if (generation != statsGeneration_)
            co_return;
        stats_ = stats;
        showStatistics();
    } catch (const OwnerGone&) {
        // Caught ahead of the general handler so that a closed screen is not logged as a failed
        // count.
        throw;
    } catch (const std::exception&) {
        // The counting texts stay.
        logCaught(kDataScreenTag, u"counting the library failed: "_s, {.level = LogLevel::Warn});
    }
}

// Opens a page supplied from outside. A missing slot or a missing openPage gives the "coming soon"
// toast, so a feature can be left out without hiding its row.
void ExportDataScreen::openSlot(const std::function<QWidget*()>& slot, bool refreshAfter)
{
    if (!slot || !services_.openPage) {
        toast(u"即将推出"_s);
        return;
    }
    QWidget* page = slot();
    if (refreshAfter) {
        // The page's destruction is taken as its end, when the articles it may have added can be
        // counted. With this screen as the receiver, Qt removes the connection if the screen goes
        // first.
        connect(page, &QObject::destroyed, this, &ExportDataScreen::reloadStatistics);
    }
    services_.openPage(this, page);
}

// Ignores what the share returns, so a dismissed share counts as done. An exception reaches the
// calling export and gets its failure toast. The path is taken by value to stay alive across the
// suspension.
QCoro::Task<> ExportDataScreen::shareFile(QString path)
{
    QCoro::Task<std::optional<QString>> sharing = services_.share->shareFile(path, this);
    co_await boundTo(this, std::move(sharing));
}

QCoro::Task<> ExportDataScreen::openNotesSheet()
{
    if (busy_)
        co_return;
    setBusy(true);
    QString markdown;
    // A failure is only noted in the handler, so that the busy state ends in one place for both
    // outcomes before a toast or the sheet appears.
    bool failed = false;
    try {
        QCoro::Task<QList<ArticleExportBundle>> loading = services_.exports->loadNotesBundles();
        const QList<ArticleExportBundle> bundles = co_await boundTo(this, std::move(loading));
        markdown = services_.exports->buildNotesMarkdown(bundles);
    } catch (const OwnerGone&) {
        // Leaves before setBusy below, which would write to members of a destroyed screen.
        throw;
    } catch (const std::exception&) {
        logCaught(kDataScreenTag, u"loading the notes failed: "_s, {.level = LogLevel::Warn});
        failed = true;
    }
    // The sheet opens with the screen no longer busy, since reading and copying the text is no
    // work; sharing sets the flag again.
    setBusy(false);
    if (failed) {
        toast(u"获取笔记失败，请重试"_s, true);
        co_return;
    }
    const PaperThemeData colors = paperThemeData(services_.theme->current());
    // The text and colours are captured by value, as the builder is handed over to the sheet. This
    // coroutine keeps its own copy of the text for the clipboard.
    VaskBodyBuilder body = [markdown, colors](VaskSheetScope&) -> QWidget* {
        auto* text = new QPlainTextEdit(markdown);
        text->setObjectName(u"notesMarkdown"_s);
        text->setReadOnly(true);
        text->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
        QFont mono(u"monospace"_s);
        // If no font of that family name exists, the hint makes Qt look for another fixed-width
        // one.
        mono.setStyleHint(QFont::Monospace);
        mono.setPixelSize(12);
        text->setFont(mono);
        text->setStyleSheet(
            u"QPlainTextEdit { background:%1; color:%2; border:1px solid %3; border-radius:12px; "
            "padding:10px; }"_s.arg(colors.panel.name(), colors.text.name(), colors.border.name()));
        text->setMinimumHeight(320);
        return text;
    };
    // The text box scrolls by itself, so the sheet's own scrolling is off and its height is locked
    // to leave the box a steady area.
    VaskSheetOptions options{
        .title = u"划线与想法导出"_s,
        .subtitle = u"标准 Markdown 格式，可导入各类笔记软件"_s,
        .actions = {VaskAction::closing(u"复制全文"_s, VaskActionStyle::Outline, u"copy"_s),
                    VaskAction::closing(u"分享 .md 文件"_s, VaskActionStyle::Primary, u"share"_s)},
        .contentScrolls = false,
        .lockedHeightRatio = 0.78};
    QCoro::Task<std::optional<QString>> asking =
        showVaskSheet<QString>(this, std::move(body), std::move(options));
    const std::optional<QString> choice = co_await boundTo(this, std::move(asking));
    // A dismissed sheet gives no value, which equals neither name, so nothing happens.
    if (choice == u"copy"_s) {
        QGuiApplication::clipboard()->setText(markdown);
        toast(u"已复制到剪贴板"_s);
    } else if (choice == u"share"_s) {
        // The file is written by the export service from the library, not from the text shown in
        // the sheet.
        co_await shareNotesFile();
    }
}

// The screen stays busy through both the writing and the sharing, and a failure of either gives
// the same toast.
QCoro::Task<> ExportDataScreen::shareNotesFile()
{
    setBusy(true);
    try {
        QCoro::Task<QString> writing = services_.exports->exportNotesMarkdownFile();
        const QString path = co_await boundTo(this, std::move(writing));
        co_await shareFile(path);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kDataScreenTag, u"notes export failed: "_s, {.level = LogLevel::Warn});
        toast(u"导出失败，请重试"_s, true);
    }
    setBusy(false);
}

// The sheet answers with "csv" or "json", and the export starts after it has closed. The two names
// have to match those the rows pass to closeFromRow.
QCoro::Task<> ExportDataScreen::openDataFilesSheet()
{
    if (busy_ || json_.running)
        co_return;
    const PaperThemeData colors = paperThemeData(services_.theme->current());
    PaperThemeController& theme = *services_.theme;
    // The theme reference points at the controller held by services_, not at a local of this
    // coroutine, while the colours are a copy.
    VaskBodyBuilder body = [&theme, colors](VaskSheetScope& sheet) -> QWidget* {
        auto* box = dataScreenBox(colors);
        auto* inside = new QVBoxLayout(box);
        inside->setContentsMargins(0, 4, 0, 4);
        inside->setSpacing(0);
        auto* csv = new SettingsTile({.title = u"阅读清单 (CSV)"_s,
                                      .subtitle = u"包含文章标题、作者、阅读进度，表格软件可直接打开"_s,
                                      .icon = LineIcon::Receipt,
                                      .iconColor = kDataScreenGreen,
                                      .onTap = [box, &sheet] { closeFromRow(box, sheet, u"csv"_s); },
                                      .type = TileType::navigation},
                                     theme);
        csv->setObjectName(u"csvChoice"_s);
        auto* json = new SettingsTile(
            {.title = u"完整数据 (JSON)"_s,
             .subtitle = u"包含划线与想法的完整数据，可在「导入恢复」中恢复，也可导入其他系统"_s,
             .icon = LineIcon::Article,
             .iconColor = kDataScreenBlue,
             .onTap = [box, &sheet] { closeFromRow(box, sheet, u"json"_s); },
             .type = TileType::navigation},
            theme);
        json->setObjectName(u"jsonChoice"_s);
        inside->addWidget(csv);
        inside->addWidget(dataScreenDivider(colors));
        inside->addWidget(json);
        return box;
    };
    VaskSheetOptions options{.title = u"选择数据文件格式"_s, .showClose = false};
    QCoro::Task<std::optional<QString>> asking =
        showVaskSheet<QString>(this, std::move(body), std::move(options));
    const std::optional<QString> choice = co_await boundTo(this, std::move(asking));
    if (choice == u"csv"_s)
        co_await exportCsv();
    else if (choice == u"json"_s)
        co_await exportJson();
}

QCoro::Task<> ExportDataScreen::exportCsv()
{
    // Tested again because the sheet was open in between and the state may have changed since
    // openDataFilesSheet looked.
    if (busy_)
        co_return;
    setBusy(true);
    try {
        QCoro::Task<QString> writing = services_.exports->exportArticlesCsvFile();
        const QString path = co_await boundTo(this, std::move(writing));
        co_await shareFile(path);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kDataScreenTag, u"CSV export failed: "_s, {.level = LogLevel::Warn});
        toast(u"导出 CSV 失败，请重试"_s, true);
    }
    setBusy(false);
}

QCoro::Task<> ExportDataScreen::exportJson()
{
    if (busy_ || json_.running)
        co_return;
    // Set directly, not through setBusy, so that the running state is in place before the one
    // rebuild is queued.
    busy_ = true;
    json_ = {.running = true, .fraction = 0.0, .text = {}};
    rebuild();
    // The service keeps the callback while it works and may call it after the screen is gone; the
    // guarded pointer is null by then.
    QPointer<ExportDataScreen> self(this);
    ExportProgress progress = [self](double fraction, const QString& status) {
        if (!self)
            return;
        // Stored as well as shown: a rebuild in the middle of the export reads json_ to draw the
        // new row with the same progress.
        self->json_.fraction = fraction;
        self->json_.text = status;
        self->updateProgress(kDataFilesTitle, self->json_, u"正在导出…"_s);
    };
    try {
        QCoro::Task<QString> writing = services_.exports->exportStructuredJsonFile(progress);
        const QString path = co_await boundTo(this, std::move(writing));
        co_await shareFile(path);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kDataScreenTag, u"JSON export failed: "_s, {.level = LogLevel::Warn});
        toast(u"导出 JSON 失败，请重试"_s, true);
    }
    // Reset before setBusy queues the rebuild, so that the ordinary row comes back. Both the
    // failed and the finished export pass here.
    json_ = {};
    setBusy(false);
}

QCoro::Task<> ExportDataScreen::openFullBackupGuide()
{
    if (busy_ || archive_.running)
        co_return;
    // The guide gets no size while the first count is unfinished or has failed, and does not wait
    // for it.
    std::optional<QString> size;
    if (stats_)
        size = stats_->formattedDiskSize();
    QCoro::Task<bool> asking = showFullBackupGuideSheet(this, *services_.theme, size);
    const bool start = co_await boundTo(this, std::move(asking));
    // The guide may stay open for long, so the conditions from the start are checked again before
    // the packing begins.
    if (!start || busy_ || archive_.running)
        co_return;
    busy_ = true;
    // The row starts at a fraction of 0.05 with its own text, until the first report from the
    // service replaces both.
    archive_ = {.running = true, .fraction = 0.05, .text = u"准备打包…"_s};
    rebuild();
    QPointer<ExportDataScreen> self(this);
    ExportProgress progress = [self](double fraction, const QString& status) {
        if (!self)
            return;
        self->archive_.fraction = fraction;
        self->archive_.text = status;
        self->updateProgress(kFullBackupTitle, self->archive_, u"正在打包中…"_s);
    };
    try {
        QCoro::Task<QString> packing = services_.exports->exportFullArchiveZip(progress);
        const QString path = co_await boundTo(this, std::move(packing));
        co_await shareFile(path);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kDataScreenTag, u"archive export failed: "_s, {.level = LogLevel::Warn});
        toast(u"打包失败，请重试"_s, true);
    }
    // Ends the progress row before the rebuild that setBusy queues, as in exportJson.
    archive_ = {};
    setBusy(false);
}

QCoro::Task<> ExportDataScreen::openImportGuide()
{
    if (busy_ || import_.running || analysing_)
        co_return;
    // An unset callback counts as no backup configured; calling an empty std::function would
    // throw.
    const bool configured = services_.pages.backupConfigured && services_.pages.backupConfigured();
    QCoro::Task<bool> asking = showImportGuideSheet(this, *services_.theme, configured);
    const bool go = co_await boundTo(this, std::move(asking));
    if (!go)
        co_return;
    co_await pickBackupAndImport();
}

QCoro::Task<> ExportDataScreen::pickBackupAndImport()
{
    if (busy_ || import_.running || analysing_)
        co_return;
    // The picker returns its result directly, without an await. An empty path means that nothing
    // was chosen, and no state has been changed by then.
    const QString file = services_.chooseBackupFile(this);
    if (file.isEmpty())
        co_return;
    // busy_ locks the other rows, and analysing_ turns the restore row into its progress form.
    busy_ = true;
    analysing_ = true;
    rebuild();
    // Stays empty when the analysis fails. The code after the handlers can then clear the flags
    // for both outcomes and stop there.
    std::optional<ImportPreview> preview;
    try {
        QCoro::Task<ImportPreview> analysing = services_.imports->analyze(file);
        ImportPreview analysed = co_await boundTo(this, std::move(analysing));
        preview = std::move(analysed);
    } catch (const OwnerGone&) {
        throw;
    } catch (const UserFacingError& error) {
        // The reader names what is wrong (a format, a cap, the nesting): said as it stands.
        logCaught(kDataScreenTag, u"analysing a backup failed: "_s, {.level = LogLevel::Warn});
        // An error without a message falls back to the general text, so the toast is never blank.
        toast(error.message().isEmpty() ? u"备份文件解析失败，请确认文件完整"_s : error.message(), true);
    } catch (const std::exception&) {
        logCaught(kDataScreenTag, u"analysing a backup failed: "_s, {.level = LogLevel::Warn});
        toast(u"备份文件解析失败，请确认文件完整"_s, true);
    }
    // Cleared before the preview sheet: nothing is being worked on while the user decides.
    busy_ = false;
    analysing_ = false;
    rebuild();
    if (!preview)
        co_return;
    // The preview has to stay whole until the answer is in; it is moved into runImport only after
    // the confirmation.
    QCoro::Task<bool> asking = showImportPreviewSheet(this, *services_.theme, *preview);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed || import_.running)
        co_return;
    co_await runImport(std::move(*preview));
}

// Leaves busy_ alone and marks the work in import_ alone, so exports stay possible during a
// restore. Starting another restore or a batch import is held back by import_.running.
QCoro::Task<> ExportDataScreen::runImport(ImportPreview preview)
{
    import_ = {.running = true, .fraction = 0.0, .text = u"正在准备导入…"_s};
    rebuild();
    QPointer<ExportDataScreen> self(this);
    ExportProgress progress = [self](double fraction, const QString& status) {
        if (!self)
            return;
        self->import_.fraction = fraction;
        self->import_.text = status;
        self->updateProgress(kRestoreTitle, self->import_, u"正在导入…"_s);
    };
    std::optional<ImportResult> result;
    try {
        QCoro::Task<ImportResult> writing = services_.imports->execute(std::move(preview), progress);
        ImportResult written = co_await boundTo(this, std::move(writing));
        result = std::move(written);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        // No toast here: the empty result leads to the failure toast at the end, after the row has
        // been reset.
        logCaught(kDataScreenTag, u"restore failed: "_s, {.detail = CaughtDetail::Message});
    }
    // The row is reset and the library recounted after a failure too, so the figures reflect
    // whatever the import had written by then.
    import_ = {};
    rebuild();
    reloadStatistics();
    // An import can finish and still report errors; its summary is then shown in the failure
    // style.
    if (result)
        toast(result->summaryText(u"导入完成"_s), result->hasError());
    else
        toast(u"导入失败，请重试"_s, true);
}
