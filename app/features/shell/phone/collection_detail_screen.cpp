// The collection page's layout, loading, scrolling and sync; its actions are in
// collection_detail_actions.cpp.

#include "app/features/shell/phone/collection_detail_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_text.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/features/reader/window_page_route.h"
#include "app/features/shell/phone/collection_detail_parts.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/touch_flick.h"
#include "app/ui/touch_scrolling.h"

#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kDetailTag = u"CollectionDetail"_s;
constexpr int kDetailTitleFadeMs = 180;

QFont detailFont(double pixels, QFont::Weight weight = QFont::Normal)
{
    return AppTheme::font(pixels, weight);
}

QToolButton* detailBarButton(const QString& tooltip)
{
    auto* button = new QToolButton;
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setIconSize(QSize(22, 22));
    button->setCursor(Qt::PointingHandCursor);
    button->setFocusPolicy(Qt::NoFocus);
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; border-radius: 20px; }"_s);
    return button;
}

// The description line of the header: the description, or the prompt to write one; one tap
// target that opens the edit form on the description.
class CollectionDescriptionLine final : public QAbstractButton {
public:
    // Builds the line from an icon and a label laid out inside the button, so the whole width is
    // one click target.
    CollectionDescriptionLine(const QString& description, const PaperThemeData& colors)
        : hover_(colors.text)
    {
        setObjectName(u"collectionDescription"_s);
        setCursor(Qt::PointingHandCursor);
        // Has Qt repaint when the pointer enters or leaves, which the hover fill in paintEvent()
        // relies on.
        setAttribute(Qt::WA_Hover);
        // A description of nothing but spaces counts as missing and gets the icon and the prompt.
        const QString trimmed = description.trimmed();
        auto* layout = new QHBoxLayout(this);
        layout->setContentsMargins(0, 4, 0, 4);
        layout->setSpacing(6);
        QColor prompt = colors.muted;
        prompt.setAlphaF(0.7);
        if (trimmed.isEmpty()) {
            auto* icon = new QLabel;
            icon->setPixmap(lineIconPixmap(LineIcon::Note, prompt, 16));
            layout->addWidget(icon, 0, Qt::AlignTop);
        }
        const QString shown = trimmed.isEmpty() ? u"添加合集说明…"_s : description.trimmed();
        // The button never paints this text, since paintEvent() is replaced; the label below shows
        // the words.
        setText(shown);
        auto* label = new QLabel(shown);
        label->setObjectName(u"collectionDescriptionText"_s);
        label->setWordWrap(true);
        label->setFont(detailFont(13));
        AppTheme::setTextColor(label, trimmed.isEmpty() ? prompt : colors.muted);
        layout->addWidget(label, 1);
        // Without this the label or icon would be the target of the mouse events, instead of the
        // button.
        for (QWidget* child : findChildren<QWidget*>())
            child->setAttribute(Qt::WA_TransparentForMouseEvents);
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
        // The label wraps, so a narrower page needs a taller line.
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        // At rest nothing is drawn and the page colour shows through.
        if (!underMouse() && !isDown())
            return;
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        QColor fill = hover_;
        fill.setAlphaF(0.05);
        painter.setPen(Qt::NoPen);
        painter.setBrush(fill);
        painter.drawRoundedRect(QRectF(rect()), 8, 8);
    }

private:
    QColor hover_;
};

} // namespace

// openReader is left out on purpose of this test: openArticle() copes without it. The rest are
// used without further null checks.
void CollectionDetailScreenDeps::check() const
{
    if (repository == nullptr || collections == nullptr || annotationStore == nullptr ||
        recycleBin == nullptr || theme == nullptr || toast == nullptr)
        throw std::invalid_argument("CollectionDetailScreen needs its repository, collections, annotation "
                                    "store, recycle bin, theme and toast");
}

// The order matters: every widget is built first, then the subscriptions are made, and only then
// do applyTheme() and startReload() run, because both reach the bar, the stack and the scroll area
// through rebuild().
CollectionDetailScreen::CollectionDetailScreen(CollectionDetailScreenDeps deps, QString collectionId,
                                               std::function<void()> onChanged, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(deps))
    , collectionId_(std::move(collectionId))
    , onChanged_(std::move(onChanged))
{
    // Tests the member and not the parameter, which has already been moved from.
    deps_.check();
    setObjectName(u"collectionDetailScreen"_s);
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    column->addWidget(buildBar());

    // Holds three pages, spinner, message and content; rebuild() picks the one on top.
    area_ = new QStackedWidget(this);
    spinnerPage_ = new QWidget;
    auto* spinnerLayout = new QVBoxLayout(spinnerPage_);
    auto* spinner = new ProgressSpinner(20, 2);
    spinner->setObjectName(u"collectionDetailSpinner"_s);
    spinnerLayout->addWidget(spinner, 0, Qt::AlignCenter);
    area_->addWidget(spinnerPage_);

    message_ = new QLabel(u"加载失败，稍后再试"_s);
    message_->setObjectName(u"collectionDetailMessage"_s);
    message_->setAlignment(Qt::AlignCenter);
    message_->setFont(detailFont(14));
    area_->addWidget(message_);

    scroll_ = new QScrollArea;
    enableTouchFlick(scroll_);
    scroll_->setObjectName(u"collectionDetailScroll"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    content_ = new QWidget;
    content_->setObjectName(u"collectionDetailContent"_s);
    contentLayout_ = new QVBoxLayout(content_);
    contentLayout_->setContentsMargins(0, 0, 0, 32);
    contentLayout_->setSpacing(0);
    scroll_->setWidget(content_);
    area_->addWidget(scroll_);
    column->addWidget(area_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, &CollectionDetailScreen::onScroll);

    connect(deps_.theme, &Notifier::changed, this, &CollectionDetailScreen::applyTheme);
    // Reloads only for changes that sync brought in. What the user does on this page comes back
    // through changed() instead, so it is not loaded twice.
    pulledRows_.emplace(deps_.repository->store(), [this](const LibraryChange& change) {
        if (change.pulledBySync && !closing_)
            startReload();
    });
    // Also puts up the first view: detail_ is still empty, so the rebuild inside it shows the
    // spinner.
    applyTheme();
    startReload();
}

CollectionDetailScreen::~CollectionDetailScreen() = default;

QWidget* CollectionDetailScreen::buildBar()
{
    bar_ = new QWidget(this);
    bar_->setObjectName(u"collectionDetailBar"_s);
    auto* row = new QHBoxLayout(bar_);
    row->setContentsMargins(6, 6, 6, 6);
    row->setSpacing(4);
    back_ = detailBarButton(u"返回"_s);
    connect(back_, &QToolButton::clicked, this, &CollectionDetailScreen::requestClose);
    // A swipe from the edge ends the page the same way as the back button.
    new EdgeSwipeBack(this, [this] { requestClose(); });
    row->addWidget(back_);

    barTitle_ = new QLabel;
    barTitle_->setObjectName(u"collectionDetailBarTitle"_s);
    barTitle_->setFont(detailFont(17, QFont::Bold));
    auto* fade = new QGraphicsOpacityEffect(barTitle_);
    // The name starts out invisible, as the header below shows it in large type; setTitleShown()
    // fades it in once that has scrolled away.
    fade->setOpacity(0);
    barTitle_->setGraphicsEffect(fade);
    titleFade_ = new QVariantAnimation(this);
    titleFade_->setDuration(kDetailTitleFadeMs);
    // With the effect as context, the connection ends when the label takes its effect down with
    // it.
    connect(titleFade_, &QVariantAnimation::valueChanged, fade,
            [fade](const QVariant& value) { fade->setOpacity(value.toDouble()); });
    row->addWidget(barTitle_, 1);

    more_ = detailBarButton(u"合集操作"_s);
    more_->setObjectName(u"collectionDetailMore"_s);
    // Its menu needs a loaded collection; rebuild() enables it once there is one.
    more_->setEnabled(false);
    connect(more_, &QToolButton::clicked, this, [this] { startDetached(showCollectionMenu(), kDetailTag); });
    row->addWidget(more_);
    return bar_;
}

// Asks which page is on top, since the label keeps its text even while hidden.
QString CollectionDetailScreen::messageText() const
{
    return area_->currentWidget() == message_ ? message_->text() : QString();
}

// May be called while another load is running; the ticket in reload() sorts out which result
// counts.
void CollectionDetailScreen::startReload()
{
    startDetached(reload(), kDetailTag);
}

// Loads the collection and shows it, unless a newer load has started meanwhile. Failures end here
// as a message on the page, so a caller that waits for it sees no exception but OwnerGone.
QCoro::Task<> CollectionDetailScreen::reload()
{
    if (closing_)
        co_return;
    // With loads 1 and 2 under way, loadsStarted_ is 2: load 1 finds 1 != 2 and drops its result,
    // load 2 applies its own. This holds whichever finishes first, so old data cannot overwrite
    // newer.
    const quint64 ticket = ++loadsStarted_;
    ++loadsRunning_;
    std::optional<CollectionDetail> loaded;
    bool failed = false;
    try {
        QCoro::Task<std::optional<CollectionDetail>> reading =
            deps_.collections->collectionDetail(collectionId_);
        loaded = co_await boundTo(this, std::move(reading));
    } catch (const OwnerGone&) {
        // Leaves before any member is touched, the counter included, because the page no longer
        // exists.
        throw;
    } catch (...) {
        logCaught(kDetailTag, u"load collection failed ("_s + collectionId_ + u")"_s);
        // Only noted here, so that the failure of an outdated load is dropped by the ticket test
        // below like any other outdated result.
        failed = true;
    }
    --loadsRunning_;
    // A later load is on its way and tells the newer state.
    if (closing_ || ticket != loadsStarted_)
        co_return;
    if (failed) {
        // detail_ keeps the last good state; the message covers it until a later load succeeds.
        loadFailed_ = true;
        rebuild();
        co_return;
    }
    // No exception and no value: the store has no such collection any more, for instance after a
    // deletion elsewhere, so the page closes itself.
    if (!loaded) {
        requestClose();
        co_return;
    }
    detail_ = std::move(loaded);
    loadFailed_ = false;
    rebuild();
}

// Brings the page in line with detail_ and loadFailed_. A failure wins over loaded data, no data
// yet means the spinner, and otherwise the whole content is made again, which is also how new
// theme colours reach it.
void CollectionDetailScreen::rebuild()
{
    const PaperThemeData& colors = paperThemeData(deps_.theme->current());
    more_->setEnabled(detail_.has_value());
    barTitle_->setText(detail_ ? detail_->collection.name : QString());
    if (loadFailed_) {
        area_->setCurrentWidget(message_);
        return;
    }
    if (!detail_) {
        area_->setCurrentWidget(spinnerPage_);
        return;
    }
    // The scroll position survives: the content widget stays, only what it holds is made anew.
    const int offset = scroll_->verticalScrollBar()->value();
    // takeAt() hands over the layout item, so it is deleted here; spacings and the stretch have no
    // widget. The widgets are hidden at once to keep them off the screen, but deleted later, so
    // that one whose signal is still being handled is not destroyed under it.
    while (QLayoutItem* item = contentLayout_->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            widget->hide();
            widget->deleteLater();
        }
        delete item;
    }
    thumbnail_ = nullptr;
    // Set again only when the collection has no articles, so without this reset it would point to
    // a deleted block.
    empty_ = nullptr;
    cards_.clear();
    contentLayout_->addWidget(buildHeader(*detail_));
    contentLayout_->addSpacing(8);
    contentLayout_->addWidget(collectionDetailDivider(colors));
    if (detail_->articles.isEmpty()) {
        empty_ = buildEmptyBlock();
        contentLayout_->addWidget(empty_);
    }
    for (const Article& article : std::as_const(detail_->articles)) {
        auto* card = new CollectionArticleCardView(article, colors);
        // The handlers keep their own copy of the article and do not depend on detail_, which the
        // next load replaces.
        connect(card, &CollectionArticleCardView::tapped, this,
                [this, article] { startDetached(openArticle(article), kDetailTag); });
        connect(card, &CollectionArticleCardView::longPressed, this,
                [this, article] { startDetached(showArticleMenu(article), kDetailTag); });
        contentLayout_->addWidget(card);
        cards_.append(card);
    }
    // Takes up the spare height, so a short list stays at the top.
    contentLayout_->addStretch(1);
    area_->setCurrentWidget(scroll_);
    // The scroll bar limits a value to its range, so the new content gets its size before the old
    // offset is put back. If the list became shorter, the offset ends at the new bottom.
    content_->adjustSize();
    scroll_->verticalScrollBar()->setValue(offset);
    // Called by hand, because the bar sends no signal when its value stays the same.
    onScroll();
}

// Makes the header anew for each rebuild and points thumbnail_, name_, count_ and description_ at
// the new widgets.
QWidget* CollectionDetailScreen::buildHeader(const CollectionDetail& detail)
{
    const PaperThemeData& colors = paperThemeData(deps_.theme->current());
    const Collection& collection = detail.collection;
    auto* header = new QWidget;
    header->setObjectName(u"collectionDetailHeader"_s);
    auto* column = new QVBoxLayout(header);
    column->setContentsMargins(20, 4, 20, 12);
    column->setSpacing(0);

    auto* row = new QHBoxLayout;
    row->setSpacing(16);
    thumbnail_ = new CollectionThumbnail({.collectionId = collection.id,
                                          .name = collection.name,
                                          .coverPath = detail.cover,
                                          .size = 76,
                                          .radius = 14,
                                          .onTap = [this] { startDetached(openCoverPicker(), kDetailTag); },
                                          .showCoverBadge = true});
    thumbnail_->setDark(isDarkPaperTheme(deps_.theme->current()));
    row->addWidget(thumbnail_, 0, Qt::AlignTop);

    auto* texts = new QVBoxLayout;
    texts->setSpacing(8);
    QFont nameFont = detailFont(22, QFont::Bold);
    nameFont.setLetterSpacing(QFont::AbsoluteSpacing, -0.3);
    name_ = new VaskText(collection.name, nameFont, colors.text, 2);
    name_->setObjectName(u"collectionDetailName"_s);
    texts->addWidget(name_);
    // A collection without a change date shows its creation date. The day is the local one: a
    // change at 20:00 UTC reads as the next day in UTC+8.
    const QDateTime lastChange = collection.updatedAt.value_or(collection.createdAt);
    count_ = new QLabel(QString::number(detail.articles.size()) + u" 篇 · 最近更新 "_s +
                        lastChange.toLocalTime().toString(u"yyyy-MM-dd"_s));
    count_->setObjectName(u"collectionDetailCount"_s);
    count_->setFont(detailFont(12));
    AppTheme::setTextColor(count_, colors.muted);
    texts->addWidget(count_);
    texts->addStretch(1);
    row->addLayout(texts, 1);
    column->addLayout(row);
    column->addSpacing(12);

    description_ = new CollectionDescriptionLine(collection.description, colors);
    connect(description_, &QAbstractButton::clicked, this,
            [this] { startDetached(editCollection(true), kDetailTag); });
    column->addWidget(description_);
    return header;
}

// Stands where the cards would be; its button opens the same sheet as the first row of the page's
// menu.
QWidget* CollectionDetailScreen::buildEmptyBlock()
{
    const PaperThemeData& colors = paperThemeData(deps_.theme->current());
    auto* block = new QWidget;
    block->setObjectName(u"collectionDetailEmpty"_s);
    auto* layout = new QVBoxLayout(block);
    layout->setContentsMargins(24, 48, 24, 48);
    layout->setSpacing(10);
    QColor faint = colors.muted;
    faint.setAlphaF(0.45);
    auto* icon = new QLabel;
    icon->setPixmap(lineIconPixmap(LineIcon::Article, faint, 38));
    layout->addWidget(icon, 0, Qt::AlignHCenter);
    auto* title = new QLabel(u"这个合集还没有文章"_s);
    title->setFont(detailFont(15, QFont::DemiBold));
    AppTheme::setTextColor(title, colors.text);
    layout->addWidget(title, 0, Qt::AlignHCenter);
    auto* hint = new QLabel(u"可以从文章库直接挑选加入，或在阅读时归入这里"_s);
    hint->setWordWrap(true);
    hint->setAlignment(Qt::AlignCenter);
    hint->setFont(detailFont(13));
    AppTheme::setTextColor(hint, colors.muted);
    layout->addWidget(hint);
    layout->addSpacing(6);
    const AppTheme theme = AppTheme::forPaperTheme(deps_.theme->current());
    auto* add = new VaskButton(u"添加文章"_s, VaskButton::Kind::Filled, theme.roles().onPrimaryContainer,
                               theme.roles().primaryContainer, colors.text);
    add->setObjectName(u"collectionDetailAdd"_s);
    add->setIcon(lineIcon(LineIcon::Plus, theme.roles().onPrimaryContainer, 18));
    add->setCursor(Qt::PointingHandCursor);
    connect(add, &QAbstractButton::clicked, this,
            [this] { startDetached(openAddArticlesSheet(), kDetailTag); });
    layout->addWidget(add, 0, Qt::AlignHCenter);
    return block;
}

void CollectionDetailScreen::onScroll()
{
    // Strictly greater: exactly at the offset the title is still hidden.
    setTitleShown(scroll_->verticalScrollBar()->value() > kTitleScrollOffset);
}

void CollectionDetailScreen::setTitleShown(bool shown)
{
    // onScroll() calls this for every scroll step; without the early return each step would
    // restart the fade.
    if (shown == titleShown_)
        return;
    titleShown_ = shown;
    // The cast holds because buildBar() gives the label this kind of effect and nothing here
    // replaces it.
    auto* fade = static_cast<QGraphicsOpacityEffect*>(barTitle_->graphicsEffect());
    titleFade_->stop();
    // Starts from the present opacity, so a fade turned round halfway does not jump: stopped at
    // 0.4, it goes from 0.4 back to 0.
    titleFade_->setStartValue(fade->opacity());
    titleFade_->setEndValue(shown ? 1.0 : 0.0);
    titleFade_->start();
}

// Colours the parts that stay, the bar, the message and the scroll area, and leaves the content to
// rebuild(), whose widgets take their colours when they are made.
void CollectionDetailScreen::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(deps_.theme->current());
    back_->setIcon(lineIcon(LineIcon::Back, colors.text, 22));
    more_->setIcon(lineIcon(LineIcon::More, colors.text, 22));
    AppTheme::setTextColor(barTitle_, colors.text);
    AppTheme::setTextColor(message_, colors.muted);
    const QString page = colors.page.name();
    // The scroll area and its content lie over the page, so they need the page colour themselves;
    // paintEvent() only fills what is left free.
    scroll_->setStyleSheet(
        u"QScrollArea { background: %1; border: none; } #collectionDetailContent { background: %1; }"_s.arg(
            page));
    rebuild();
    update();
}

void CollectionDetailScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(deps_.theme->current()).page);
}

// The back button, the swipe, a vanished collection and a finished deletion all end here. closing_
// is never reset, so the signal goes out once at most, and from then on loads, toasts and menus
// stop at their own tests.
void CollectionDetailScreen::requestClose()
{
    if (closing_)
        return;
    closing_ = true;
    Q_EMIT closeRequested();
}

// Called after each successful change: the page reloads first, then the opener hears of it through
// onChanged_.
void CollectionDetailScreen::changed()
{
    if (closing_)
        return;
    // Takes the page as a parameter and captures nothing: parameters are kept in the coroutine,
    // whereas captures would be lost with the lambda when changed() returns.
    auto reloadThenTell = [](CollectionDetailScreen* self) -> QCoro::Task<> {
        QCoro::Task<> loading = self->reload();
        // If the page is destroyed during the load, OwnerGone leaves here and `self` is not used
        // again. A failed load returns normally, so the opener is still told.
        co_await std::move(loading);
        if (self->onChanged_)
            self->onChanged_();
    };
    startDetached(reloadThenTell(this), kDetailTag);
}

void CollectionDetailScreen::toast(const QString& text)
{
    // A page on its way out shows no more messages.
    if (closing_)
        return;
    ToastOptions options;
    options.duration = std::chrono::milliseconds(kToastMs);
    deps_.toast->show(this, text, options);
}

// No exception is passed along, so this is to be called from inside a catch block, as the actions
// do.
void CollectionDetailScreen::logFailure(const QString& message)
{
    logCaught(kDetailTag, message);
}

// Puts the page on a route over the window and finishes when that route is closed. The arguments
// are taken by value because the coroutine outlives the call.
QCoro::Task<> showCollectionDetail(QWidget* context, CollectionDetailScreenDeps deps, QString collectionId,
                                   std::function<void()> onChanged)
{
    if (!context)
        co_return;
    auto* route = new WindowPageRoute(context->window(), u"collectionDetailRoute"_s);
    auto* page =
        new CollectionDetailScreen(std::move(deps), std::move(collectionId), std::move(onChanged), route);
    const ModalAnswer<bool> answer(route);
    // Shared by Escape and the page's own request. The copy of `answer` in here releases the wait
    // below, and the route is then dismissed along with the page.
    const auto close = [answer, route] {
        answer.give(true);
        route->dismiss();
    };
    route->setOnEscape(close);
    QObject::connect(page, &CollectionDetailScreen::closeRequested, route, close);
    // Comes after both connections, so no way of closing is missed once the page shows.
    route->present(page);
    QCoro::Task<std::optional<bool>> waiting = answer.wait();
    // The value is dropped; only the moment of closing matters.
    co_await std::move(waiting);
}
