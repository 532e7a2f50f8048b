/*
 * Shows the search bar above a stack of four panes: history chips, a message, a spinner and the
 * result list. User input goes to the delegate, and its change signal comes back to sync(), which
 * picks the pane and updates the widgets from the delegate's state alone. The list model holds no
 * results of its own, just a row count, so it has to be refreshed whenever the delegate's result
 * version moves. A theme change forgets what was last shown and runs the same sync, so chips and
 * cards are rebuilt in the new colours. The closing function presents the page on a route and
 * waits until it is closed.
 */
#include "app/features/shell/phone/article_search_page.h"

#include "account/src/async/detached_task.h"
#include "account/src/ui/modal_answer.h"
#include "account/src/ui/vask_flow_layout.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/reader/window_page_route.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/touch_flick.h"
#include "app/ui/touch_scrolling.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPushButton>
#include <QScrollArea>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kSearchPageTag = u"ArticleSearchPage"_s;

QFont searchFont(int pixelSize, QFont::Weight weight = QFont::Normal)
{
    QFont font;
    font.setPixelSize(pixelSize);
    font.setWeight(weight);
    return font;
}

// Replaces the alpha on a copy, so the theme's own colour stays as it was.
QColor searchAlpha(QColor color, double alpha)
{
    color.setAlphaF(alpha);
    return color;
}

// Keeps the alpha in the text: black at 0.5 becomes #80000000. The default name() format would
// drop it and turn translucent colours solid.
QString searchCss(const QColor& color)
{
    return color.name(QColor::HexArgb);
}

QToolButton* searchBarButton(QWidget* parent, const QString& tooltip)
{
    auto* button = new QToolButton(parent);
    button->setToolTip(tooltip);
    button->setAutoRaise(true);
    button->setFixedSize(40, 40);
    button->setCursor(Qt::PointingHandCursor);
    // Half of the 40 pixel side, which makes the button's shape a circle.
    button->setStyleSheet(u"QToolButton { border: none; background: transparent; border-radius: 20px; }"_s);
    return button;
}

} // namespace

// Results list ----------------------------------------------------------------------------------

ArticleSearchResultsModel::ArticleSearchResultsModel(const ArticleSearchDelegate& search, QObject* parent)
    : QAbstractListModel(parent)
    , search_(search)
{}

int ArticleSearchResultsModel::rowCount(const QModelIndex& parent) const
{
    // The list is flat, so a valid parent has no children. The count is the one taken at the last
    // refresh, not the live size, so the view sees it change only within a model reset.
    return parent.isValid() ? 0 : rows_;
}

QVariant ArticleSearchResultsModel::data(const QModelIndex& index, int role) const
{
    // The title is the one thing offered by role; the painter takes the rest of a card from
    // cardInputs().
    if (!index.isValid() || index.row() >= rows_ || role != Qt::DisplayRole)
        return {};
    return resultAt(index.row()).article.title;
}

// Needs a present result list and a row inside it; neither is checked here. The reference points
// into the delegate's list and dies when that list is replaced.
const ArticleSearchResult& ArticleSearchResultsModel::resultAt(int row) const
{
    return (*search_.results())[row];
}

ArticleCardInputs ArticleSearchResultsModel::cardInputs(int row) const
{
    const ArticleSearchResult& result = resultAt(row);
    // The query is the current one, so during the debounce it can be newer than the one that found
    // these results.
    return {.article = result.article,
            .query = search_.trimmedQuery(),
            .excerpt = result.snippet,
            .matchLabel =
                result.field == ArticleMatchField::Content ? std::optional(u"正文命中"_s) : std::nullopt};
}

void ArticleSearchResultsModel::refresh()
{
    beginResetModel();
    // Changed between the begin and end of the reset, as Qt's model contract asks. Missing results
    // count as zero rows, the same as an empty list.
    rows_ = search_.results() ? int(search_.results()->size()) : 0;
    endResetModel();
}

ArticleSearchResultPainter::ArticleSearchResultPainter(QObject* parent)
    : QStyledItemDelegate(parent)
    , colors_(paperThemeData(PaperTheme::warmPaper))
{}

void ArticleSearchResultPainter::setColors(const PaperThemeData& colors)
{
    colors_ = colors;
}

QSize ArticleSearchResultPainter::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ArticleSearchResultsModel*>(index.model());
    // The view may ask before it has given the item a width; 390 then stands in for it.
    const int width = option.rect.width() > 0 ? option.rect.width() : 390;
    if (!model)
        return {};
    // Measuring a card is done once per row and remembered. The key is the row number alone, so
    // the heights must be forgotten before another list takes over the same rows. The extra pixel
    // is room for the divider: a card of 96 gives a row of 97.
    auto known = heights_.constFind(index.row());
    if (known == heights_.constEnd())
        known = heights_.insert(index.row(),
                                ArticleCard(model->cardInputs(index.row()), colors_).heightFor(width) + 1);
    return {width, *known};
}

void ArticleSearchResultPainter::paint(QPainter* painter, const QStyleOptionViewItem& option,
                                       const QModelIndex& index) const
{
    const auto* model = qobject_cast<const ArticleSearchResultsModel*>(index.model());
    if (!model)
        return;
    painter->save();
    painter->setRenderHint(QPainter::Antialiasing);
    if (option.state & QStyle::State_Sunken)
        painter->fillRect(option.rect, searchAlpha(colors_.panel, 0.6));
    // Leaves out the bottom pixel that sizeHint() added. In a row 97 high starting at 0, the card
    // gets 0 to 95 and the divider is drawn at 96.
    ArticleCard(model->cardInputs(index.row()), colors_).paint(*painter, option.rect.adjusted(0, 0, 0, -1));
    // The last row gets no divider, though its height still includes the pixel.
    if (index.row() + 1 < model->rowCount())
        painter->fillRect(QRectF(option.rect.left() + ArticleCard::kPaddingX, option.rect.bottom(),
                                 option.rect.width() - 2 * ArticleCard::kPaddingX, 1),
                          searchAlpha(colors_.border, 0.7));
    painter->restore();
}

// Page ------------------------------------------------------------------------------------------

ArticleSearchPage::ArticleSearchPage(ArticleSearchDeps deps, const QString& initialQuery, QWidget* parent)
    : QWidget(parent)
    , search_(new ArticleSearchDelegate(std::move(deps), this))
    , colors_(paperThemeData(search_->deps().theme->current()))
    , back_(searchBarButton(this, u"返回"_s))
    , field_(new QLineEdit(this))
    , clear_(searchBarButton(this, u"清空"_s))
    , stack_(new QStackedWidget(this))
    , historyPane_(new QWidget)
    , chipsHost_(new QWidget)
    , clearHistory_(searchBarButton(nullptr, u"清空历史"_s))
    , messagePane_(new QWidget)
    , messageIcon_(new QLabel(messagePane_))
    , messageText_(new QLabel(messagePane_))
    , spinnerPane_(new QWidget)
    , spinner_(new ProgressSpinner(22, 2.2, spinnerPane_))
    , list_(new QListView)
    , model_(new ArticleSearchResultsModel(*search_, this))
    , painter_(new ArticleSearchResultPainter(this))
{
    setObjectName(u"articleSearchPage"_s);
    search_->setContext(this);
    // paintEvent() fills the background itself.
    setAttribute(Qt::WA_StyledBackground, false);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    auto* bar = new QHBoxLayout;
    bar->setContentsMargins(4, 8, 8, 8);
    bar->setSpacing(4);
    bar->addWidget(back_);
    bar->addWidget(field_, 1);
    bar->addWidget(clear_);
    layout->addLayout(bar);
    layout->addWidget(stack_, 1);

    field_->setFont(searchFont(16));
    field_->setPlaceholderText(u"搜索"_s);
    field_->setFrame(false);
    // Set before textChanged is connected, so it starts no search here; the delegate is given the
    // text at the end of the constructor.
    field_->setText(initialQuery);
    clear_->setIconSize(QSize(20, 20));
    back_->setIconSize(QSize(22, 22));

    // History: a header with the clear button, then the chips.
    auto* scroll = new QScrollArea;
    enableTouchFlick(scroll);
    // Lets the pane follow the viewport's width, so the chips wrap there instead of scrolling
    // sideways.
    scroll->setWidgetResizable(true);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidget(historyPane_);
    auto* history = new QVBoxLayout(historyPane_);
    history->setContentsMargins(16, 8, 16, 16);
    history->setSpacing(8);
    auto* header = new QHBoxLayout;
    auto* title = new QLabel(u"搜索历史"_s);
    // applyTheme() finds the label by this name and uses it without a null check, so the two must
    // change together.
    title->setObjectName(u"historyTitle"_s);
    title->setFont(searchFont(14, QFont::DemiBold));
    header->addWidget(title, 1);
    clearHistory_->setFixedSize(32, 32);
    clearHistory_->setIconSize(QSize(20, 20));
    header->addWidget(clearHistory_);
    history->addLayout(header);
    // Installed as the layout of chipsHost_, which is where rebuildHistory() looks it up again.
    auto* flow = new VaskFlowLayout(8, chipsHost_);
    flow->setContentsMargins(0, 0, 0, 0);
    flow->setLeftAligned(true);
    history->addWidget(chipsHost_);
    // Takes up the spare height so that a few chips stay at the top.
    history->addStretch(1);

    auto* message = new QVBoxLayout(messagePane_);
    message->addStretch(1);
    message->addWidget(messageIcon_, 0, Qt::AlignHCenter);
    message->addSpacing(12);
    message->addWidget(messageText_, 0, Qt::AlignHCenter);
    message->addStretch(1);
    messageText_->setFont(searchFont(14));
    messageText_->setWordWrap(true);
    messageText_->setAlignment(Qt::AlignCenter);

    auto* spinnerLayout = new QVBoxLayout(spinnerPane_);
    spinnerLayout->setContentsMargins(0, 28, 0, 0);
    spinnerLayout->addWidget(spinner_, 0, Qt::AlignHCenter);
    spinnerLayout->addStretch(1);

    list_->setModel(model_);
    enableTouchFlick(list_);
    list_->setItemDelegate(painter_);
    list_->setFrameShape(QFrame::NoFrame);
    // Cards differ in height and can be tall, so scrolling by whole items would jump.
    list_->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    list_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Long result lists are laid out a batch at a time, so showing them costs one screenful.
    list_->setLayoutMode(QListView::Batched);
    list_->setBatchSize(50);
    // A tap opens a result through the clicked signal; no row stays selected afterwards.
    list_->setSelectionMode(QAbstractItemView::NoSelection);

    // The stack becomes the owner of these panes, which were created without a parent. They are
    // later chosen by pointer, so their order carries no meaning.
    stack_->addWidget(scroll);
    stack_->addWidget(messagePane_);
    stack_->addWidget(spinnerPane_);
    stack_->addWidget(list_);

    connect(back_, &QToolButton::clicked, this, &ArticleSearchPage::closeRequested);
    new EdgeSwipeBack(this, [this] { Q_EMIT closeRequested(); });
    connect(clear_, &QToolButton::clicked, this, [this] {
        // Goes through the textChanged handler, which empties the query and so brings the history
        // back.
        field_->clear();
        field_->setFocus();
    });
    connect(field_, &QLineEdit::textChanged, this, [this](const QString& text) {
        // Also stops the echo when sync() writes the query into the field. Without the test,
        // picking a chip would pass the same text to setQuery() and undo the submitted state.
        if (text != search_->query())
            search_->setQuery(text);
    });
    // The delegate already holds the current text by now, since textChanged passes on each edit as
    // it happens.
    connect(field_, &QLineEdit::returnPressed, search_, &ArticleSearchDelegate::submit);
    connect(clearHistory_, &QToolButton::clicked, this,
            [this] { startDetached(search_->confirmClear(), kSearchPageTag); });
    connect(list_, &QListView::clicked, this, [this](const QModelIndex& index) {
        // openResult() takes the result by value, which it needs: the list this reference points
        // into may be replaced while the reader or sheet is open.
        if (index.isValid())
            startDetached(search_->openResult(model_->resultAt(index.row())), kSearchPageTag);
    });
    connect(search_, &ArticleSearchDelegate::changed, this, &ArticleSearchPage::sync);
    connect(search_->deps().theme, &Notifier::changed, this, &ArticleSearchPage::applyTheme);
    // Comes after the connections, so the page hears about the change. With no initial text the
    // delegate is already loading the history from its own constructor.
    if (!initialQuery.isEmpty())
        search_->setQuery(initialQuery);
    applyTheme();
}

void ArticleSearchPage::applyTheme()
{
    colors_ = paperThemeData(search_->deps().theme->current());
    // The new colours must be in place before sync() below, which rebuilds the chips and resets
    // the list with them.
    painter_->setColors(colors_);
    spinner_->setColor(colors_.accent);
    back_->setIcon(lineIcon(LineIcon::Back, colors_.text, 22));
    clear_->setIcon(lineIcon(LineIcon::Clear, colors_.text, 20));
    clearHistory_->setIcon(lineIcon(LineIcon::Bin, colors_.muted, 20));
    const QString page = searchCss(colors_.page);
    field_->setStyleSheet(
        u"QLineEdit { background: transparent; color: %1; border: none; }"_s.arg(searchCss(colors_.text)));
    // The sheet above gives the text colour; the fainter placeholder colour goes through the
    // palette, which is read after the sheet is set.
    QPalette palette = field_->palette();
    palette.setColor(QPalette::PlaceholderText, searchAlpha(colors_.muted, 0.6));
    field_->setPalette(palette);
    stack_->setStyleSheet(
        u"QStackedWidget, QScrollArea, QScrollArea > QWidget > QWidget, QListView { background: %1; }"_s.arg(
            page));
    historyPane_->findChild<QLabel*>(u"historyTitle"_s)
        ->setStyleSheet(u"color: %1;"_s.arg(searchCss(colors_.muted)));
    // Chips carry their colours in their own sheets and icons. Emptying the remembered keywords
    // gets rebuildHistory() past its early return, so they are made anew.
    shownChips_.clear();
    // An empty optional differs from any version number, so the next sync() resets the model and
    // measures the cards again.
    shownResults_.reset();
    sync();
    update();
}

void ArticleSearchPage::paintEvent(QPaintEvent*)
{
    // Covers the bar and margins as well, which the stack's style sheet does not reach.
    QPainter(this).fillRect(rect(), colors_.page);
}

void ArticleSearchPage::showMessage(LineIcon icon, const QString& text, bool emptyHistory)
{
    // The hint for an empty history is drawn larger and fainter: 40 pixels at 0.4 alpha, against
    // 36 at 0.5 for the messages about results.
    const int size = emptyHistory ? 40 : 36;
    messageIcon_->setPixmap(lineIconPixmap(icon, searchAlpha(colors_.muted, emptyHistory ? 0.4 : 0.5), size));
    messageText_->setText(text);
    messageText_->setStyleSheet(
        u"color: %1;"_s.arg(searchCss(searchAlpha(colors_.muted, emptyHistory ? 0.7 : 1.0))));
    stack_->setCurrentWidget(messagePane_);
}

// Everything shown is worked out again from the delegate, so extra calls do no harm to the state
// and a caller need not say what changed.
void ArticleSearchPage::sync()
{
    // The model never outlives the list it reads: a new list refills it before anything else.
    if (shownResults_ != search_->resultsVersion()) {
        shownResults_ = search_->resultsVersion();
        // Goes before the refresh, because the reset makes the view ask for sizes again and old
        // heights would be given to new rows.
        painter_->forgetHeights();
        model_->refresh();
    }
    clear_->setVisible(!search_->query().isEmpty());
    // Differs after a chip is picked. Writing only then matters, because setText() moves the
    // cursor to the end, which would disturb typing in the middle of a word.
    if (field_->text() != search_->query())
        field_->setText(search_->query());
    if (search_->body() == ArticleSearchDelegate::Body::history) {
        if (!search_->historyLoaded()) {
            messageText_->clear();
            stack_->setCurrentWidget(spinnerPane_);
            // Until the history arrives the pane is left blank; the spinner is kept for searches.
            spinner_->hide();
        } else if (search_->history().isEmpty()) {
            showMessage(LineIcon::Search, u"输入关键词，搜索标题、摘要或正文"_s, true);
        } else {
            rebuildHistory();
            // The scroll area is not kept as a member. The pane's parent is the area's viewport,
            // and the viewport's parent is the area that was added to the stack.
            stack_->setCurrentWidget(historyPane_->parentWidget()->parentWidget());
        }
        return;
    }
    const QString trimmed = search_->trimmedQuery();
    // Tested before the results, since a failed search keeps the older list and that list would
    // otherwise hide the error.
    if (search_->searchFailed()) {
        showMessage(LineIcon::SyncProblem, u"搜索出错，请稍后再试"_s, false);
    } else if (!search_->results()) {
        messageText_->clear();
        // Reached when this view has no list yet. Later searches keep the current list on screen
        // until the new one arrives, without a spinner.
        spinner_->setVisible(search_->searching());
        stack_->setCurrentWidget(spinnerPane_);
    } else if (search_->results()->isEmpty()) {
        showMessage(LineIcon::Search,
                    trimmed.isEmpty() ? u"没有相关内容"_s : u"未找到与「"_s + trimmed + u"」相关的内容"_s,
                    false);
    } else {
        messageText_->clear();
        // A new query alone does not reset the model, yet the cards take it as input, so the
        // visible ones are painted again.
        list_->viewport()->update();
        stack_->setCurrentWidget(list_);
    }
}

void ArticleSearchPage::rebuildHistory()
{
    // Most syncs do not touch the history, so unchanged chips are left alone.
    if (shownChips_ == search_->history())
        return;
    shownChips_ = search_->history();
    QLayout* flow = chipsHost_->layout();
    // takeAt() hands over the layout item but does not delete its widget, so both are deleted
    // here.
    while (QLayoutItem* item = flow->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    const QString chipCss = u"#chip { background: %1; border: 1px solid %2; border-radius: 16px; }"
                            u" QPushButton { border: none; background: transparent; color: %3; padding: 0; }"
                            u" QToolButton { border: none; background: transparent; }"_s.arg(
                                searchCss(searchAlpha(colors_.panel, 0.5)),
                                searchCss(searchAlpha(colors_.border, 0.4)), searchCss(colors_.text));
    for (const QString& keyword : shownChips_) {
        auto* chip = new QWidget(chipsHost_);
        chip->setObjectName(u"chip"_s);
        // Has the plain widget draw the background and border from its style sheet.
        chip->setAttribute(Qt::WA_StyledBackground, true);
        chip->setStyleSheet(chipCss);
        // A pill: the radius is half the height.
        chip->setFixedHeight(32);
        auto* row = new QHBoxLayout(chip);
        row->setContentsMargins(12, 4, 6, 4);
        row->setSpacing(4);
        auto* text = new QPushButton(keyword, chip);
        text->setObjectName(u"chipText"_s);
        text->setFont(searchFont(12));
        text->setCursor(Qt::PointingHandCursor);
        auto* remove = new QToolButton(chip);
        remove->setObjectName(u"chipRemove"_s);
        remove->setToolTip(u"删除"_s);
        remove->setIcon(lineIcon(LineIcon::Clear, colors_.muted, 14));
        remove->setIconSize(QSize(14, 14));
        remove->setCursor(Qt::PointingHandCursor);
        row->addWidget(text);
        row->addWidget(remove);
        // The lookups by keyword compare this property and not the button's label.
        chip->setProperty("keyword", keyword);
        // Captured by value: the loop variable refers into shownChips_, which the next rebuild
        // overwrites.
        connect(text, &QPushButton::clicked, search_, [this, keyword] { search_->pick(keyword); });
        connect(remove, &QToolButton::clicked, search_,
                [this, keyword] { startDetached(search_->removeKeyword(keyword), kSearchPageTag); });
        flow->addWidget(chip);
    }
}

QString ArticleSearchPage::messageText() const
{
    // The label can keep old text while another pane is in front, so the current pane decides.
    return stack_->currentWidget() == messagePane_ ? messageText_->text() : QString();
}

bool ArticleSearchPage::spinnerShown() const
{
    // The spinner's pane also serves as the blank one, so being current is not enough. Asking
    // relative to the pane gives the right answer even while the page itself is not on screen.
    return stack_->currentWidget() == spinnerPane_ && spinner_->isVisibleTo(spinnerPane_);
}

QStringList ArticleSearchPage::chipKeywords() const
{
    // Chips stay built behind the other panes, so the delegate's state decides whether they count
    // as shown.
    if (search_->body() != ArticleSearchDelegate::Body::history || !search_->historyLoaded())
        return {};
    return shownChips_;
}

QToolButton* ArticleSearchPage::chipRemoveButton(const QString& keyword) const
{
    // The whole keyword has to match; with no such chip the answer is null.
    for (QWidget* chip : chipsHost_->findChildren<QWidget*>(u"chip"_s))
        if (chip->property("keyword").toString() == keyword)
            return chip->findChild<QToolButton*>(u"chipRemove"_s);
    return nullptr;
}

QAbstractButton* ArticleSearchPage::chipButton(const QString& keyword) const
{
    for (QWidget* chip : chipsHost_->findChildren<QWidget*>(u"chip"_s))
        if (chip->property("keyword").toString() == keyword)
            return chip->findChild<QPushButton*>(u"chipText"_s);
    return nullptr;
}

QCoro::Task<> showArticleSearch(QWidget* context, ArticleSearchDeps deps, QString initialQuery)
{
    if (!context)
        co_return;
    // The route belongs to the window and the page to the route, so nothing here is deleted by
    // hand.
    auto* route = new WindowPageRoute(context->window(), u"articleSearchRoute"_s);
    auto* page = new ArticleSearchPage(std::move(deps), initialQuery, route);
    const ModalAnswer<bool> answer(route);
    // Escape and the page's own close request end the same way: the answer is given first, then
    // the route is dismissed. Both are hooked up before the page is presented.
    route->setOnEscape([answer, route] {
        answer.give(true);
        route->dismiss();
    });
    QObject::connect(page, &ArticleSearchPage::closeRequested, route, [answer, route] {
        answer.give(true);
        route->dismiss();
    });
    route->present(page);
    // Lets the user type at once, without tapping the field first.
    page->field()->setFocus();
    // The value is ignored; what the caller learns is that the page has ended. takePhoneReading()
    // ends this wait too, by emitting the page's close request.
    QCoro::Task<std::optional<bool>> waiting = answer.wait();
    co_await std::move(waiting);
}
