/*
 * Lays out the list pane and turns clicks, keys, menu choices and drags into requests to its
 * owner. A click or arrow key does not move the selection here: the pane emits a signal, and the
 * selection changes once the owner answers with setInput, which feeds rows, selection and marks to
 * the model. Three animations run between inputs, for the selection fade, the spinner of pending
 * rows and the scrolling. build() has to run before anything else, since it creates the widgets
 * and animations the other methods use.
 */
#include "app/features/desktop/article_list/desktop_article_list_pane.h"

#include "account/src/utils/clock.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/article_list/desktop_article_list_delegate.h"
#include "app/features/desktop/article_list/desktop_article_list_drag.h"
#include "app/features/desktop/article_list/desktop_article_list_heading.h"
#include "app/features/desktop/article_list/desktop_article_list_menu.h"
#include "app/features/desktop/article_list/desktop_article_list_model.h"
#include "app/features/desktop/article_list/desktop_article_list_reveal.h"
#include "app/features/desktop/article_list/desktop_article_list_search_field.h"
#include "app/features/desktop/article_list/desktop_article_list_style.h"
#include "app/features/desktop/article_list/desktop_article_list_view.h"
#include "app/features/desktop/desktop_workspace_state.h"

#include <QDrag>
#include <QMenu>
#include <QPainter>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;
using namespace desktop_list_style;

namespace {

constexpr int kSelectionFadeMs = 200;
constexpr int kRevealMs = 160;
constexpr int kSpinnerTurnMs = 1400;
// Rows this far outside the viewport count as near: they scroll in with the animation; farther
// ones are jumped to, centred.
constexpr int kNearRows = 250;
constexpr int kHeadingTop = 14;
constexpr int kHeadingBottom = 12;
constexpr int kHeadingSpacing = 10;

} // namespace

// The pane's state and behaviour. The raw pointers own nothing: the objects behind them have the
// pane as parent and Qt deletes them with it.
class DesktopArticleListPane::Private {
public:
    Private(DesktopArticleListPane& pane, Clock& clock, PaperThemeController& theme)
        : pane(pane)
        , theme(theme)
        , model(new DesktopArticleListModel(&pane))
        , delegate(new DesktopArticleListDelegate(clock, &pane))
    {}

    void build();
    void applyTheme();
    void updateEmptyNote();
    void startSelectionFade(const std::optional<QString>& from, const std::optional<QString>& to);
    void runSpinner(bool run);
    // Where the article's row shows in the viewport; empty when it has none.
    QRect rowRect(const std::optional<QString>& id) const;
    void reveal(const QString& id);
    void scrollTo(int offset, bool animated);
    const Article* listed(const QString& id) const;
    // A copy goes out: a receiver that hands the pane a new input frees the rows.
    void emitSelect(Article article) { Q_EMIT pane.selectRequested(article); }
    void moveSelection(int step);
    void commitSearchSelection();
    void exitSearch();
    void showMenu(const QModelIndex& index, const QPoint& globalPos);
    void startDrag(const QModelIndex& index, const QPoint& grabOffset);
    // The selected rows, when the row `id` is one of several selected; else none.
    QList<Article> selectionDraggedWith(const QString& id) const;

    DesktopArticleListPane& pane;
    PaperThemeController& theme;
    PaperThemeData colors = paperThemeData(PaperTheme::warmPaper);
    // The last input handed to setInput. Keyboard moves, the menu and drags read the selection and
    // the section's options from here.
    DesktopArticleListPaneInput input;
    // False until the first setInput, whose selection appears at once instead of fading in and
    // scrolling.
    bool built = false;
    DesktopArticleListModel* model;
    DesktopArticleListDelegate* delegate;
    DesktopArticleListHeading* heading = nullptr;
    DesktopArticleListSearchField* search = nullptr;
    DesktopArticleListView* view = nullptr;
    QWidget* divider = nullptr;
    QVariantAnimation* fade = nullptr;
    // Both ends of the running fade, kept because every tick passes them to the delegate again and
    // repaints their two rows.
    std::optional<QString> fadeFrom;
    std::optional<QString> fadeTo;
    QVariantAnimation* spinner = nullptr;
    QVariantAnimation* scroll = nullptr;
    // Carries the scroll offset from modelAboutToBeReset to modelReset.
    int savedOffset = 0;
};

void DesktopArticleListPane::Private::build()
{
    pane.setFixedWidth(kPaneWidth);
    // Qt no longer clears the background before painting, so paintEvent has to fill the whole
    // pane.
    pane.setAttribute(Qt::WA_OpaquePaintEvent);

    auto* layout = new QVBoxLayout(&pane);
    // The right pixel is the pane's border.
    layout->setContentsMargins(0, 0, 1, 0);
    layout->setSpacing(0);

    auto* top = new QVBoxLayout;
    top->setContentsMargins(kPaddingX, kHeadingTop, kPaddingX, kHeadingBottom);
    top->setSpacing(kHeadingSpacing);
    heading = new DesktopArticleListHeading(&pane);
    search = new DesktopArticleListSearchField(&pane);
    top->addWidget(heading);
    top->addWidget(search);
    layout->addLayout(top);
    // The divider under the heading is a widget of the layout: it moves with the search field when
    // a collection's description changes the heading's height.
    divider = new QWidget(&pane);
    divider->setObjectName(u"desktopListDivider"_s);
    divider->setFixedHeight(1);
    divider->setAutoFillBackground(true);
    layout->addWidget(divider);

    view = new DesktopArticleListView(&pane);
    view->setItemDelegate(delegate);
    // Set before the reset handlers below are connected. Slots run in connection order, so the
    // view has finished its own reset by the time the offset is restored.
    view->setModel(model);
    layout->addWidget(view, 1);

    QObject::connect(heading, &DesktopArticleListHeading::toggleSidebarRequested, &pane,
                     &DesktopArticleListPane::toggleSidebarRequested);
    // textEdited fires for typing but not for setText() or clear(). Code that changes the text
    // itself therefore emits queryChanged by hand, as setSearchText and exitSearch do.
    QObject::connect(search, &QLineEdit::textEdited, &pane, &DesktopArticleListPane::queryChanged);
    // textChanged also fires for changes made by code, so the note stays in step with the field
    // either way.
    QObject::connect(search, &QLineEdit::textChanged, &pane, [this] { updateEmptyNote(); });
    QObject::connect(search, &DesktopArticleListSearchField::cleared, &pane,
                     [this] { Q_EMIT pane.queryChanged(QString()); });
    QObject::connect(search, &DesktopArticleListSearchField::moveRequested, &pane,
                     [this](int step) { moveSelection(step); });
    QObject::connect(search, &DesktopArticleListSearchField::commitRequested, &pane,
                     [this] { commitSearchSelection(); });
    QObject::connect(search, &DesktopArticleListSearchField::exitRequested, &pane, [this] { exitSearch(); });

    QObject::connect(view, &DesktopArticleListView::rowClicked, &pane,
                     [this](const QModelIndex& index, Qt::KeyboardModifiers modifiers) {
                         // Copied, because a receiver may call setInput and replace the rows while
                         // the signal is still being delivered.
                         const Article article = model->articleAt(index.row());
                         // Shift is tested first, so Shift and Ctrl together extend the selection.
                         if (modifiers.testFlag(Qt::ShiftModifier))
                             Q_EMIT pane.extendSelectionRequested(article);
                         else if (modifiers.testFlag(Qt::ControlModifier))
                             Q_EMIT pane.toggleSelectionRequested(article);
                         else
                             emitSelect(article);
                     });
    QObject::connect(view, &DesktopArticleListView::rowMenuRequested, &pane,
                     [this](const QModelIndex& index, const QPoint& at) { showMenu(index, at); });
    QObject::connect(view, &DesktopArticleListView::rowDragRequested, &pane,
                     [this](const QModelIndex& index, const QPoint& grab) { startDrag(index, grab); });

    // Replacing the rows keeps the scroll offset, as far as the new rows reach.
    QObject::connect(model, &QAbstractItemModel::modelAboutToBeReset, &pane,
                     [this] { savedOffset = view->verticalScrollBar()->value(); });
    QObject::connect(model, &QAbstractItemModel::modelReset, &pane, [this] {
        delegate->rowsReplaced(*model);
        // The scroll bar clamps to its current range, so the new rows must be laid out before the
        // offset is put back. With a saved offset of 900 and a new maximum of 400, the list ends
        // up at 400.
        view->layoutNow();
        view->verticalScrollBar()->setValue(savedOffset);
    });

    fade = new QVariantAnimation(&pane);
    fade->setDuration(kSelectionFadeMs);
    fade->setStartValue(0.0);
    fade->setEndValue(1.0);
    QObject::connect(fade, &QVariantAnimation::valueChanged, &pane, [this](const QVariant& value) {
        delegate->setSelectionFade(fadeFrom, fadeTo, value.toDouble());
        // Only the two rows change; every repainted pixel costs a frame more on a software display.
        view->viewport()->update(rowRect(fadeFrom) | rowRect(fadeTo));
    });

    spinner = new QVariantAnimation(&pane);
    spinner->setDuration(kSpinnerTurnMs);
    spinner->setStartValue(0.0);
    spinner->setEndValue(1.0);
    // Loops until runSpinner(false) stops it.
    spinner->setLoopCount(-1);
    QObject::connect(spinner, &QVariantAnimation::valueChanged, &pane, [this](const QVariant& value) {
        delegate->setSpinnerTurn(value.toDouble());
        // Pending rows are the first ones in the list and adjoin each other, so their united
        // rectangle leaves the article rows out of the repaint.
        QRect rows;
        for (int row = 0; row < model->pendingCount(); ++row)
            rows |= view->visualRect(model->index(row));
        view->viewport()->update(rows);
    });

    scroll = new QVariantAnimation(&pane);
    scroll->setDuration(kRevealMs);
    scroll->setEasingCurve(QEasingCurve::OutCubic);
    QObject::connect(scroll, &QVariantAnimation::valueChanged, &pane, [this](const QVariant& value) {
        // Rounded rather than cut off, so a step at 99.6 lands on 100 and not on 99.
        view->verticalScrollBar()->setValue(static_cast<int>(std::lround(value.toDouble())));
    });

    QObject::connect(&theme, &Notifier::changed, &pane, [this] { applyTheme(); });
    // The signal reports later theme changes only; the current theme has to be applied once by
    // hand.
    applyTheme();
    updateEmptyNote();
}

void DesktopArticleListPane::Private::applyTheme()
{
    colors = paperThemeData(theme.current());
    heading->setColors(colors);
    search->setColors(colors);
    delegate->setColors(colors);
    view->setColors(colors);
    // The divider has no painting of its own: autoFillBackground fills it with the palette's
    // Window colour.
    QPalette line = divider->palette();
    line.setColor(QPalette::Window, colors.border);
    divider->setPalette(line);
    pane.update();
}

void DesktopArticleListPane::Private::updateEmptyNote()
{
    // A query of nothing but spaces counts as no query and gets the note for an empty section.
    view->setEmptyNote(search->text().trimmed().isEmpty() ? u"这里还没有文章"_s : u"没有匹配的文章"_s);
}

void DesktopArticleListPane::Private::startSelectionFade(const std::optional<QString>& from,
                                                         const std::optional<QString>& to)
{
    // A fade still in progress is dropped, not finished: the new one starts from 0.0 with its own
    // pair of rows. The delegate gets that pair before the animation starts, so a repaint in
    // between does not use the old ids.
    fade->stop();
    fadeFrom = from;
    fadeTo = to;
    delegate->setSelectionFade(from, to, 0.0);
    fade->start();
}

QRect DesktopArticleListPane::Private::rowRect(const std::optional<QString>& id) const
{
    // A missing id and an unlisted article both end as an empty rectangle. Uniting one with
    // another rectangle leaves the other unchanged, so the fade can combine two rows without
    // checking either.
    const int row = id ? model->rowOfArticle(*id) : -1;
    return row < 0 ? QRect() : view->visualRect(model->index(row));
}

void DesktopArticleListPane::Private::runSpinner(bool run)
{
    // setInput calls this for each input; a spinner that is already turning keeps its position.
    if (run && spinner->state() != QAbstractAnimation::Running)
        spinner->start();
    else if (!run)
        spinner->stop();
}

void DesktopArticleListPane::Private::scrollTo(int offset, bool animated)
{
    // Stopped first, even for a jump, or the next tick of an older animation would pull the list
    // back to its own course.
    scroll->stop();
    QScrollBar* bar = view->verticalScrollBar();
    // Clamped before the comparison, so a request beyond the end does nothing when the list is
    // already there: at a maximum of 400, asking for 900 while at 400 returns below.
    offset = std::clamp(offset, bar->minimum(), bar->maximum());
    if (std::abs(offset - bar->value()) < 1)
        return;
    if (!animated) {
        bar->setValue(offset);
        return;
    }
    scroll->setStartValue(static_cast<double>(bar->value()));
    scroll->setEndValue(static_cast<double>(offset));
    scroll->start();
}

void DesktopArticleListPane::Private::reveal(const QString& id)
{
    // Row rectangles are read right after this, so any outstanding layout has to be done first.
    view->layoutNow();
    const int row = model->rowOfArticle(id);
    // An article that is not listed has no row to show.
    if (row < 0)
        return;
    const QRect rect = view->visualRect(model->index(row));
    const int viewport = view->viewport()->height();
    const int offset = view->verticalScrollBar()->value();
    // The rectangle is relative to the viewport, so rows above it have negative positions. In a
    // viewport 600 high, a row whose top is at 850 still counts as near, one at 851 does not.
    const bool near = rect.bottom() >= -kNearRows && rect.top() <= viewport + kNearRows;
    if (!near) {
        // Adding the offset turns the row's top into a position in the whole list; half the spare
        // height is then left above it. With offset 1000, top 2000, viewport 600 and row height
        // 100 the target is 3000 - 250 = 2750, which puts the row at 250 to 350.
        scrollTo(offset + rect.top() - (viewport - rect.height()) / 2, false);
        return;
    }
    // The row's edges are passed in list coordinates. QRect::bottom() is the last pixel inside the
    // rectangle, so 1.0 is added to get the edge: a row at 40 with height 100 has bottom 139 and
    // ends at 140. No result means no scrolling.
    const std::optional<double> target =
        desktopListRevealOffset(offset, viewport, offset + rect.top(), offset + rect.bottom() + 1.0);
    if (target)
        scrollTo(static_cast<int>(std::lround(*target)), true);
}

const Article* DesktopArticleListPane::Private::listed(const QString& id) const
{
    // The pointer leads into the model's own list and holds only until the rows are replaced, so
    // callers should use it at once or copy the article.
    const int row = model->rowOfArticle(id);
    return row < 0 ? nullptr : &model->articleAt(row);
}

void DesktopArticleListPane::Private::moveSelection(int step)
{
    // Steps through the listed articles, full-text hits included but pending URLs not. The result
    // is merely requested; input.selectedId stays as it is until the next setInput.
    const std::optional<QString> next = nextSelectionAfterMove(model->articles(), input.selectedId, step);
    if (!next || next == input.selectedId)
        return;
    if (const Article* article = listed(*next))
        emitSelect(*article);
}

void DesktopArticleListPane::Private::commitSearchSelection()
{
    if (model->articles().isEmpty())
        return;
    // A selected article that is still listed stays selected. One the search has filtered out
    // counts as no selection, and the first listed article is requested instead.
    if (input.selectedId && listed(*input.selectedId) != nullptr)
        return;
    emitSelect(model->articles().first());
}

void DesktopArticleListPane::Private::exitSearch()
{
    // Leaving takes two steps: the first request empties a filled field and keeps the focus there,
    // the next one gives the focus away. clear() does not fire textEdited, so the empty query is
    // announced here.
    if (!search->text().isEmpty()) {
        search->clear();
        Q_EMIT pane.queryChanged(QString());
        return;
    }
    // Focus goes to the nearest ancestor that accepts it; the field merely drops its focus when
    // there is none.
    for (QWidget* ancestor = pane.parentWidget(); ancestor != nullptr; ancestor = ancestor->parentWidget()) {
        if (ancestor->focusPolicy() != Qt::NoFocus) {
            ancestor->setFocus(Qt::OtherFocusReason);
            return;
        }
    }
    search->clearFocus();
}

void DesktopArticleListPane::Private::showMenu(const QModelIndex& index, const QPoint& globalPos)
{
    // popup() below returns at once and the menu stays open, so the article is copied in case the
    // rows are replaced meanwhile.
    const Article article = model->articleAt(index.row());
    auto* menu = new QMenu(&pane);
    menu->setObjectName(u"desktopArticleMenu"_s);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->setFont(desktop_list_style::font(14));
    // HexArgb writes the alpha channel too, which the default format leaves out: half-transparent
    // black becomes #80000000.
    const auto css = [](const QColor& color) {
        return color.name(QColor::HexArgb);
    };
    menu->setStyleSheet(
        uR"(QMenu { background: %1; border: 1px solid %2; border-radius: 0px; padding: 6px 0px; }
QMenu::item { color: %3; min-height: 48px; max-height: 48px; padding: 0px 32px 0px 16px; }
QMenu::item:selected { background: %4; }
QMenu::separator { height: 1px; background: %2; margin: 4px 0px; })"_s.arg(
            css(colors.surface), css(colors.border), css(colors.text), css(colors.panel)));
    for (const DesktopArticleMenuEntry& entry :
         desktopArticleMenuEntries(article, input.canRemoveFromCollection)) {
        if (entry.isDivider())
            menu->addSeparator();
        else
            menu->addAction(entry.label)->setData(entry.value);
    }
    QObject::connect(menu, &QMenu::triggered, &pane, [this, shown = article](QAction* action) {
        // Receivers may close the menu, and the menu owns this copy: each signal gets its own.
        const Article article = shown;
        // These values have to match the ones desktopArticleMenuEntries assigns; a value without a
        // branch here does nothing when chosen.
        const QString value = action->data().toString();
        if (value == u"star")
            Q_EMIT pane.toggleStarRequested(article);
        else if (value == u"status")
            Q_EMIT pane.toggleReadRequested(article);
        else if (value == u"collection")
            Q_EMIT pane.addToCollectionRequested(article);
        else if (value == u"remove_collection")
            Q_EMIT pane.removeFromCollectionRequested(article);
        else if (value == u"open_original")
            Q_EMIT pane.openSourcePageRequested(article);
        else if (value == u"copy_link")
            Q_EMIT pane.copyLinkRequested(article);
        else if (value == u"refetch")
            Q_EMIT pane.refetchBodyRequested(article);
        else if (value == u"delete")
            Q_EMIT pane.deleteRequested(article);
    });
    menu->popup(globalPos);
}

// Gives the whole multi-selection when the row belongs to it, otherwise that article alone, and
// null when the article is not listed. The caller owns the result.
std::unique_ptr<DesktopArticleDragData> DesktopArticleListPane::dragDataFor(const QString& articleId) const
{
    QList<Article> articles = d_->selectionDraggedWith(articleId);
    if (articles.isEmpty()) {
        const int row = d_->model->rowOfArticle(articleId);
        if (row < 0)
            return nullptr;
        articles = {d_->model->articleAt(row)};
    }
    return std::make_unique<DesktopArticleDragData>(std::move(articles));
}

QList<Article> DesktopArticleListPane::Private::selectionDraggedWith(const QString& id) const
{
    const QStringList& marked = input.multiSelection;
    // A single marked row is no multi-selection, and dragging a row outside the selection leaves
    // the selection out of it; both cases return an empty list.
    if (marked.size() < 2 || !marked.contains(id))
        return {};
    // In the list's order, as the user sees them.
    QList<std::pair<int, Article>> rows;
    for (const QString& markedId : marked) {
        const int row = model->rowOfArticle(markedId);
        if (row >= 0)
            rows.append({row, model->articleAt(row)});
    }
    // Marks come in the order of the input, not of the list: c in row 4 marked before a in row 1
    // is dragged as a, c.
    std::sort(rows.begin(), rows.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QList<Article> articles;
    for (auto& [row, article] : rows)
        articles.append(std::move(article));
    return articles;
}

void DesktopArticleListPane::Private::startDrag(const QModelIndex& index, const QPoint& grabOffset)
{
    // A copy, since exec() below runs an event loop in which the rows may be replaced.
    const Article article = model->articleAt(index.row());
    // Not null here: the id comes from a row of the model, so dragDataFor finds it.
    std::unique_ptr<DesktopArticleDragData> data = pane.dragDataFor(article.id);
    const qsizetype count = data->articles().size();
    // One article is dragged under its own title, several under their number: three give "3 篇文章".
    const QString title = count == 1 ? article.title : QString(QString::number(count) + u" 篇文章"_s);
    const DesktopArticleDragCard card = desktopArticleDragCard(title, colors, pane.devicePixelRatioF());
    auto* drag = new QDrag(view);
    // The drag takes ownership of the data, hence release(); what is needed from it has been read
    // above.
    drag->setMimeData(data.release());
    drag->setPixmap(card.pixmap);
    // The card keeps the row's top-left corner where it was under the pointer.
    drag->setHotSpot(grabOffset + card.margin);
    // Fades the grabbed row alone, even when several articles are dragged, and has to come before
    // exec(), which returns only after the drag ends.
    model->setDraggingId(article.id);
    // The pane may be destroyed while exec() runs, taking this object and the model with it. The
    // guard is a local variable, so it can still be checked afterwards.
    QPointer<DesktopArticleListPane> alive(&pane);
    drag->exec(Qt::CopyAction | Qt::MoveAction, Qt::CopyAction);
    if (alive)
        model->setDraggingId(std::nullopt);
}

DesktopArticleListPane::DesktopArticleListPane(Clock& clock, PaperThemeController& theme, QWidget* parent)
    : QWidget(parent)
    , d_(std::make_unique<Private>(*this, clock, theme))
{
    d_->build();
}

DesktopArticleListPane::~DesktopArticleListPane() = default;

void DesktopArticleListPane::setInput(DesktopArticleListPaneInput input)
{
    const bool firstBuild = !d_->built;
    d_->built = true;
    // Taken before the input is replaced, as the fade needs the old selection to start from.
    const std::optional<QString> previous = d_->input.selectedId;
    d_->input = std::move(input);
    const DesktopArticleListPaneInput& in = d_->input;

    // The body hits below the filtered rows are articles the user sees listed too.
    d_->heading->setContent(in.title, in.description.value_or(QString()),
                            static_cast<int>(in.articles.size() + in.fullTextHits.size()),
                            in.sidebarCollapsed);
    if (in.fullTextHits.isEmpty()) {
        d_->model->setRows(in.pendingUrls, in.articles);
    } else {
        // Hits are appended after the filtered articles, in the order given; their lines are
        // stored by article id, which is how the model finds them again.
        QList<Article> rows = in.articles;
        QHash<QString, DesktopSearchHitLine> hitLines;
        for (const ArticleSearchResult& hit : in.fullTextHits) {
            rows.append(hit.article);
            hitLines.insert(hit.article.id, desktopSearchHitLine(hit));
        }
        d_->model->setRows(in.pendingUrls, std::move(rows), std::move(hitLines));
    }
    // Chips are turned off where articles can be removed from the current collection.
    d_->model->setCollectionChips(in.primaryCollectionNames, !in.canRemoveFromCollection);
    // Selection and marks follow setRows, because the model looks up their ids among the rows it
    // holds and would otherwise announce changes for old positions.
    d_->model->setSelectedId(in.selectedId);
    d_->model->setMarkedIds(QSet<QString>(in.multiSelection.cbegin(), in.multiSelection.cend()));
    d_->runSpinner(!in.pendingUrls.isEmpty());
    // New rows with the same selection stop here, so a refresh of the list neither fades nor
    // scrolls.
    if (in.selectedId == previous)
        return;
    if (firstBuild) {
        // Progress 1.0 shows the selection fully at once.
        d_->delegate->setSelectionFade(std::nullopt, in.selectedId, 1.0);
        return;
    }
    d_->startSelectionFade(previous, in.selectedId);
    if (!in.selectedId)
        return;
    // Once the new rows are laid out; nothing happens when the pane is gone by then.
    QTimer::singleShot(0, this, [this, id = *in.selectedId] { d_->reveal(id); });
}

const DesktopArticleListPaneInput& DesktopArticleListPane::input() const
{
    return d_->input;
}

QLineEdit* DesktopArticleListPane::searchField() const
{
    return d_->search;
}

void DesktopArticleListPane::focusSearchField()
{
    d_->search->setFocus(Qt::ShortcutFocusReason);
}

QString DesktopArticleListPane::searchText() const
{
    return d_->search->text();
}

void DesktopArticleListPane::setSearchText(const QString& text)
{
    // An unchanged text emits nothing, which ends the loop when the owner answers queryChanged by
    // setting the same text.
    if (text == d_->search->text())
        return;
    d_->search->setText(text);
    Q_EMIT queryChanged(text);
}

void DesktopArticleListPane::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), d_->colors.surface);
    // The rightmost column, which the layout's margin of 1 keeps free of child widgets.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), d_->colors.border);
}
