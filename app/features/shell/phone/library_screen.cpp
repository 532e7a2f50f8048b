/*
 * Puts the phone library together and connects its widgets to one shared state object. Gestures on
 * the list arrive as rows, are resolved to articles through the model and become calls or detached
 * coroutines on the state, which answers with signals. Its changed signal and a theme change run
 * rebuild(), while a change of selection runs publishBar(), which makes the multi-select bar and
 * hands it to the provider or withdraws it. The signals are connected before the state starts, so
 * what starting emits is not lost.
 */
#include "app/features/shell/phone/library_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/ui/show_vask_sheet.h"
#include "account/src/ui/vask_menu_row.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/shell/phone/library_list_delegate.h"
#include "app/features/shell/phone/library_list_model.h"
#include "app/features/shell/phone/library_list_view.h"
#include "app/features/shell/phone/library_multi_select_bar.h"
#include "app/features/shell/phone/library_screen_parts.h"
#include "app/ui/line_icons.h"
#include "app/ui/touch_scrolling.h"

#include <QFrame>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kScreenTag = u"LibraryScreen"_s;

// The rows of the action sheet, as the sheet answers which was chosen.
enum class LibrarySheetRow { multiSelect, status, star, collection, original, refetch, remove };

} // namespace

// Members are initialised in the order the class declares them, so state_ must be declared before
// the widgets given *state_, and area_ before its pages. The destructor uses the provider again,
// so that must outlive the screen.
LibraryScreen::LibraryScreen(LibraryScreenDeps deps, StartupReady* startupReady,
                             LibraryMultiSelectBarProvider& bars, QWidget* parent)
    : QWidget(parent)
    , state_(new LibraryScreenState(std::move(deps), this))
    , bars_(bars)
    , appBar_(new LibraryAppBar(*state_, this))
    , banner_(new LibraryClipboardBanner(*state_, this))
    , filterBar_(new LibraryFilterBar(*state_, this))
    , area_(new QStackedWidget(this))
    , status_(new LibraryStatusView(*state_, area_))
    , list_(new LibraryListView(area_))
    , model_(new LibraryListModel(*state_, this))
    , delegate_(new LibraryListDelegate(this))
{
    setFocusPolicy(Qt::StrongFocus);
    state_->setContext(this);
    // The phone's back gesture ends multi-select, as Escape does.
    new EdgeSwipeBack(this, [this] { handleBack(); });
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(appBar_);
    column->addWidget(banner_);
    column->addWidget(filterBar_);
    column->addWidget(area_, 1);
    area_->addWidget(status_);
    area_->addWidget(list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);

    connect(state_, &LibraryScreenState::changed, this, &LibraryScreen::rebuild);
    connect(state_, &LibraryScreenState::selectionChanged, this, &LibraryScreen::publishBar);
    connect(state_, &LibraryScreenState::revealNewest, this, [this] {
        // Back to the newest save at the top.
        list_->verticalScrollBar()->setValue(0);
    });
    connect(state_->deps().theme, &Notifier::changed, this, &LibraryScreen::rebuild);
    connect(list_, &LibraryListView::tapped, this,
            [this](const QModelIndex& index) { onTapped(index.row()); });
    connect(list_, &LibraryListView::longPressed, this,
            [this](const QModelIndex& index) { onLongPressed(index.row()); });
    connect(list_, &LibraryListView::viewportWidthChanging, this,
            [this](int width) { delegate_->setRowWidth(width); });
    connect(list_, &LibraryListView::pullRequested, this, [this] {
        if (list_->refreshing())
            return;
        list_->setRefreshing(true);
        // The coroutine takes the screen as an argument instead of capturing it: arguments are
        // copied into its frame, while captures live in the lambda object, which is gone before
        // the refresh ends.
        startDetached(
            [](LibraryScreen* screen) -> QCoro::Task<> {
                QCoro::Task<> refreshing = screen->state().pullToRefresh();
                co_await boundTo(screen, std::move(refreshing));
                screen->list()->setRefreshing(false);
            }(this),
            kScreenTag);
    });
    // The saving cards' spinner turns while any is shown.
    spin_.setInterval(50);
    connect(&spin_, &QTimer::timeout, this, [this] {
        // Each tick adds 0.04, so 25 ticks of 50 ms make a turn in 1.25 seconds; fmod wraps the
        // phase at 1.
        phase_ = std::fmod(phase_ + 0.04, 1.0);
        delegate_->setPhase(phase_);
        list_->viewport()->update();
    });
    rebuild();
    state_->start(startupReady);
}

// Only the screen's own bar is withdrawn; otherwise the provider would go on offering a bar whose
// state is destroyed along with the screen.
LibraryScreen::~LibraryScreen()
{
    // The bar goes with the mode.
    if (bar_ && bars_.bar() == bar_)
        bars_.setBar(nullptr);
}

bool LibraryScreen::listShown() const
{
    return area_->currentWidget() == list_;
}

void LibraryScreen::rebuild()
{
    const PaperThemeData colors = paperThemeData(state_->deps().theme->current());
    // Sheets opened over the screen take light or dark from its window colour.
    if (palette().color(QPalette::Window) != colors.page ||
        palette().color(QPalette::WindowText) != colors.text) {
        QPalette own = palette();
        own.setColor(QPalette::Window, colors.page);
        own.setColor(QPalette::WindowText, colors.text);
        setPalette(own);
    }
    // Set only on a real difference, since a new palette sends change events to the widgets. The
    // list also fills its refresh indicator's disc with Base, which therefore matches the page.
    if (list_->palette().color(QPalette::Base) != colors.page) {
        QPalette listPalette = list_->palette();
        listPalette.setColor(QPalette::Base, colors.page);
        listPalette.setColor(QPalette::Window, colors.page);
        list_->setPalette(listPalette);
        list_->viewport()->setPalette(listPalette);
    }
    list_->setAccent(colors.accent);
    delegate_->setColors(colors);
    appBar_->sync();
    banner_->sync();
    filterBar_->setVisible(!state_->multiSelect());
    filterBar_->sync();

    const LibraryListContent& view = state_->view();
    // The order matters. A failed first load wins even over saving cards, while a failure after
    // loading shows only when there are no rows. Loading is tested before the empty kinds, because
    // a library with no articles yet composes as empty and would claim that nothing is saved.
    // Before loading ends, one saving card is enough to show the list.
    if (state_->loadFailed() && !state_->loaded()) {
        status_->showKind(LibraryStatusView::Kind::failed);
        area_->setCurrentWidget(status_);
    } else if (state_->loadFailed() && view.rows.isEmpty()) {
        status_->showKind(LibraryStatusView::Kind::failed);
        area_->setCurrentWidget(status_);
    } else if (!state_->loaded() && view.rows.isEmpty()) {
        status_->showKind(LibraryStatusView::Kind::loading);
        area_->setCurrentWidget(status_);
    } else if (view.empty == LibraryListContent::Empty::library) {
        status_->showKind(LibraryStatusView::Kind::emptyLibrary);
        area_->setCurrentWidget(status_);
    } else if (view.empty == LibraryListContent::Empty::filtered) {
        status_->showKind(LibraryStatusView::Kind::filteredEmpty);
        area_->setCurrentWidget(status_);
    } else {
        area_->setCurrentWidget(list_);
    }
    // The delegate gets its colours and width before the reset makes the view lay out its rows
    // again. The reset also invalidates the pressed row, so a tap under way at this moment is
    // dropped.
    delegate_->setRowWidth(list_->viewport()->width());
    model_->refresh();
    const bool saving = !state_->pendingUrls().isEmpty();
    // start() on a running timer begins its interval again, so frequent rebuilds would hold the
    // spinner still.
    if (saving && !spin_.isActive())
        spin_.start();
    else if (!saving)
        spin_.stop();
    update();
}

void LibraryScreen::publishBar()
{
    appBar_->sync();
    if (!state_->multiSelect()) {
        // The bar is withdrawn but not deleted, since the shell owns what it was given; entering
        // the mode again makes another.
        if (bars_.bar() == bar_)
            bars_.setBar(nullptr);
        bar_ = nullptr;
        return;
    }
    if (!bar_)
        bar_ = new LibraryMultiSelectBar(*state_);
    // Brought up to date before it is handed over. Publishing the same bar again is silent, so
    // toggling one more article doesn't signal the shell.
    bar_->sync();
    bars_.setBar(bar_);
}

void LibraryScreen::onTapped(int row)
{
    if (row < 0 || row >= model_->rowCount())
        return;
    const std::optional<Article> article = model_->articleAt(row);
    // A saving card has no article yet, so a tap on it does nothing.
    if (!article)
        return;
    if (state_->multiSelect()) {
        // The stale card repeats an article that has its own row, so it takes no part in
        // selection; outside multi-select it opens like an ordinary row.
        if (model_->rowAt(row).kind == LibraryRow::Kind::article)
            state_->toggleSelection(article->id);
        return;
    }
    startDetached(state_->openArticle(*article), kScreenTag);
}

void LibraryScreen::onLongPressed(int row)
{
    // The range test must come first, because rowAt() doesn't check its argument. Saving and stale
    // cards have no action sheet.
    if (row < 0 || row >= model_->rowCount() || model_->rowAt(row).kind != LibraryRow::Kind::article)
        return;
    const std::optional<Article> article = model_->articleAt(row);
    if (!article)
        return;
    if (state_->multiSelect()) {
        state_->toggleSelection(article->id);
        return;
    }
    startDetached(showArticleActionSheet(*article), kScreenTag);
}

// Shows the sheet, waits for the chosen row and runs the matching action on the state. The article
// is taken by value, so the coroutine keeps its own copy even if the list is recomposed while the
// sheet is open.
QCoro::Task<> LibraryScreen::showArticleActionSheet(Article article)
{
    const PaperThemeData colors = paperThemeData(state_->deps().theme->current());
    const QColor iconColor = colors.text;
    const bool read = article.status == ArticleStatus::Read;
    const bool starred = article.starred;
    const bool hasUrl = !article.url.isEmpty();
    const bool bare = !article.contentPath;
    // The builder holds copies of these facts, so the sheet's wording follows the article as it
    // was when the sheet was asked for.
    VaskBodyBuilder body = [=](VaskSheetScope& scope) -> QWidget* {
        auto* column = new QWidget;
        auto* layout = new QVBoxLayout(column);
        layout->setContentsMargins(0, 0, 0, 8);
        layout->setSpacing(0);
        const auto add = [&](LibrarySheetRow row, LineIcon icon, const QString& label,
                             std::optional<QString> subtitle = std::nullopt, bool filled = false,
                             bool danger = false) {
            // The callback copies row, because add's parameter is gone by the time of a click, but
            // only refers to the scope, which has to outlive the menu rows.
            auto* item = new VaskMenuRow(
                lineIcon(icon, danger ? QColor(0xD9, 0x3F, 0x3F) : iconColor, 22, filled), label,
                std::move(subtitle), [&scope, row] { scope.close(int(row)); }, danger, column);
            layout->addWidget(item);
        };
        add(LibrarySheetRow::multiSelect, LineIcon::Receipt, u"选择多项"_s, u"批量管理与整理多篇文章"_s);
        add(LibrarySheetRow::status, read ? LineIcon::Unread : LineIcon::CloudDone,
            read ? u"标为未读"_s : u"标为已读"_s);
        add(LibrarySheetRow::star, LineIcon::Star, starred ? u"取消标星"_s : u"标星"_s, std::nullopt,
            starred);
        add(LibrarySheetRow::collection, LineIcon::FolderNew, u"加入合集"_s);
        if (hasUrl)
            add(LibrarySheetRow::original, LineIcon::Link, u"打开原文"_s);
        if (bare)
            add(LibrarySheetRow::refetch, LineIcon::Sync, u"重新抓取正文"_s,
                u"用内置浏览器打开加载自动抓取"_s);
        auto* divider = new QFrame;
        divider->setFixedHeight(1);
        divider->setStyleSheet(u"QFrame { background: %1; border: none; }"_s.arg(colors.border.name()));
        layout->addWidget(divider);
        add(LibrarySheetRow::remove, LineIcon::Bin, u"删除文章"_s, std::nullopt, false, true);
        return column;
    };
    VaskSheetOptions options;
    options.title = article.title;
    options.titleMaxLines = 1;
    options.showClose = false;
    QCoro::Task<std::optional<int>> asking = showVaskSheet<int>(this, std::move(body), std::move(options));
    const std::optional<int> chosen = co_await boundTo(this, std::move(asking));
    // Tests for an answer, not for its value: multiSelect is 0 and still a choice.
    if (!chosen)
        co_return;
    LibraryScreenState& state = *state_;
    // The int given to scope.close() becomes a row again. Where the article is moved into an
    // action it isn't read afterwards. Unlike the wait for the sheet, these awaits aren't wrapped
    // in boundTo, and nothing after them touches the screen.
    switch (LibrarySheetRow(*chosen)) {
    case LibrarySheetRow::multiSelect:
        state.enterMultiSelect(article.id);
        co_return;
    case LibrarySheetRow::status: {
        QCoro::Task<> running = state.markStatus(std::move(article));
        co_await std::move(running);
        co_return;
    }
    case LibrarySheetRow::star: {
        QCoro::Task<> running = state.toggleStar(std::move(article));
        co_await std::move(running);
        co_return;
    }
    case LibrarySheetRow::collection: {
        QCoro::Task<> running = state.editMembership(std::move(article));
        co_await std::move(running);
        co_return;
    }
    case LibrarySheetRow::original: {
        QCoro::Task<> running = state.openOriginal(std::move(article));
        co_await std::move(running);
        co_return;
    }
    case LibrarySheetRow::refetch: {
        QCoro::Task<> running = state.refetch(std::move(article));
        co_await std::move(running);
        co_return;
    }
    case LibrarySheetRow::remove: {
        QCoro::Task<> running = state.confirmDelete(std::move(article));
        co_await std::move(running);
        co_return;
    }
    }
}

// Returns whether the back step was used up. The edge swipe ignores the answer; Escape needs it,
// so that the key passes on to the base class when multi-select is off.
bool LibraryScreen::handleBack()
{
    if (!state_->multiSelect())
        return false;
    state_->exitMultiSelect();
    return true;
}

void LibraryScreen::keyPressEvent(QKeyEvent* event)
{
    if (event->key() == Qt::Key_Escape && handleBack()) {
        event->accept();
        return;
    }
    QWidget::keyPressEvent(event);
}

void LibraryScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(state_->deps().theme->current()).page);
}
