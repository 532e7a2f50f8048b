/*
 * Shows one randomly drawn item of the recall pool at a time and lets the user draw another or
 * open its article. The constructor builds three pages (spinner, empty state, content) and starts
 * the load, which fills the pool, draws the first index and ends the loading state. The load, a
 * shuffle and a theme change all go through showCurrent, which picks the page and makes a new card
 * for the paper stack. The pool and the index into it are the shared state; an index of -1 means
 * there is nothing to show.
 */
#include "app/features/mine/recall_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "app/core/theme/app_theme.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/mine/recall_card.h"
#include "app/features/mine/recall_paper_stack.h"
#include "app/ui/empty_state_view.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/screen_app_bar.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QRandomGenerator>
#include <QStackedWidget>
#include <QVBoxLayout>
#include <nlohmann/json.hpp>
#include <stdexcept>

using namespace Qt::StringLiterals;

namespace {

const QString kRecallTag = u"RecallScreen"_s;

} // namespace

// Covers the four pointers only; the reader, the back action and the random source may stay empty.
void RecallScreenDeps::check() const
{
    if (!repository || !database || !theme || !clock)
        throw std::invalid_argument(
            "RecallScreen needs the repository, the database, the theme and the clock");
}

RecallScreen::RecallScreen(RecallScreenDeps deps, QWidget* parent)
    : QWidget(parent)
    , deps_(std::move(deps))
{
    deps_.check();
    if (!deps_.random) {
        // The generator is shared, so copies of the function continue one sequence instead of each
        // repeating it from the same state.
        auto generator = std::make_shared<QRandomGenerator>(QRandomGenerator::securelySeeded());
        deps_.random = [generator](int bound) {
            return int(generator->bounded(bound));
        };
    }
    PaperThemeController& theme = *deps_.theme;
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    appBar_ = new ScreenAppBar(theme, u"往昔灵感漫游"_s, this);
    appBar_->setOnBack(deps_.onBack);
    column->addWidget(appBar_);
    body_ = new QStackedWidget(this);
    auto* spinner = new ProgressSpinner(28, 3, body_);
    spinner->setColor(paperThemeData(theme.current()).accent);
    auto* waiting = new QWidget(body_);
    auto* centred = new QVBoxLayout(waiting);
    centred->addWidget(spinner, 0, Qt::AlignCenter);
    // The order of the pages matters: showCurrent reaches the spinner as index 0 and the empty
    // state as index 1.
    body_->addWidget(waiting);
    body_->addWidget(
        new EmptyStateView(theme, LineIcon::Lightbulb, u"暂无漫游沉淀"_s,
                           u"在阅读时划线、记下思考，或者收藏更多文章后\n随时可以在这里漫游回顾。"_s, body_));
    content_ = buildContent();
    body_->addWidget(content_);
    column->addWidget(body_, 1);
    // Needs the label and buttons that buildContent made. `loading_` is still true here, so this
    // call sets styles and makes no card.
    applyTheme();
    connect(&theme, &Notifier::changed, this, &RecallScreen::applyTheme);
    // Comes last because a QCoro task runs at once up to its first suspension, and load ends by
    // using the pages and the stack.
    startDetached(load(), kRecallTag);
}

QWidget* RecallScreen::buildContent()
{
    PaperThemeController& theme = *deps_.theme;
    auto* content = new QWidget(body_);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(20, 8, 20, 24);
    column->setSpacing(14);
    line_ = new QLabel(u"在过往的思考与好文中，寻获新的火花"_s, content);
    line_->setFont(AppTheme::font(12));
    column->addWidget(line_);
    stack_ = new RecallPaperStack(theme, content);
    column->addWidget(stack_, 1);
    auto* buttons = new QHBoxLayout;
    buttons->setSpacing(12);
    openButton_ = new QPushButton(u"阅读原文"_s, content);
    shuffleButton_ = new QPushButton(u"换一条"_s, content);
    for (QPushButton* button : {openButton_, shuffleButton_}) {
        button->setFont(AppTheme::font(14, QFont::Medium));
        button->setMinimumHeight(44);
        button->setCursor(Qt::PointingHandCursor);
    }
    buttons->addWidget(openButton_, 2);
    buttons->addWidget(shuffleButton_, 3);
    column->addLayout(buttons);
    connect(openButton_, &QPushButton::clicked, this, [this] { startDetached(openArticle(), kRecallTag); });
    connect(shuffleButton_, &QPushButton::clicked, this, &RecallScreen::shuffle);
    return content;
}

// Fills the pool and shows the first item. A failed read is logged and leaves an empty pool, so
// the user gets the empty state instead of an endless spinner.
QCoro::Task<> RecallScreen::load()
{
    QCoro::Task<QList<RecallItem>> reading = loadRecallPool(*deps_.repository, *deps_.database);
    try {
        QList<RecallItem> pool = co_await boundTo(this, std::move(reading));
        pool_ = std::move(pool);
    } catch (const OwnerGone&) {
        // Rethrown ahead of the general handler, so that nothing below touches the members of a
        // screen that is gone.
        throw;
    } catch (const std::exception&) {
        logCaught(kRecallTag, u"load recall pool failed: "_s, {.level = LogLevel::Warn});
        pool_.clear();
    }
    // An empty pool gives -1 without a draw, as the random source needs a bound of at least 1.
    current_ = pool_.isEmpty() ? -1 : deps_.random(int(pool_.size()));
    // Has to be cleared before showCurrent, which otherwise returns to the spinner page.
    loading_ = false;
    showCurrent(false);
}

// Hands out a copy, so openArticle can keep its item across the wait while a shuffle moves the
// index.
std::optional<RecallItem> RecallScreen::current() const
{
    if (current_ < 0 || current_ >= pool_.size())
        return std::nullopt;
    return pool_[current_];
}

// While the load runs the pool is still empty, so an early call does nothing. With a single item
// the same one is drawn again, but the counter still rises and the card is replaced with
// animation.
void RecallScreen::shuffle()
{
    if (pool_.isEmpty())
        return;
    const QString currentId = current_ >= 0 ? pool_[current_].poolId : QString();
    current_ = recallNextIndex(pool_, currentId, deps_.random);
    ++shuffles_;
    showCurrent(true);
    UnifiedLog::behavior(
        u"recall_shuffled"_s,
        {.input = nlohmann::ordered_json{{"type", recallTypeName(pool_[current_].type).toStdString()}}});
}

QCoro::Task<> RecallScreen::openArticle()
{
    const std::optional<RecallItem> item = current();
    if (!item)
        co_return;
    UnifiedLog::behavior(u"recall_open_article"_s,
                         {.input = nlohmann::ordered_json{{"id", item->article.id.toStdString()},
                                                          {"anchorPercent", item->anchor}}});
    // The log entry is written before this test, so a click counts even where no reader is set.
    if (!deps_.openReader)
        co_return;
    QCoro::Task<> opening = deps_.openReader(this, item->article, item->anchor);
    co_await boundTo(this, std::move(opening));
}

// The time text is worked out anew for each card, so a card redrawn later can show a different
// age.
void RecallScreen::showCurrent(bool animated)
{
    if (loading_) {
        body_->setCurrentIndex(0);
        return;
    }
    const std::optional<RecallItem> item = current();
    if (!item) {
        body_->setCurrentIndex(1);
        return;
    }
    body_->setCurrentWidget(content_);
    QWidget* card = makeRecallCard(*item, recallTimeText(item->time, deps_.clock->now()),
                                   paperThemeData(deps_.theme->current()));
    // The counter tells two showings of one item apart: art-7_0 becomes art-7_1 after a shuffle. A
    // redraw for a new theme leaves the counter, and so the key, as it was.
    card->setProperty("recallKey", QString(item->poolId + u'_' + QString::number(shuffles_)));
    stack_->setCard(card, animated);
}

// Empty until the stack has its first card.
QStringList RecallScreen::cardTexts() const
{
    QStringList texts;
    if (!stack_->card())
        return texts;
    for (QLabel* label : stack_->card()->findChildren<QLabel*>()) {
        // A tooltip takes precedence over the label's own text; labels with neither are skipped.
        const QString shown = label->toolTip().isEmpty() ? label->text() : label->toolTip();
        if (!shown.isEmpty())
            texts.append(shown);
    }
    return texts;
}

// Runs once from the constructor and again on each change of the theme. The style sheets hold
// fixed colour values, so they have to be built again each time.
void RecallScreen::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(deps_.theme->current());
    line_->setStyleSheet(u"color:%1;"_s.arg(colors.muted.name()));
    openButton_->setIcon(QIcon(lineIconPixmap(LineIcon::Article, colors.text, 18)));
    openButton_->setStyleSheet(
        u"QPushButton{color:%1;background:transparent;border:1px solid %2;border-radius:12px;}"_s.arg(
            colors.text.name(), colors.border.name()));
    shuffleButton_->setIcon(QIcon(lineIconPixmap(LineIcon::Sync, QColor(Qt::white), 18)));
    shuffleButton_->setStyleSheet(
        u"QPushButton{color:white;background:%1;border:none;border-radius:12px;}"_s.arg(
            colors.accent.name()));
    // The card carries the theme's colours in its texts: a new theme draws it again.
    if (!loading_ && current())
        showCurrent(false);
    update();
}

void RecallScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), paperThemeData(deps_.theme->current()).page);
}
