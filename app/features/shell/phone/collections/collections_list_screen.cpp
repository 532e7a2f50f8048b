/*
 * Shows collections as cards in a stack of three pages: a spinner until the first list arrives, an
 * empty view, and a scroller holding the cards. Data moves one way: a reload waits for start-up, a
 * load asks the store for the list and keeps it, and a rebuild discards the old cards and makes
 * new ones from the kept list, the style and the theme. Taps start detached coroutines or call the
 * callbacks in the dependencies, and the closing of a page opened from here leads back to a
 * reload, so cards are replaced rather than patched.
 */
#include "app/features/shell/phone/collections/collections_list_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/collection_store.h"
#include "app/features/shell/phone/collections/collection_cards.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"
#include "app/ui/touch_flick.h"

#include <QGridLayout>
#include <QLabel>
#include <QPainter>
#include <QPointer>
#include <QPushButton>
#include <QScrollArea>
#include <QScrollBar>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

// Passed to detached tasks as well as to the logging of caught exceptions, so both carry the same
// tag.
const QString kCollectionsListTag = u"CollectionsListScreen"_s;
// The page colour of a light theme, whatever the paper.
constexpr QRgb kCollectionsLightPage = 0xFFF7F7F8;
// The card layouts use these two as spacing and side margins, and the grid body uses them to work
// out a card's width. Both must read the same numbers, or the grid cards lose their proportions.
constexpr int kCollectionsGap = 12;
constexpr int kCollectionsSide = 16;

// The cards of the grid style, two a row; each card is as tall as its width asks.
class CollectionsGridBody : public QWidget {
public:
    explicit CollectionsGridBody(QWidget* parent = nullptr)
        : QWidget(parent)
    {}

protected:
    // At a width of 390 a card gets (390 - 2 * 16 - 12) / 2 = 173 px, and its height is 173
    // divided by the aspect, rounded. The result depends on the width alone, so the change of
    // height it causes does not set off another round. Cards must be direct children of this
    // widget to be found.
    void resizeEvent(QResizeEvent* event) override
    {
        QWidget::resizeEvent(event);
        const int cardWidth = (width() - 2 * kCollectionsSide - kCollectionsGap) / 2;
        const int cardHeight = qRound(cardWidth / CollectionGridCard::kAspect);
        for (CollectionGridCard* card : findChildren<CollectionGridCard*>(Qt::FindDirectChildrenOnly))
            card->setFixedHeight(cardHeight);
    }
};

} // namespace

void CollectionsListDeps::check() const
{
    // The start-up gate and the three callbacks are not tested: each is checked for null or empty
    // where it is used.
    if (!collections || !theme || !toast || !preferences)
        throw std::invalid_argument(
            "CollectionsListScreen needs the collections, theme, toast and preferences");
}

// The comma expression runs the check before the move, and deps_ is declared ahead of styles_, so
// a missing part throws before preferences is dereferenced.
CollectionsListScreen::CollectionsListScreen(CollectionsListDeps deps, QWidget* parent)
    : QWidget(parent)
    , deps_((deps.check(), std::move(deps)))
    , styles_(*deps_.preferences)
{
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(*deps_.theme, u"合集"_s, this);
    styleButton_ = new QToolButton(appBar_);
    styleButton_->setToolTip(u"合集视图"_s);
    addButton_ = new QToolButton(appBar_);
    addButton_->setToolTip(u"新建合集"_s);
    for (QToolButton* button : {styleButton_, addButton_}) {
        button->setAutoRaise(true);
        button->setIconSize({22, 22});
        button->setCursor(Qt::PointingHandCursor);
        appBar_->addAction(button);
    }
    // A click has nobody to await the sheet's coroutine, so it is started detached under the
    // screen's tag.
    connect(styleButton_, &QToolButton::clicked, this,
            [this] { startDetached(openViewStyleSheet(), kCollectionsListTag); });
    connect(addButton_, &QToolButton::clicked, this,
            [this] { startDetached(openCreateSheet(), kCollectionsListTag); });
    column->addWidget(appBar_);

    body_ = new QStackedWidget(this);
    auto* spinnerPage = new QWidget(body_);
    auto* spinnerLayout = new QVBoxLayout(spinnerPage);
    spinner_ = new ProgressSpinner(22, 2, spinnerPage);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignCenter);
    // Has to be added first: rebuild() selects the spinner page by index 0, the other two by
    // pointer.
    body_->addWidget(spinnerPage);
    emptyView_ = buildEmptyView();
    body_->addWidget(emptyView_);
    scroller_ = new QScrollArea(body_);
    enableTouchFlick(scroller_);
    // Makes the content follow the viewport's width, which is what triggers the grid body's resize
    // and so its card heights.
    scroller_->setWidgetResizable(true);
    scroller_->setFrameShape(QFrame::NoFrame);
    scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller_->viewport()->setAutoFillBackground(false);
    body_->addWidget(scroller_);
    // The pages take the room there is: a short window clips the empty view rather than grow.
    body_->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Ignored);
    column->addWidget(body_, 1);

    // Needs the buttons, the spinner and the empty view, so it comes after all of them are built.
    applyTheme();
    // Cards receive their colours when they are constructed, so recolouring the fixed widgets is
    // not enough and the cards are made anew.
    connect(deps_.theme, &Notifier::changed, this, [this] {
        applyTheme();
        rebuild();
    });
    reload();
    // After the first load has started, so that its query goes out first.
    if (const std::optional<CollectionViewStyle> stored = styles_.read(); stored && *stored != style_) {
        style_ = *stored;
        applyTheme();
        // A load whose answer was ready at once has already laid its cards out in the default style.
        if (collections_)
            rebuild();
    }
}

// Keeps pointers to the parts applyTheme() colours later; the title is not among them. The equal
// stretches centre the block in the space above the 48 px bottom margin, so with room to spare it
// sits 24 px above the middle.
QWidget* CollectionsListScreen::buildEmptyView()
{
    auto* view = new QWidget(body_);
    auto* layout = new QVBoxLayout(view);
    layout->setContentsMargins(32, 0, 32, 48);
    layout->setSpacing(10);
    layout->addStretch(1);
    emptyIcon_ = new QLabel(view);
    emptyIcon_->setAlignment(Qt::AlignCenter);
    layout->addWidget(emptyIcon_);
    auto* title = new QLabel(u"暂无合集"_s, view);
    title->setFont(AppTheme::font(17, QFont::Bold));
    title->setAlignment(Qt::AlignCenter);
    layout->addWidget(title);
    emptyText_ = new QLabel(u"像歌单一样，把同类文章收在一起慢慢读。"_s, view);
    emptyText_->setWordWrap(true);
    emptyText_->setAlignment(Qt::AlignCenter);
    emptyText_->setFont(AppTheme::font(14));
    layout->addWidget(emptyText_);
    layout->addSpacing(8);
    auto* create = new QPushButton(u"新建合集"_s, view);
    create->setCursor(Qt::PointingHandCursor);
    create->setMinimumHeight(40);
    AppTheme::setRole(create, WidgetRole::filledButton);
    connect(create, &QPushButton::clicked, this,
            [this] { startDetached(openCreateSheet(), kCollectionsListTag); });
    emptyCreate_ = create;
    layout->addWidget(create, 0, Qt::AlignCenter);
    layout->addStretch(1);
    return view;
}

// Covers only the widgets that live as long as the screen. The style button's icon shows the style
// in force, so this must also run after each change of style_. The closing update() repaints the
// page colour, which paintEvent() reads from the theme.
void CollectionsListScreen::applyTheme()
{
    const AppThemeRoles roles = AppTheme::forPaperTheme(deps_.theme->current()).roles();
    styleButton_->setIcon(
        lineIcon(style_ == CollectionViewStyle::grid ? LineIcon::Grid : LineIcon::CardList, roles.text, 22));
    addButton_->setIcon(lineIcon(LineIcon::Plus, roles.text, 22));
    spinner_->setColor(roles.accent);
    emptyIcon_->setPixmap(lineIconPixmap(LineIcon::FolderOpen, roles.muted, 56));
    AppTheme::setTextColor(emptyText_, roles.muted);
    emptyCreate_->setIcon(lineIcon(LineIcon::Plus, roles.onPrimary, 18));
    update();
}

void CollectionsListScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const PaperTheme theme = deps_.theme->current();
    painter.fillRect(rect(),
                     isDarkPaperTheme(theme) ? paperThemeData(theme).page : QColor(kCollectionsLightPage));
}

void CollectionsListScreen::reload()
{
    startDetached(loadWhenReady(), kCollectionsListTag);
}

// With no gate, or one already open, this goes straight on to the load. A wait that answers false
// ends it without loading. The load takes its number only after the wait, so numbers follow the
// order in which queries start, not the order of reload() calls.
QCoro::Task<> CollectionsListScreen::loadWhenReady()
{
    if (deps_.startupReady && !deps_.startupReady->isReady()) {
        QCoro::Task<bool> waiting = deps_.startupReady->wait();
        if (!co_await boundTo(this, std::move(waiting)))
            co_return;
    }
    QCoro::Task<> loading = load();
    co_await std::move(loading);
}

// Several loads may overlap, and each takes the next number on starting. If load 2 answers first,
// loadShown_ becomes 2 and the late answer of load 1 is dropped, since 1 < 2. If load 1 answers
// first it is shown, and load 2 replaces it later.
QCoro::Task<> CollectionsListScreen::load()
{
    const int started = ++loadsStarted_;
    ++loadsRunning_;
    std::optional<QList<CollectionOverview>> loaded;
    try {
        QCoro::Task<QList<CollectionOverview>> listing = deps_.collections->listCollections();
        loaded = co_await boundTo(this, std::move(listing));
    } catch (const std::exception&) {
        logCaught(kCollectionsListTag, u"load collections failed"_s);
    }
    // Reached after an answer and after a caught failure alike, so the running count comes back
    // down in both cases.
    --loadsRunning_;
    // A load that started before the one shown last is dropped.
    if (!loaded || started < loadShown_)
        co_return;
    loadShown_ = started;
    collections_ = std::move(loaded);
    rebuild();
}

// The screen changes before the choice is written, so a failed write is only logged and the new
// style stays on show.
void CollectionsListScreen::setViewStyle(CollectionViewStyle style)
{
    if (style == style_)
        return;
    style_ = style;
    applyTheme();
    rebuild();
    try {
        styles_.write(style);
    } catch (const std::exception&) {
        logCaught(kCollectionsListTag, u"store view style failed"_s);
    }
}

// Works from collections_ and style_ alone and starts no load, so it can run whenever either of
// them or the theme changes. Without a list it shows the spinner and leaves the cards alone.
void CollectionsListScreen::rebuild()
{
    if (!collections_) {
        body_->setCurrentIndex(0);
        return;
    }
    const QList<CollectionOverview>& list = *collections_;
    appBar_->setSubtitle(list.isEmpty() ? QString() : u"共 "_s + QString::number(list.size()) + u" 个"_s);
    // Read before the old cards are taken out, because the scroll bar's range depends on them.
    const int scrolled = scroller_->verticalScrollBar()->value();
    // Later: a card's own signal may be what led here.
    if (QWidget* old = scroller_->takeWidget())
        old->deleteLater();
    // The old container is on its way to deletion, and the empty branch below returns without a
    // new one, so the pointer must not linger.
    cards_ = nullptr;
    if (list.isEmpty()) {
        body_->setCurrentWidget(emptyView_);
        return;
    }
    const CollectionCardLook look{AppTheme::forPaperTheme(deps_.theme->current()).roles()};
    // Captures the id and the overview by value: a load can replace collections_ while a card made
    // from the old list is still alive.
    auto wire = [this](CollectionPressable* card, const CollectionOverview& overview) {
        const QString id = overview.collection.id;
        connect(card, &CollectionPressable::tapped, this, [this, id] { openDetail(id); });
        connect(card, &CollectionPressable::longPressed, this,
                [this, overview] { startDetached(showActionMenu(overview), kCollectionsListTag); });
    };
    if (style_ == CollectionViewStyle::grid) {
        auto* content = new CollectionsGridBody;
        auto* grid = new QGridLayout(content);
        grid->setContentsMargins(kCollectionsSide, 12, kCollectionsSide, 32);
        grid->setSpacing(kCollectionsGap);
        for (qsizetype i = 0; i < list.size(); ++i) {
            auto* card = new CollectionGridCard(list[i], look, content);
            wire(card, list[i]);
            grid->addWidget(card, int(i / 2), int(i % 2));
        }
        grid->setColumnStretch(0, 1);
        grid->setColumnStretch(1, 1);
        // Puts the spare height into the row below the last cards. Five cards fill rows 0 to 2 and
        // row (5 + 1) / 2 = 3 stretches; four fill rows 0 and 1 and row 2 stretches.
        grid->setRowStretch(int((list.size() + 1) / 2), 1);
        cards_ = content;
    } else {
        auto* content = new QWidget;
        auto* cardsColumn = new QVBoxLayout(content);
        cardsColumn->setContentsMargins(kCollectionsSide, 12, kCollectionsSide, 32);
        cardsColumn->setSpacing(kCollectionsGap);
        for (const CollectionOverview& overview : list) {
            auto* card = new CollectionDigestCard(overview, look, content);
            wire(card, overview);
            connect(card, &CollectionDigestCard::articleTapped, this, [this](const Article& article) {
                startDetached(openArticle(article), kCollectionsListTag);
            });
            cardsColumn->addWidget(card);
        }
        cardsColumn->addStretch(1);
        cards_ = content;
    }
    scroller_->setWidget(cards_);
    // setWidget turns it on; the screen paints the page.
    cards_->setAutoFillBackground(false);
    // Puts the reader back where they were; the scroll bar clamps a value beyond its range.
    scroller_->verticalScrollBar()->setValue(scrolled);
    body_->setCurrentWidget(scroller_);
}

QWidget* CollectionsListScreen::spinner() const
{
    return spinner_;
}

// The style test matches the kind of cards present because setViewStyle() rebuilds right after
// changing style_. Before the first list, and for an empty one, cards_ is null and the answer is
// empty.
QList<CollectionDigestCard*> CollectionsListScreen::digestCards() const
{
    return cards_ && style_ == CollectionViewStyle::digest ? cards_->findChildren<CollectionDigestCard*>()
                                                           : QList<CollectionDigestCard*>{};
}

QList<CollectionGridCard*> CollectionsListScreen::gridCards() const
{
    return cards_ && style_ == CollectionViewStyle::grid ? cards_->findChildren<CollectionGridCard*>()
                                                         : QList<CollectionGridCard*>{};
}

void CollectionsListScreen::showToast(const QString& text)
{
    deps_.toast->show(this, text);
}

void CollectionsListScreen::notifyChanged()
{
    reload();
}

void CollectionsListScreen::openDetail(const QString& collectionId)
{
    if (!deps_.openCollection) {
        showToast(u"合集详情即将推出"_s);
        return;
    }
    // The callback is handed to code that may keep it longer than this screen lives, so it holds a
    // guarded pointer and does nothing once the screen is gone.
    QPointer<CollectionsListScreen> self(this);
    deps_.openCollection(collectionId, [self] {
        if (self)
            self->reload();
    });
}

void CollectionsListScreen::setCollectionCover(const CollectionOverview& overview)
{
    if (!deps_.chooseCover) {
        showToast(u"合集封面设置即将推出"_s);
        return;
    }
    QPointer<CollectionsListScreen> self(this);
    deps_.chooseCover(overview.collection, [self] {
        if (self)
            self->notifyChanged();
    });
}

// Takes the article by value, so the coroutine owns its copy after the signal that passed a
// reference has returned. The list is read again once the reader has closed.
QCoro::Task<> CollectionsListScreen::openArticle(Article article)
{
    if (!deps_.openReader) {
        showToast(u"阅读器即将推出"_s);
        co_return;
    }
    QCoro::Task<> reading = deps_.openReader(this, std::move(article));
    co_await boundTo(this, std::move(reading));
    reload();
}
