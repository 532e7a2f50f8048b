/*
 * Shows the recycle bin and carries out restore, purge and empty on it. The constructor builds a
 * spinner, an empty state and a list, then starts reload, which reads the bin and passes the
 * result to showItems. A click on the list is matched to a painted button by clickAt, which starts
 * restore or purge as a detached coroutine; the two destructive actions ask first. A successful
 * action ends in another reload, so the list comes from storage and is not edited in place. The
 * model holds the only item list, and each reload invalidates pointers into it.
 */
#include "app/features/mine/recycle_bin_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/providers/notifier.h"
#include "account/src/ui/show_vask_sheet.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/recycle_bin.h"
#include "app/features/mine/recycle_bin_list.h"
#include "app/features/mine/recycle_bin_texts.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/left_click_forwarder.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"

#include <QEvent>
#include <QLabel>
#include <QListView>
#include <QMouseEvent>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kRecycleBinTag = u"RecycleBinScreen"_s;

// The yes/no sheet before a purge; closing it any other way is a no.
QCoro::Task<bool> confirmBinAction(QWidget* context, QString title, QString message, QString confirmLabel)
{
    VaskBodyBuilder body = [message](VaskSheetScope&) -> QWidget* {
        auto* label = new QLabel(message);
        label->setWordWrap(true);
        QFont font = AppTheme::font();
        font.setPixelSize(14);
        label->setFont(font);
        return label;
    };
    // Both buttons close the sheet with a value; the sheet has no close button of its own. A sheet
    // that ends without a value is turned into false below.
    VaskSheetOptions options{
        .title = std::move(title),
        .showClose = false,
        .actions = {VaskAction::closing(std::move(confirmLabel), VaskActionStyle::DangerFilled, true),
                    VaskAction::closing(u"取消"_s, VaskActionStyle::Secondary, false)}};
    QCoro::Task<std::optional<bool>> asking =
        showVaskSheet<bool>(context, std::move(body), std::move(options));
    const std::optional<bool> answer = co_await std::move(asking);
    co_return answer.value_or(false);
}

} // namespace

RecycleBinScreen::RecycleBinScreen(RecycleBinServices services, QWidget* parent)
    : QWidget(parent)
    , services_(std::move(services))
{
    // Tested before anything is built, since the members are used without further checks later.
    // The back action may be empty.
    if (!services_.repository || !services_.recycleBin || !services_.theme || !services_.toast)
        throw std::invalid_argument("RecycleBinScreen needs its repository, recycle bin, theme and toast");
    PaperThemeController& theme = *services_.theme;
    // A plain QWidget subclass needs this attribute for its style sheet background to be painted.
    setAttribute(Qt::WA_StyledBackground);
    AppTheme::setRole(this, WidgetRole::page);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(theme, u"回收站"_s, this);
    appBar_->setOnBack(services_.onBack);
    emptyButton_ = new QPushButton(u"清空"_s);
    emptyButton_->setFlat(true);
    emptyButton_->setCursor(Qt::PointingHandCursor);
    // Stays hidden until showItems finds at least one item, so it can't be pressed during the
    // first load.
    emptyButton_->hide();
    appBar_->addAction(emptyButton_);
    connect(emptyButton_, &QPushButton::clicked, this, [this] { startDetached(emptyBin(), kRecycleBinTag); });
    column->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    spinnerBox_ = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerBox_);
    auto* spinner = new ProgressSpinner(28, 2.5, spinnerBox_);
    spinner->setColor(paperThemeData(theme.current()).accent);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    body_->addWidget(spinnerBox_);
    empty_ = new EmptyStateView(theme, LineIcon::Bin, u"回收站空空如也"_s,
                                u"移入回收站的文章会在这里保留 30 天，\n离线图片与划线想法都可随时找回。"_s,
                                body_);
    body_->addWidget(empty_);
    model_ = new RecycleBinListModel(this);
    list_ = new QListView(body_);
    enableTouchFlick(list_);
    delegate_ = new RecycleBinCardDelegate(theme, list_);
    list_->setModel(model_);
    list_->setItemDelegate(delegate_);
    list_->setFrameShape(QFrame::NoFrame);
    list_->setSelectionMode(QAbstractItemView::NoSelection);
    list_->setFocusPolicy(Qt::NoFocus);
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // A new width can change where titles break and so the row heights, hence the layout is done
    // again on resize.
    list_->setResizeMode(QListView::Adjust);
    // Rows are laid out 100 at a time with the event loop running between, as each height needs
    // text to be measured.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(100);
    // The buttons in a card are only painted, so clicks are taken from the viewport and matched by
    // position.
    list_->viewport()->installEventFilter(new LeftClickForwarder([this](QPoint at) { clickAt(at); }, this));
    list_->viewport()->setAutoFillBackground(false);
    body_->addWidget(list_);
    column->addWidget(body_, 1);
    body_->setCurrentWidget(spinnerBox_);

    connect(&theme, &Notifier::changed, this, &RecycleBinScreen::applyTheme);
    applyTheme();
    // Started last: the task runs at once up to its first suspension and needs the model and pages
    // in place.
    startDetached(reload(), kRecycleBinTag);
}

const QList<RecycleBinItem>& RecycleBinScreen::items() const
{
    return model_->items();
}

QWidget* RecycleBinScreen::shownBody() const
{
    return body_->currentWidget();
}

// Reads into a local list and hands it over at the end, so the old rows stay visible during the
// wait. A failed read passes on an empty list, which also clears rows shown before.
QCoro::Task<> RecycleBinScreen::reload()
{
    QList<RecycleBinItem> items;
    try {
        QCoro::Task<QList<RecycleBinItem>> listing = services_.recycleBin->listRecycleBin();
        QList<RecycleBinItem> listed = co_await boundTo(this, std::move(listing));
        items = std::move(listed);
    } catch (const OwnerGone&) {
        // Passed on without reaching showItems, because the screen's widgets must not be touched
        // once it is gone.
        throw;
    } catch (const std::exception&) {
        // A failed listing shows the empty state.
        logCaught(kRecycleBinTag, u"list failed: "_s, {.level = LogLevel::Warn});
    }
    showItems(std::move(items));
}

// The button and the page both follow from the model's new content, so they agree with the list
// after each load.
void RecycleBinScreen::showItems(QList<RecycleBinItem> items)
{
    loaded_ = true;
    model_->setItems(std::move(items));
    const bool empty = model_->items().isEmpty();
    emptyButton_->setVisible(!empty);
    // The cast gives both branches one pointer type, which the conditional operator needs here.
    body_->setCurrentWidget(empty ? static_cast<QWidget*>(empty_) : list_);
}

void RecycleBinScreen::toast(const QString& text)
{
    services_.toast(this, text);
}

// Points into the model's list: use it before the next co_await, as a reload may replace the list
// meanwhile.
const RecycleBinItem* RecycleBinScreen::itemById(const QString& id) const
{
    for (const RecycleBinItem& item : model_->items()) {
        if (item.article.id == id)
            return &item;
    }
    return nullptr;
}

// Clicks beside the rows or on the banner do nothing.
void RecycleBinScreen::clickAt(QPoint point)
{
    const QModelIndex index = list_->indexAt(point);
    if (!index.isValid())
        return;
    const RecycleBinItem* item = model_->itemAt(index.row());
    if (!item)
        return;
    const QRect rect = list_->visualRect(index);
    // Turns the viewport point into a row point. With a banner of 36 and a first row of 86, the
    // second card starts at y 122, so a click at y 180 is tested at 58.
    switch (RecycleBinCardDelegate::hitAt(*item, rect.width(), point - rect.topLeft())) {
    case RecycleBinHit::None:
        return;
    case RecycleBinHit::Restore:
        // The id is copied into the coroutine, which therefore does not depend on `item` after a
        // reload.
        startDetached(restore(item->article.id), kRecycleBinTag);
        return;
    case RecycleBinHit::Purge:
        startDetached(purge(item->article.id), kRecycleBinTag);
        return;
    }
}

// Asks nothing first, unlike the other two actions. An empty result shows no message but still
// reloads; an exception shows the failure message and leaves the list as it is.
QCoro::Task<> RecycleBinScreen::restore(QString articleId)
{
    try {
        QCoro::Task<std::optional<Article>> restoring = services_.repository->restore(articleId);
        const std::optional<Article> restored = co_await boundTo(this, std::move(restoring));
        if (restored)
            toast(u"已恢复到文章库"_s);
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kRecycleBinTag, u"restore failed ("_s + articleId + u")"_s);
        toast(u"恢复失败，请重试"_s);
        co_return;
    }
    // Kept outside the try: C++ allows no co_await inside a handler, and reload deals with a
    // failed listing itself.
    QCoro::Task<> reloading = reload();
    co_await std::move(reloading);
}

// Does nothing if the article has left the list by now.
QCoro::Task<> RecycleBinScreen::purge(QString articleId)
{
    const RecycleBinItem* item = itemById(articleId);
    if (!item)
        co_return;
    // The text is built before the question is asked; while the sheet is open a reload may
    // invalidate `item`, so only the id is used afterwards.
    const QString message = recycleBinPurgeMessage(*item);
    const QString title = u"彻底删除文章"_s;
    const QString confirmLabel = u"彻底删除"_s;
    QCoro::Task<bool> asking = confirmBinAction(this, title, message, confirmLabel);
    // Bound to the screen like the service calls, since it can close while the sheet is open.
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    try {
        QCoro::Task<> purging = services_.recycleBin->purge(articleId);
        co_await boundTo(this, std::move(purging));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kRecycleBinTag, u"purge failed ("_s + articleId + u")"_s);
        toast(u"删除失败，请重试"_s);
        co_return;
    }
    toast(u"已彻底删除"_s);
    QCoro::Task<> reloading = reload();
    co_await std::move(reloading);
}

// The count in the question is taken beforehand, so it tells what the list showed when the button
// was pressed. A no leaves everything as it was.
QCoro::Task<> RecycleBinScreen::emptyBin()
{
    if (model_->items().isEmpty())
        co_return;
    const QString message = recycleBinEmptyMessage(int(model_->items().size()));
    const QString title = u"清空回收站"_s;
    // The title also serves as the label of the confirming button.
    QCoro::Task<bool> asking = confirmBinAction(this, title, message, title);
    const bool confirmed = co_await boundTo(this, std::move(asking));
    if (!confirmed)
        co_return;
    try {
        QCoro::Task<int> emptying = services_.recycleBin->emptyRecycleBin();
        // The number this call returns is not used; the message is the same for any count.
        co_await boundTo(this, std::move(emptying));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kRecycleBinTag, u"empty bin failed"_s);
        toast(u"操作失败，请重试"_s);
        co_return;
    }
    toast(u"回收站已清空"_s);
    QCoro::Task<> reloading = reload();
    co_await std::move(reloading);
}

// A repaint is enough for the cards, as the delegate reads the theme while painting and its layout
// does not depend on colours. The button's colour is fixed in its style sheet and has to be set
// again.
void RecycleBinScreen::applyTheme()
{
    const QColor error = AppTheme::forPaperTheme(services_.theme->current()).roles().error;
    emptyButton_->setStyleSheet(
        u"QPushButton{color:%1;border:none;padding:4px 10px;font-size:14px;}"_s.arg(error.name()));
    list_->viewport()->update();
}
