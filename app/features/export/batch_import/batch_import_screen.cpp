/*
 * Runs a five-step wizard that picks text files, scans them into a plan, asks for options, imports
 * the articles and reports the outcome. All wizard state lives in members, and rebuild() makes the
 * widgets of the current step from them, so a theme change or a new state means building the page
 * again. Data flows from pick() through prepare() into plan_, then through startImport() or
 * retryFailed() into result_. The long jobs are coroutines bound to the screen; busy_ marks a scan
 * and importing_ a run, and members must be set before the rebuild that shows them.
 */
#include "app/features/export/batch_import/batch_import_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/tovani_page_stack.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/export/batch_import/batch_import_texts.h"
#include "app/features/export/batch_import/import_progress_ring.h"
#include "app/features/export/data_screen/data_screen_style.h"
#include "app/ui/confirm_dialog.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/toggle_switch.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QParallelAnimationGroup>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedLayout>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;
using Json = nlohmann::ordered_json;

namespace {

const QString kWizardTag = u"BatchImport"_s;
constexpr int kStepFadeMs = 280;
constexpr int kCollectionNameMax = 40;
constexpr int kSourceTileHeight = 70;

// Turns a null service into an exception that names it, so a wiring mistake shows up in the
// constructor and not later as a null dereference in the middle of a step.
void requireWizardService(bool given, const char* name)
{
    if (!given)
        throw std::invalid_argument(std::string("the batch import needs its ") + name);
}

// Wraps by default, because most texts here are sentences. Callers switch wrapping off again for
// headings, titles and file names that should stay on one line.
QLabel* wizardLabel(const QString& text, double size, const QColor& color,
                    QFont::Weight weight = QFont::Normal)
{
    auto* label = new QLabel(text);
    label->setFont(AppTheme::font(size, weight));
    // HexArgb writes the colour as #AARRGGBB, so a theme colour with transparency keeps its alpha
    // in the style sheet; the plain name() would drop it.
    label->setStyleSheet(u"color:%1; background:transparent;"_s.arg(color.name(QColor::HexArgb)));
    label->setWordWrap(true);
    return label;
}

// Makes the filled main button or the outlined secondary one. Only the filled style has a disabled
// look, which the preview needs when there is nothing to import.
QPushButton* wizardButton(const QString& text, const PaperThemeData& colors, bool filled)
{
    auto* button = new QPushButton(text);
    button->setCursor(Qt::PointingHandCursor);
    button->setMinimumHeight(44);
    button->setFont(AppTheme::font(15, QFont::DemiBold));
    if (filled) {
        button->setStyleSheet(u"QPushButton { background:%1; color:white; border:none; border-radius:12px; }"
                              u"QPushButton:disabled { background:%2; color:%3; }"_s.arg(
                                  colors.accent.name(), colors.panel.name(), colors.muted.name()));
    } else {
        button->setStyleSheet(u"QPushButton { background:transparent; color:%1; border:1px solid %1;"
                              u" border-radius:12px; }"_s.arg(colors.accent.name()));
    }
    return button;
}

// A card with a hairline border holding `layout`.
QFrame* wizardCard(const PaperThemeData& colors, QLayout* layout)
{
    QFrame* card = dataScreenBox(colors);
    // The margins are set here, so whatever outer margins a caller gave its layout are
    // overwritten; callers only choose the spacing and the content.
    layout->setContentsMargins(16, 14, 16, 14);
    card->setLayout(layout);
    return card;
}

// A scrolling column with the page's margins; `column` is filled by the caller.
QScrollArea* wizardScroll(QVBoxLayout*& column)
{
    // Hands back two things: the scroll area as the return value and its inner column through the
    // reference. The column belongs to the content widget, so it lives exactly as long as the
    // scroll area.
    auto* scroll = new QScrollArea;
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Viewport and content stay unpainted so that the page colour, which rebuild() sets on the
    // step widget, shows through between the cards.
    scroll->viewport()->setAutoFillBackground(false);
    auto* content = new QWidget;
    content->setAutoFillBackground(false);
    // The content gets its layout before setWidget(), as QScrollArea requires; rows may still be
    // added afterwards because the widget is resizable.
    column = new QVBoxLayout(content);
    column->setContentsMargins(16, 16, 16, 24);
    column->setSpacing(12);
    scroll->setWidget(content);
    return scroll;
}

// A tappable tile: icon, title, a line of explanation and a chevron.
QPushButton* sourceTile(const PaperThemeData& colors, LineIcon icon, const QString& title,
                        const QString& subtitle, const QString& objectName)
{
    auto* tile = new QPushButton;
    tile->setObjectName(objectName);
    tile->setCursor(Qt::PointingHandCursor);
    // A button sizes itself by its own text, not by its layout: the style gives it the height of
    // the two lines.
    tile->setStyleSheet(u"QPushButton#%1 { background:%2; border:1px solid %3; border-radius:12px;"
                        u" min-height:%5px; }"
                        u"QPushButton#%1:hover { background:%4; }"_s
                            .arg(objectName, colors.surface.name(), colors.border.name(), colors.panel.name())
                            .arg(kSourceTileHeight));
    auto* row = new QHBoxLayout(tile);
    row->setContentsMargins(16, 14, 12, 14);
    row->setSpacing(12);
    auto* glyph = new QLabel;
    glyph->setPixmap(lineIconPixmap(icon, colors.accent, 24));
    row->addWidget(glyph, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(3);
    QLabel* heading = wizardLabel(title, 15, colors.text, QFont::DemiBold);
    heading->setWordWrap(false);
    texts->addWidget(heading);
    QLabel* line = wizardLabel(subtitle, 12.5, colors.muted);
    line->setWordWrap(false);
    texts->addWidget(line);
    row->addLayout(texts, 1);
    auto* chevron = new QLabel;
    chevron->setPixmap(lineIconPixmap(LineIcon::ChevronRight, colors.muted, 18));
    row->addWidget(chevron);
    // Labels lie on top of the button and would otherwise be the widget under the pointer. Letting
    // the mouse through gives the press and the hover to the tile itself.
    for (QLabel* label : tile->findChildren<QLabel*>())
        label->setAttribute(Qt::WA_TransparentForMouseEvents);
    return tile;
}

// "导入失败，请重试" for every planned article: a run that failed before it could say more.
BatchImportResult everyArticleFailed(const BatchScanResult& plan)
{
    // Used when execute() threw and there is no result per article. A plan of 3 articles gives 3
    // failed entries and a failed count of 3.
    BatchImportResult result;
    for (const PlannedArticle& article : plan.articles)
        result.entries.append(BatchImportEntryResult{
            .planned = article, .status = BatchImportEntryStatus::failed, .message = u"导入失败，请重试"_s});
    result.failed = int(plan.articles.size());
    // The files left out by the scan and the scan limit are facts of the plan, not of the failed
    // run, so they are carried over and the report can still show them.
    result.invalid = plan.invalid;
    result.truncated = plan.truncated;
    return result;
}

} // namespace

BatchImportScreen::BatchImportScreen(BatchImportScreenServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // The checks come before the first use, since the app bar below already dereferences the
    // theme. The network and download services are not required here and are handed to the engine
    // as they are.
    requireWizardService(services_.theme != nullptr, "paper theme");
    requireWizardService(services_.repository != nullptr, "repository");
    requireWizardService(services_.collections != nullptr, "collections");
    requireWizardService(services_.dialogs != nullptr, "pickers");
    requireWizardService(services_.clock != nullptr, "clock");
    setObjectName(u"batchImportScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    bar_ = new ScreenAppBar(*services_.theme, u"从文件导入"_s);
    // back() is a coroutine because it may have to wait for the answer to a question, so the
    // callback starts it detached and returns at once.
    bar_->setOnBack([this] { startDetached(back(), kWizardTag); });
    bar_->backButton()->setToolTip(u"返回"_s);
    column->addWidget(bar_);
    auto* body = new QWidget;
    stack_ = new QStackedLayout(body);
    // StackAll keeps all steps visible at the same time, with the current one on top. The
    // cross-fade in rebuild() depends on it: the default mode would hide the old step at once.
    stack_->setStackingMode(QStackedLayout::StackAll);
    column->addWidget(body, 1);
    rebuild(false);
    // Widgets take their colours when they are built, so a new theme means a new page. Choices,
    // progress and errors survive because the builders read them back from members.
    connect(services_.theme, &Notifier::changed, this, [this] { rebuild(false); });
}

// The ring belongs to the page of the executing step, and each rebuild of that step makes a new
// one. Ask again after a rebuild instead of keeping the pointer.
ImportProgressRing* BatchImportScreen::ring() const
{
    return ring_.data();
}

// Moves to a step with the fade. Members which the step's builder reads must already hold their
// new values, because the page is built inside this call.
void BatchImportScreen::goTo(Step step)
{
    step_ = step;
    rebuild(true);
}

// Replaces the page on show with a fresh one for step_. Steps change with animate set; a new
// theme, error or busy state within the same step swaps the page at once.
void BatchImportScreen::rebuild(bool animate)
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, colors.page);
    setPalette(palette);

    QWidget* built = nullptr;
    switch (step_) {
    case Step::source:
        built = buildSource();
        break;
    case Step::preview:
        built = buildPreview();
        break;
    case Step::options:
        built = buildOptions();
        break;
    case Step::executing:
        built = buildExecuting();
        break;
    case Step::report:
        built = buildReport();
        break;
    }
    // Every step paints the page itself: the steps lie on one another, and whatever stands behind
    // the screen must not show through one.
    built->setAutoFillBackground(true);
    built->setPalette(palette);
    QPointer<QWidget> old = page_;
    page_ = built;
    stack_->addWidget(built);
    stack_->setCurrentWidget(built);
    // The first call, from the constructor, finds no earlier page, so there is nothing to remove
    // or fade.
    if (!old)
        return;
    if (!animate) {
        stack_->removeWidget(old);
        // Deletion has to wait for the event loop: requestStop() gets here from the click of a
        // button on this very page, and deleting it now would destroy the sender during its own
        // signal.
        old->deleteLater();
        return;
    }
    // The old step fades out (ease-in) while the new one fades in (ease-out).
    auto* fadeOut = new QGraphicsOpacityEffect(old);
    old->setGraphicsEffect(fadeOut);
    auto* fadeIn = new QGraphicsOpacityEffect(built);
    // The new step already lies on top of the old one, so it must start fully transparent or it
    // would flash before the fade begins.
    fadeIn->setOpacity(0.0);
    built->setGraphicsEffect(fadeIn);
    auto* group = new QParallelAnimationGroup(built);
    auto* out = new QPropertyAnimation(fadeOut, "opacity", group);
    out->setDuration(kStepFadeMs);
    out->setStartValue(1.0);
    out->setEndValue(0.0);
    out->setEasingCurve(QEasingCurve::InCubic);
    auto* in = new QPropertyAnimation(fadeIn, "opacity", group);
    in->setDuration(kStepFadeMs);
    in->setStartValue(0.0);
    in->setEndValue(1.0);
    in->setEasingCurve(QEasingCurve::OutCubic);
    group->addAnimation(out);
    group->addAnimation(in);
    // The old step stays in the stack for the 280 ms of the fade. It must not take clicks in that
    // time, or a button of a step already left could act again.
    old->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Both pages are held through QPointer, because either can be deleted before the fade is over.
    connect(group, &QAbstractAnimation::finished, this, [this, old, built = QPointer<QWidget>(built)] {
        if (old) {
            stack_->removeWidget(old);
            old->deleteLater();
        }
        // Text drawn through an effect loses its sharpness: the step stands plain once shown.
        if (built)
            built->setGraphicsEffect(nullptr);
    });
    connect(old.data(), &QObject::destroyed, group, &QAbstractAnimation::stop);
    group->start(QAbstractAnimation::DeleteWhenStopped);
}

// Builds the start page, which also shows how picking and scanning went: error_ puts a message
// under the tiles, busy_ a spinner. The two exclude each other, since prepare() clears the error
// before it sets busy_, and each failure clears busy_ before it stores an error.
QWidget* BatchImportScreen::buildSource()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = wizardScroll(column);
    auto* intro = new QVBoxLayout;
    intro->setSpacing(6);
    intro->addWidget(wizardLabel(u"把散落的 Markdown 带回Lumora"_s, 17, colors.text, QFont::Bold));
    intro->addWidget(wizardLabel(
        u"递归读取文件夹，自动搬运相对图片与 Obsidian 双链图，逐篇落成本地完整存档。"_s, 13, colors.muted));
    column->addWidget(wizardCard(colors, intro));
    QPushButton* folder = sourceTile(colors, LineIcon::Folder, u"浏览文件夹"_s,
                                     u"推荐：保留子目录、相对配图与 wikilink"_s, u"batchImportFolderTile"_s);
    // The tiles stay clickable during a scan; pick() returns at once while busy_ is set, so a
    // click then has no effect.
    connect(folder, &QPushButton::clicked, this, [this] { startDetached(chooseFolder(), kWizardTag); });
    column->addWidget(folder);
    QPushButton* files =
        sourceTile(colors, LineIcon::Article, u"多选文件"_s,
                   u"只选 .md / .markdown / .txt，本地图按缺失处理"_s, u"batchImportFilesTile"_s);
    connect(files, &QPushButton::clicked, this, [this] { startDetached(chooseFiles(), kWizardTag); });
    column->addWidget(files);
    for (const QString& line : {u"图片全部本地化才算完整存档；远程图导入时直接下载落本地"_s,
                                u"导入文章会进入现有收藏、搜索与云同步链路"_s}) {
        auto* row = new QHBoxLayout;
        auto* icon = new QLabel;
        icon->setPixmap(lineIconPixmap(LineIcon::Info, colors.muted, 16));
        row->addWidget(icon, 0, Qt::AlignTop);
        row->addWidget(wizardLabel(line, 12.5, colors.muted), 1);
        column->addLayout(row);
    }
    if (error_) {
        QLabel* error = wizardLabel(*error_, 13, QColor(0xD9, 0x3B, 0x3B));
        error->setObjectName(u"batchImportError"_s);
        column->addWidget(error);
    }
    if (busy_) {
        auto* spinner = new ProgressSpinner(24, 2.5);
        spinner->setColor(colors.accent);
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        QLabel* scanning = wizardLabel(u"正在扫描文件…"_s, 13, colors.muted);
        scanning->setAlignment(Qt::AlignHCenter);
        column->addWidget(scanning);
    }
    column->addStretch(1);
    return scroll;
}

// Lists what the scan found, with the scroll area above and the button in a footer that does not
// scroll. Articles come first, then the files that were left out together with their reasons.
QWidget* BatchImportScreen::buildPreview()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = wizardScroll(column);
    outer->addWidget(scroll, 1);
    // plan_ and selection_ are needed together: the heading comes from the selection, the counts
    // and rows from the plan. Without both, the page stays empty and has no button.
    if (!plan_ || !selection_)
        return page;
    const BatchScanResult& plan = *plan_;

    auto* summary = new QHBoxLayout;
    summary->setSpacing(12);
    auto* icon = new QLabel;
    icon->setPixmap(
        lineIconPixmap(selection_->mode == ImportFileMode::folder ? LineIcon::Folder : LineIcon::Article,
                       colors.accent, 28));
    summary->addWidget(icon, 0, Qt::AlignTop);
    auto* texts = new QVBoxLayout;
    texts->setSpacing(4);
    QLabel* name = wizardLabel(selection_->folderName, 15, colors.text, QFont::DemiBold);
    name->setWordWrap(false);
    texts->addWidget(name);
    QLabel* counts = wizardLabel(batchImportPlanSummary(plan), 13, colors.muted);
    counts->setObjectName(u"batchImportPlanSummary"_s);
    texts->addWidget(counts);
    // This flag comes from the picked selection and concerns the size of the folder. The note in
    // the report reads the result's own flag, which concerns the number of articles scanned.
    if (selection_->truncated) {
        QLabel* truncated = wizardLabel(u"文件夹超出 5000 项，已截断，请拆批导入"_s, 12.5, kDataScreenAmber);
        truncated->setObjectName(u"batchImportTruncated"_s);
        texts->addWidget(truncated);
    }
    summary->addLayout(texts, 1);
    column->addWidget(wizardCard(colors, summary));

    // Two cases lead here: nothing was found at all, or each file found was unsuitable. With 0
    // articles and 3 unsuitable files the page gives only the number 3; the rows with reasons
    // appear just when there is at least one article.
    if (plan.articles.isEmpty()) {
        column->addStretch(1);
        QLabel* note =
            wizardLabel(plan.invalid.isEmpty() ? u"这里还没有 Markdown 文件"_s : u"没有可导入的文章"_s, 15,
                        colors.text, QFont::DemiBold);
        note->setAlignment(Qt::AlignHCenter);
        column->addWidget(note);
        if (!plan.invalid.isEmpty()) {
            QLabel* more = wizardLabel(
                u"共有 "_s + QString::number(plan.invalid.size()) + u" 项不适用，略过"_s, 13, colors.muted);
            more->setAlignment(Qt::AlignHCenter);
            column->addWidget(more);
        }
        column->addStretch(1);
    } else {
        auto* list = new QVBoxLayout;
        list->setSpacing(0);
        for (const PlannedArticle& article : plan.articles) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 8, 0, 8);
            auto* lines = new QVBoxLayout;
            lines->setSpacing(2);
            QLabel* title = wizardLabel(article.parsed.title, 14, colors.text);
            title->setWordWrap(false);
            lines->addWidget(title);
            lines->addWidget(wizardLabel(batchImportArticleLine(article), 12, colors.muted));
            row->addLayout(lines, 1);
            if (article.missingCount() > 0)
                row->addWidget(wizardLabel(u"缺 "_s + QString::number(article.missingCount()) + u" 图"_s, 12,
                                           kDataScreenAmber),
                               0, Qt::AlignVCenter);
            list->addLayout(row);
        }
        for (const ScanInvalidEntry& invalid : plan.invalid) {
            // The row is a widget and not a bare layout like the article rows, because a graphics
            // effect can only be set on a widget. It dims glyph, name and reason together.
            auto* faded = new QWidget;
            faded->setObjectName(u"batchImportInvalidRow"_s);
            auto* row = new QHBoxLayout(faded);
            row->setContentsMargins(0, 8, 0, 8);
            auto* glyph = new QLabel;
            glyph->setPixmap(lineIconPixmap(LineIcon::Clear, colors.muted, 18));
            row->addWidget(glyph, 0, Qt::AlignTop);
            auto* lines = new QVBoxLayout;
            lines->setSpacing(2);
            QLabel* fileName = wizardLabel(invalid.name, 14, colors.text);
            fileName->setWordWrap(false);
            lines->addWidget(fileName);
            lines->addWidget(wizardLabel(invalid.reason, 12, colors.muted));
            row->addLayout(lines, 1);
            auto* opacity = new QGraphicsOpacityEffect(faded);
            opacity->setOpacity(0.55);
            faded->setGraphicsEffect(opacity);
            list->addWidget(faded);
        }
        column->addWidget(wizardCard(colors, list));
        column->addStretch(1);
    }
    const bool any = !plan.articles.isEmpty();
    QPushButton* next = wizardButton(any ? u"继续"_s : u"没有可导入文章"_s, colors, true);
    next->setObjectName(u"batchImportContinue"_s);
    // goOn() tests the same condition again, so the step cannot be left with an empty plan even if
    // the call comes from elsewhere.
    next->setEnabled(any);
    connect(next, &QPushButton::clicked, this, &BatchImportScreen::goOn);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->addWidget(next);
    outer->addLayout(footer);
    return page;
}

// Edits the collection choice and starts the run. Switch and field write to members on each
// change, so there is nothing to collect on start and a rebuild shows the same values.
QWidget* BatchImportScreen::buildOptions()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    QVBoxLayout* column = nullptr;
    QScrollArea* scroll = wizardScroll(column);
    if (!plan_)
        return scroll;
    auto* collection = new QVBoxLayout;
    collection->setSpacing(8);
    auto* head = new QHBoxLayout;
    auto* headTexts = new QVBoxLayout;
    headTexts->setSpacing(4);
    headTexts->addWidget(wizardLabel(u"归入合集"_s, 15, colors.text, QFont::DemiBold));
    headTexts->addWidget(
        wizardLabel(u"把这一批文章平铺放进同一个合集，之后仍可自由移出"_s, 12.5, colors.muted));
    head->addLayout(headTexts, 1);
    auto* toggle = new ToggleSwitch;
    toggle->setObjectName(u"batchImportCollectionSwitch"_s);
    toggle->setColors(colors.accent, colors.border, Qt::white);
    toggle->setChecked(createCollection_);
    head->addWidget(toggle, 0, Qt::AlignVCenter);
    collection->addLayout(head);
    auto* nameRow = new QWidget;
    auto* nameLayout = new QVBoxLayout(nameRow);
    nameLayout->setContentsMargins(0, 4, 0, 0);
    nameLayout->setSpacing(4);
    nameLayout->addWidget(wizardLabel(u"合集名"_s, 12.5, colors.muted));
    auto* field = new QLineEdit(collectionName_);
    field->setObjectName(u"batchImportCollectionName"_s);
    // prepare() cuts the suggested name to the same limit. The two must agree, because a cut made
    // here happens before the field is connected and would not reach collectionName_.
    field->setMaxLength(kCollectionNameMax);
    field->setFont(AppTheme::font(14));
    field->setStyleSheet(
        u"QLineEdit { background:%1; color:%2; border:1px solid %3; border-radius:8px;"
        u" padding:6px 8px; }"_s.arg(colors.panel.name(), colors.text.name(), colors.border.name()));
    nameLayout->addWidget(field);
    nameRow->setVisible(createCollection_);
    collection->addWidget(nameRow);
    connect(field, &QLineEdit::textChanged, this, [this](const QString& text) { collectionName_ = text; });
    // Switching off hides only the row; the typed name stays in collectionName_ and returns when
    // the switch is turned on again. chosenCollectionName() ignores it meanwhile.
    connect(toggle, &QAbstractButton::toggled, this, [this, nameRow](bool on) {
        createCollection_ = on;
        nameRow->setVisible(on);
    });
    column->addWidget(wizardCard(colors, collection));

    auto* remote = new QVBoxLayout;
    remote->setSpacing(4);
    remote->addWidget(wizardLabel(u"远程图片"_s, 15, colors.text, QFont::DemiBold));
    remote->addWidget(wizardLabel(
        u"正文里的远程图导入时直接下载落本地，不分网络类型；下载失败的会保留原链接，联网时照常显示"_s, 12.5,
        colors.muted));
    column->addWidget(wizardCard(colors, remote));
    QLabel* line = wizardLabel(batchImportOptionsLine(*plan_), 13, colors.muted);
    line->setObjectName(u"batchImportOptionsLine"_s);
    column->addWidget(line);
    QPushButton* start = wizardButton(u"开始导入"_s, colors, true);
    start->setObjectName(u"batchImportStart"_s);
    connect(start, &QPushButton::clicked, this, [this] { startDetached(startImport(), kWizardTag); });
    column->addWidget(start);
    column->addStretch(1);
    return scroll;
}

// Builds the progress page and keeps pointers to the ring and both labels, so that showProgress()
// can update them in place instead of rebuilding the page for each article.
QWidget* BatchImportScreen::buildExecuting()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* page = new QWidget;
    auto* column = new QVBoxLayout(page);
    column->setContentsMargins(32, 24, 32, 24);
    column->setSpacing(12);
    column->addStretch(1);
    ring_ = new ImportProgressRing;
    ring_->setColors(colors.accent, colors.border, colors.text);
    column->addWidget(ring_, 0, Qt::AlignHCenter);
    countLabel_ = wizardLabel({}, 14, colors.text);
    countLabel_->setObjectName(u"batchImportCount"_s);
    countLabel_->setAlignment(Qt::AlignHCenter);
    column->addWidget(countLabel_);
    titleLabel_ = wizardLabel({}, 13, colors.muted);
    titleLabel_->setObjectName(u"batchImportCurrentTitle"_s);
    titleLabel_->setAlignment(Qt::AlignHCenter);
    // Leaves room for two lines of the title and 2 pixels more: a line spacing of 18 gives 38. A
    // long title is cut there and does not push the stop button around.
    titleLabel_->setMaximumHeight(titleLabel_->fontMetrics().lineSpacing() * 2 + 2);
    column->addWidget(titleLabel_);
    // Once a stop is requested the button gives way to a note, since the article in progress is
    // still being finished and a second request would do nothing.
    if (cancelRequested_) {
        QLabel* stopping = wizardLabel(u"会在当前篇完成后停止"_s, 13, colors.muted);
        stopping->setObjectName(u"batchImportStopping"_s);
        stopping->setAlignment(Qt::AlignHCenter);
        column->addWidget(stopping);
    } else {
        auto* stop = new QPushButton(u"停止导入"_s);
        stop->setObjectName(u"batchImportStop"_s);
        stop->setCursor(Qt::PointingHandCursor);
        stop->setFlat(true);
        stop->setFont(AppTheme::font(14, QFont::DemiBold));
        stop->setStyleSheet(
            u"QPushButton { color:%1; background:transparent; border:none; padding:6px 12px; }"_s.arg(
                colors.accent.name()));
        connect(stop, &QPushButton::clicked, this, &BatchImportScreen::requestStop);
        column->addWidget(stop, 0, Qt::AlignHCenter);
    }
    column->addStretch(2);
    // The new labels are empty. Filling them from the stored numbers keeps the progress when the
    // page is rebuilt in the middle of a run by a theme change or a stop request.
    showProgress(done_, total_, currentTitle_);
    return page;
}

// Shows result_ as a headline with counts, followed by up to three lists: failed articles, images
// left out and files outside the scan. Each list appears only when it has rows.
QWidget* BatchImportScreen::buildReport()
{
    const PaperThemeData& colors = paperThemeData(services_.theme->current());
    auto* page = new QWidget;
    auto* outer = new QVBoxLayout(page);
    outer->setContentsMargins(0, 0, 0, 0);
    QVBoxLayout* column = nullptr;
    outer->addWidget(wizardScroll(column), 1);
    if (!result_)
        return page;
    const BatchImportResult& result = *result_;
    auto* head = new QVBoxLayout;
    head->setSpacing(6);
    auto* headline = new QHBoxLayout;
    QLabel* mark = wizardLabel(stoppedByUser_ ? u"❚❚"_s : u"✓"_s, 18, colors.accent, QFont::Bold);
    mark->setWordWrap(false);
    headline->addWidget(mark);
    QLabel* title = wizardLabel(stoppedByUser_ ? u"已停止，完成的都已保留"_s : u"导入完成"_s, 17, colors.text,
                                QFont::Bold);
    title->setObjectName(u"batchImportReportTitle"_s);
    headline->addWidget(title, 1);
    head->addLayout(headline);
    QLabel* counts = wizardLabel(batchImportResultCounts(result), 13, colors.muted);
    counts->setObjectName(u"batchImportReportCounts"_s);
    head->addWidget(counts);
    if (result.collectionDegraded)
        head->addWidget(wizardLabel(u"合集未创建或未全部加入，文章本身已正常导入"_s, 12.5, kDataScreenAmber));
    if (result.truncated)
        head->addWidget(wizardLabel(u"单次最多扫描 1000 篇，余下请拆批导入"_s, 12.5, kDataScreenAmber));
    column->addWidget(wizardCard(colors, head));

    const auto addRows = [&](const QString& heading, const QList<std::pair<QString, QString>>& rows) {
        column->addWidget(wizardLabel(heading, 14, colors.text, QFont::DemiBold));
        auto* list = new QVBoxLayout;
        list->setSpacing(8);
        for (const auto& [left, right] : rows) {
            auto* row = new QHBoxLayout;
            row->addWidget(wizardLabel(left, 13, colors.text), 1);
            QLabel* why = wizardLabel(right, 12.5, colors.muted);
            why->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
            row->addWidget(why, 1);
            list->addLayout(row);
        }
        column->addWidget(wizardCard(colors, list));
    };
    const QList<BatchImportEntryResult> failures = result.failures();
    if (!failures.isEmpty()) {
        QList<std::pair<QString, QString>> rows;
        for (const BatchImportEntryResult& entry : failures)
            rows.append({entry.planned.parsed.title, entry.message.value_or(u"导入失败"_s)});
        addRows(u"失败明细"_s, rows);
    }
    QList<std::pair<QString, QString>> leftOut;
    // Goes through all entries and not only the failed ones, because an article can be imported
    // while some of its images are left out. The title stands before the image name to tell which
    // article it belongs to.
    for (const BatchImportEntryResult& entry : result.entries) {
        for (const LeftOutImage& image : entry.leftOutImages)
            leftOut.append({u"《"_s + entry.planned.parsed.title + u"》"_s + image.name, image.reason});
    }
    if (!leftOut.isEmpty())
        addRows(u"未导入的图片"_s, leftOut);
    if (!result.invalid.isEmpty()) {
        QList<std::pair<QString, QString>> rows;
        for (const ScanInvalidEntry& invalid : result.invalid)
            rows.append({invalid.name, invalid.reason});
        addRows(u"未纳入扫描"_s, rows);
    }
    column->addStretch(1);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(16, 8, 16, 16);
    footer->setSpacing(8);
    // Retrying makes sense only with failures, and retryFailed() checks this again. Finish is
    // offered in either case.
    if (!failures.isEmpty()) {
        QPushButton* retry = wizardButton(u"重试失败项"_s, colors, false);
        retry->setObjectName(u"batchImportRetry"_s);
        connect(retry, &QPushButton::clicked, this, [this] { startDetached(retryFailed(), kWizardTag); });
        footer->addWidget(retry);
    }
    QPushButton* finish = wizardButton(u"完成"_s, colors, true);
    finish->setObjectName(u"batchImportFinish"_s);
    connect(finish, &QPushButton::clicked, this, &BatchImportScreen::closePage);
    footer->addWidget(finish);
    outer->addLayout(footer);
    return page;
}

// Stores the values first and then updates whichever widgets exist. That way progress that arrives
// while no progress page is up is not lost. An empty title means that no article has begun yet and
// shows the preparing text.
void BatchImportScreen::showProgress(int done, int total, const QString& title)
{
    done_ = done;
    total_ = total;
    currentTitle_ = title;
    if (ring_)
        ring_->setProgress(done, total);
    if (countLabel_)
        countLabel_->setText(QString::number(done) + u" / "_s + QString::number(total));
    if (titleLabel_)
        titleLabel_->setText(title.isEmpty() ? u"正在准备…"_s : u"《"_s + title + u"》"_s);
}

QCoro::Task<> BatchImportScreen::chooseFolder()
{
    QCoro::Task<> picking = pick(true);
    co_await std::move(picking);
}

QCoro::Task<> BatchImportScreen::chooseFiles()
{
    QCoro::Task<> picking = pick(false);
    co_await std::move(picking);
}

// Common path of both tiles: open the picker, then scan what was chosen. It refuses during a scan
// or a run, which also keeps plan_ from being replaced while the engine works on it.
QCoro::Task<> BatchImportScreen::pick(bool folder)
{
    if (busy_ || importing_)
        co_return;
    std::optional<SelectedBatchSource> selection;
    try {
        QCoro::Task<std::optional<SelectedBatchSource>> picking =
            folder ? pickBatchFolder(*services_.dialogs, this) : pickBatchFiles(*services_.dialogs, this);
        selection = co_await boundTo(this, std::move(picking));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kWizardTag, folder ? u"pick folder failed"_s : u"pick files failed"_s);
        busy_ = false;
        error_ = folder ? u"无法读取该文件夹，请重新选择"_s : u"无法读取所选文件，请重新选择"_s;
        rebuild(false);
        co_return;
    }
    // No selection means that nothing was picked. The page stays as it was, with an earlier plan
    // or error still in place.
    if (!selection)
        co_return;
    QCoro::Task<> preparing = prepare(std::move(*selection));
    co_await std::move(preparing);
}

// Takes the selection over, resets what belonged to the previous one and scans the files into a
// plan. It shows the source step with its spinner meanwhile and moves to the preview only when the
// scan succeeds.
QCoro::Task<> BatchImportScreen::prepare(SelectedBatchSource selection)
{
    selection_ = std::move(selection);
    plan_.reset();
    error_.reset();
    busy_ = true;
    step_ = Step::source;
    // A folder suggests a collection named after it, while loose files start with the switch off.
    // A folder name of 55 characters is cut to its first 40.
    createCollection_ = selection_->mode == ImportFileMode::folder;
    collectionName_ = selection_->folderName.left(kCollectionNameMax);
    rebuild(false);
    // The scan works on a copy held in the coroutine frame and not on selection_, so its items and
    // image index stay in place across the wait. The reader holds another copy, as it may be
    // called at any time during the scan.
    const SelectedBatchSource source = *selection_;
    ImportItemReader read = [source](const ImportFileItem& item) {
        return source.read(item);
    };
    BatchScanResult plan;
    try {
        QCoro::Task<BatchScanResult> scanning =
            buildImportPlan(source.imageIndex, source.items, source.mode, std::move(read), *services_.clock);
        plan = co_await boundTo(this, std::move(scanning));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kWizardTag, u"scan failed"_s);
        busy_ = false;
        error_ = u"扫描失败，请检查文件后重试"_s;
        rebuild(false);
        co_return;
    }
    // Only the mode, the counts and the estimated size go into the log; titles and file names stay
    // out of it.
    UnifiedLog::behavior(u"batch_import_scan"_s,
                         {.input = Json{{"mode", source.mode == ImportFileMode::folder ? "folder" : "files"}},
                          .output = Json{{"valid", int(plan.articles.size())},
                                         {"invalid", int(plan.invalid.size())},
                                         {"truncated", plan.truncated},
                                         {"estimatedBytes", plan.estimatedBytes}}});
    plan_ = std::move(plan);
    // busy_ has to be cleared before the preview is shown, because back() leaves the preview for
    // the source step only when no scan is running.
    busy_ = false;
    goTo(Step::preview);
}

void BatchImportScreen::goOn()
{
    if (step_ == Step::preview && plan_ && !plan_->articles.isEmpty())
        goTo(Step::options);
}

// Nullopt means that no collection is wanted. With the switch on, a name of blanks only becomes an
// empty string, which is a different value and still goes to the engine.
std::optional<QString> BatchImportScreen::chosenCollectionName() const
{
    if (!createCollection_)
        return std::nullopt;
    return collectionName_.trimmed();
}

BatchImportProgress BatchImportScreen::progressCallback()
{
    // The callback holds a QPointer and not a bare this, so progress reported after the screen has
    // been destroyed is dropped.
    return [page = QPointer<BatchImportScreen>(this)](int done, int total, const QString& title) {
        if (page)
            page->showProgress(done, total, title);
    };
}

BatchImportStopTest BatchImportScreen::stopTest() const
{
    // Copies the shared pointer, so the flag can be read even after the screen is gone. stopFlag_
    // must have been created before this call, as the test dereferences it without a check; both
    // runs do so.
    return [flag = stopFlag_] {
        return *flag;
    };
}

// Runs the whole plan with a new engine and ends on the report in either case, success or
// exception. A second click while a run is going returns at once through importing_.
QCoro::Task<> BatchImportScreen::startImport()
{
    if (!plan_ || !selection_ || plan_->articles.isEmpty() || importing_)
        co_return;
    // The engine is kept in a member because retryFailed() goes on with the same one, including
    // the source tree it was given here.
    engine_ =
        std::make_shared<BatchImportEngine>(selection_->treeSource, *services_.repository,
                                            *services_.collections, services_.network, services_.download);
    // Each run gets a flag of its own. A stop test left over from an earlier run keeps reading the
    // old flag, and a stop requested then cannot end the new run.
    stopFlag_ = std::make_shared<bool>(false);
    cancelRequested_ = false;
    stoppedByUser_ = false;
    result_.reset();
    done_ = 0;
    total_ = int(plan_->articles.size());
    currentTitle_.clear();
    // Everything the progress page reads is set by now, and importing_ is raised before the first
    // wait, so no other click can slip in between and start a second run.
    importing_ = true;
    goTo(Step::executing);
    BatchImportResult result;
    try {
        QCoro::Task<BatchImportResult> running =
            engine_->execute(chosenCollectionName(), progressCallback(), *plan_, stopTest());
        result = co_await boundTo(this, std::move(running));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kWizardTag, u"execute failed"_s);
        result = everyArticleFailed(*plan_);
    }
    importing_ = false;
    // A stop request alone does not count. If it comes during the last of 5 articles and none is
    // reported as cancelled, the report says the import is complete, not stopped.
    stoppedByUser_ = cancelRequested_ && result.cancelled > 0;
    result_ = std::move(result);
    goTo(Step::report);
}

// Runs the failed articles again, using the engine of the first run and the collection choice as
// it stands now. With 3 failures among 10 articles the progress counts from 0 to 3, not to 10.
QCoro::Task<> BatchImportScreen::retryFailed()
{
    if (!result_ || !engine_ || result_->failures().isEmpty() || importing_)
        co_return;
    stopFlag_ = std::make_shared<bool>(false);
    cancelRequested_ = false;
    stoppedByUser_ = false;
    done_ = 0;
    total_ = int(result_->failures().size());
    currentTitle_.clear();
    importing_ = true;
    goTo(Step::executing);
    // The copy lives in the coroutine frame, so the engine has a stable input for the whole run
    // and the handler below can restore the earlier report if the retry throws.
    const BatchImportResult previous = *result_;
    try {
        QCoro::Task<BatchImportResult> running =
            engine_->retryFailed(chosenCollectionName(), progressCallback(), previous, stopTest());
        BatchImportResult result = co_await boundTo(this, std::move(running));
        stoppedByUser_ = cancelRequested_ && result.cancelled > 0;
        result_ = std::move(result);
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        logCaught(kWizardTag, u"retry failed"_s);
        result_ = previous;
    }
    importing_ = false;
    goTo(Step::report);
}

// Asks the run to stop through the shared flag; the run itself is not torn down here. The early
// return makes repeated requests harmless and covers a run that has ended meanwhile, for example
// while the leave question was open.
void BatchImportScreen::requestStop()
{
    if (!importing_ || cancelRequested_)
        return;
    cancelRequested_ = true;
    *stopFlag_ = true;
    // Replaces the stop button with the note that the current article will still be finished.
    if (step_ == Step::executing)
        rebuild(false);
}

// Tells whether the page may close now. During a scan or with the question already open the answer
// is no; without a run it is yes. During a run the user is asked first, but once a stop has been
// requested the next attempt may leave without a question.
QCoro::Task<bool> BatchImportScreen::mayLeave()
{
    if (busy_ || leaveQuestionOpen_)
        co_return false;
    if (!importing_)
        co_return true;
    if (cancelRequested_)
        co_return true;
    // Set before the wait, so that pressing back again while the dialog is up does not open a
    // second one. It is cleared on the failure path as well, or the page could no longer be left.
    leaveQuestionOpen_ = true;
    bool stop = false;
    try {
        QCoro::Task<bool> asking = confirmAction(
            this, u"停止导入？"_s, u"已完成的文章会保留，当前篇完成后停止，不会留下半篇内容。"_s,
            {.cancelText = u"继续导入"_s, .confirmText = u"停止"_s});
        stop = co_await boundTo(this, std::move(asking));
    } catch (const OwnerGone&) {
        throw;
    } catch (...) {
        // If the question cannot be shown, stop keeps its value false: the import goes on and the
        // page stays open.
        logCaught(kWizardTag, u"leave question failed"_s);
    }
    leaveQuestionOpen_ = false;
    if (stop)
        requestStop();
    // Agreeing to stop still does not close the page. It stays until the current article is done
    // and then shows the report of what was imported.
    co_return false;
}

// Goes one step back from the preview and the options, and tries to leave the page from the other
// steps. The report therefore closes instead of returning to the options of a finished run.
QCoro::Task<> BatchImportScreen::back()
{
    if (step_ == Step::preview && !busy_) {
        goTo(Step::source);
        co_return;
    }
    if (step_ == Step::options) {
        if (!busy_ && !importing_)
            goTo(Step::preview);
        co_return;
    }
    QCoro::Task<bool> asking = mayLeave();
    // The answer may come long after the call, so the wait is bound to the screen and closePage()
    // runs only if it still exists.
    const bool leave = co_await boundTo(this, std::move(asking));
    if (leave)
        closePage();
}

// The finish button and back() both end here. The finish button skips mayLeave(), which is
// possible because the report is shown only after importing_ has been cleared.
void BatchImportScreen::closePage()
{
    TovaniPageHost::close(this);
}
