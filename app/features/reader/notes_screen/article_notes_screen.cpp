// The article notes screen's page: the title bar, the two sections and their cards. The writes
// live in article_notes_screen_actions.cpp.

#include "app/features/reader/notes_screen/article_notes_screen.h"

#include "account/src/async/detached_task.h"
#include "account/src/ui/modal_answer.h"
#include "app/features/reader/notes_screen/article_notes_text.h"
#include "app/features/reader/notes_screen/notes_markdown_view.h"
#include "app/features/reader/reader_card_parts.h"
#include "app/features/reader/reader_snack_bar.h"
#include "app/features/reader/selection/highlight_style_strip.h"
#include "app/features/reader/window_page_route.h"
#include "app/ui/progress_spinner.h"
#include "app/ui/wrapped_label.h"

#include <QBoxLayout>
#include <QElapsedTimer>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>

using namespace Qt::StringLiterals;

namespace {

// Lays out the page from two lists held in memory, the article notes and the highlights, and binds
// its buttons to detached coroutines. The list is not patched in place: once data has changed,
// rebuildList makes the whole column anew, the first highlight cards at once and the others in
// timed batches. A generation number ties each batch to the list it was started for. The closed
// flag, set by leave, stops further batches and tells running writes to end.
// openArticleNotesScreen puts the page on a route and turns its closing signal into the awaited
// result.
const QString kNotesScreenTag = u"ArticleNotesScreen"_s;
// An upper bound, not a fixed width. In a viewport 1000 wide the side margins of 16 leave 968, so
// the list takes 720 and 124 stay free on either side; in one 500 wide the list gets 468.
constexpr int kNotesColumnWidth = 720;

QLabel* notesLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return styledCardLabel(new WrappedLabel(text, parent), font, color);
}

QLabel* notesGlyphLabel(ReaderGlyph glyph, const QColor& color, int size, QWidget* parent)
{
    // Twice the pixels at a device pixel ratio of 2: a size of 18 gives a 36 by 36 pixmap that is
    // still painted and laid out as 18 by 18, so the glyph stays sharp on dense screens.
    QPixmap pixmap(size * 2, size * 2);
    pixmap.setDevicePixelRatio(2);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    painter.setRenderHint(QPainter::Antialiasing);
    paintReaderGlyph(painter, glyph, color, QRectF(0, 0, size, size));
    painter.end();
    auto* label = new QLabel(parent);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    label->setPixmap(pixmap);
    return label;
}

} // namespace

// highlights_ is sorted from inputs_ and not from the parameter, which has been moved from by
// then. This relies on inputs_ being declared before highlights_ in the class.
ArticleNotesScreen::ArticleNotesScreen(ArticleNotesInputs inputs, ArticleNotesServices services,
                                       QWidget* parent)
    : QWidget(parent)
    , inputs_(std::move(inputs))
    , services_(services)
    , highlights_(highlightsByPosition(inputs_.highlights))
{
    setObjectName(u"articleNotesScreen"_s);
    setFocusPolicy(Qt::StrongFocus);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    layout->addWidget(buildTitleBar());
    scroll_ = new QScrollArea(this);
    scroll_->setObjectName(u"articleNotesList"_s);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The app's page colour would show around the cards otherwise.
    scroll_->setStyleSheet(
        u"QScrollArea, QWidget#qt_scrollarea_viewport, QWidget#articleNotesColumn { background: %1; border: none; }"_s
            .arg(inputs_.options.skin().background().name()));
    layout->addWidget(scroll_, 1);
    // resizeEvent uses the snack bar without a null check, so it has to exist before the screen
    // gets its first size.
    snackBar_ = new ReaderSnackBar(*services_.clock, this);
    // Runs while loading_ is still true, so the highlights show at once with a spinner in place of
    // the notes. The reload below ends in another rebuildList, so scroll_ must be set up before
    // either call.
    rebuildList();
    startDetached(reloadArticleNotes(), kNotesScreenTag);
}

ArticleNotesScreen::~ArticleNotesScreen() = default;

QColor ArticleNotesScreen::ink() const
{
    return inputs_.options.skin().textColor();
}

QColor ArticleNotesScreen::accent() const
{
    return readerAccentColor(inputs_.options);
}

QString ArticleNotesScreen::titleQuote() const
{
    return u"《"_s + inputs_.article.title + u"》"_s;
}

// True for an empty list too, as 0 >= 0, so no batch is scheduled when there are no highlights.
bool ArticleNotesScreen::allCardsBuilt() const
{
    return cardsBuilt_ >= highlights_.size();
}

// The back button, Escape and a tap on a highlight card all end here. Only the first call gets
// through, so closeRequested is emitted at most once.
void ArticleNotesScreen::leave(std::optional<double> percentage)
{
    if (closed_)
        return;
    // Set before the signal, so a slot that leads back here finds the screen already closed, and
    // coroutines that resume later see it in their checks.
    closed_ = true;
    Q_EMIT closeRequested(percentage);
}

void ArticleNotesScreen::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), inputs_.options.skin().background());
}

void ArticleNotesScreen::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    snackBar_->placeIn(size(), 24);
}

QWidget* ArticleNotesScreen::buildTitleBar()
{
    auto* bar = new QWidget(this);
    bar->setObjectName(u"articleNotesTitleBar"_s);
    bar->setFixedHeight(56);
    auto* row = new QHBoxLayout(bar);
    row->setContentsMargins(8, 4, 8, 4);
    row->setSpacing(4);
    auto* back = new ReaderCardButton(
        LineIcon::Back, {}, u"返回"_s, ink(), 22, [this] { leave(std::nullopt); }, bar);
    row->addWidget(back);

    auto* titles = new QWidget(bar);
    auto* column = new QVBoxLayout(titles);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(1);
    QLabel* heading = notesLabel(u"笔记与批注"_s, readerCardFont(16, QFont::DemiBold), ink(), titles);
    heading->setAlignment(Qt::AlignHCenter);
    const QFont small = readerCardFont(12);
    QLabel* subtitle = notesLabel(QFontMetrics(small).elidedText(inputs_.article.title, Qt::ElideRight, 460),
                                  small, readerInkAt(ink(), 0.55), titles);
    subtitle->setObjectName(u"articleNotesSubtitle"_s);
    subtitle->setWordWrap(false);
    subtitle->setAlignment(Qt::AlignHCenter);
    column->addWidget(heading);
    column->addWidget(subtitle);
    row->addWidget(titles, 1);

    // Stands in for the pull-to-refresh of a touch screen.
    auto* refresh = new ReaderCardButton(
        LineIcon::Sync, {}, u"刷新"_s, readerInkAt(ink(), 0.8), 20,
        [this] { startDetached(reloadAll(), kNotesScreenTag); }, bar);
    refresh->setObjectName(u"articleNotesRefresh"_s);
    row->addWidget(refresh);
    copyAll_ = new ReaderCardButton(
        ReaderGlyph::Copy, {}, u"复制全部笔记"_s, ink(), 20, [this] { copyAllNotesMarkdown(); }, bar);
    copyAll_->setObjectName(u"articleNotesCopyAll"_s);
    row->addWidget(copyAll_);
    refreshCopyAll();
    return bar;
}

void ArticleNotesScreen::refreshCopyAll()
{
    if (copyAll_)
        copyAll_->setEnabled(!notes_.isEmpty() || !highlights_.isEmpty());
}

// Builds a complete new column from notes_ and highlights_ and swaps it into the scroll area,
// which deletes the old one. Callers change the lists first and call this in the same turn.
void ArticleNotesScreen::rebuildList()
{
    // Pending batches compare their number with this one, so raising it makes a batch scheduled
    // for the old column do nothing.
    ++listGeneration_;
    const int keptScroll = scroll_->verticalScrollBar()->value();
    auto* outer = new QWidget();
    // The scroll area's style sheet selects this object name to give the column the skin's
    // background, so the two must stay the same.
    outer->setObjectName(u"articleNotesColumn"_s);
    outer->setAutoFillBackground(false);
    auto* centring = new QHBoxLayout(outer);
    centring->setContentsMargins(16, 8, 16, 40);
    auto* list = new QWidget(outer);
    list->setMaximumWidth(kNotesColumnWidth);
    centring->addWidget(list);
    auto* column = new QVBoxLayout(list);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(10);
    buildArticleNotesSection(column, list);
    buildHighlightsHeader(column, list);
    // buildMoreCards goes on from these three members, so they must describe the new column before
    // the old one is deleted by setWidget.
    cardsColumn_ = column;
    cardsParent_ = list;
    cardsBuilt_ = 0;
    if (highlights_.isEmpty()) {
        column->addWidget(makeEmptyBox(u"还没有划线，在正文长按选中文字即可划线"_s, false, nullptr, list));
    } else {
        // The first screen at once; the rest after it is shown.
        const qsizetype first = std::min<qsizetype>(kFirstCards, highlights_.size());
        // With 30 highlights, cards 0 to 11 are made here and cardsBuilt_ becomes 12, the index
        // buildMoreCards starts from. With 5, all are made and no batch follows.
        for (qsizetype index = 0; index < first; ++index)
            column->addWidget(makeHighlightCard(highlights_.at(index), list));
        cardsBuilt_ = static_cast<int>(first);
    }
    // Keeps the cards at the top when they do not fill the view. It has to stay the last item,
    // because buildMoreCards inserts in front of it.
    column->addStretch(1);
    list_ = outer;
    scroll_->setWidget(outer);
    scroll_->verticalScrollBar()->setValue(keptScroll);
    refreshCopyAll();
    if (!allCardsBuilt()) {
        const quint64 generation = listGeneration_;
        QTimer::singleShot(0, this, [this, generation] { buildMoreCards(generation); });
    }
}

// Adds one batch and schedules the next until each highlight has a card. It needs cardsBuilt_ to
// be below highlights_.size(): it is scheduled only while cards are missing, and a change of
// highlights_ is followed at once by rebuildList, which outdates the batch.
void ArticleNotesScreen::buildMoreCards(quint64 generation)
{
    if (generation != listGeneration_ || closed_ || !cardsColumn_)
        return;
    // A batch's cards share a block of their own: the column then lays out one block a batch
    // rather than every card built so far, which made each batch cost more than the one before.
    auto* block = new QWidget(cardsParent_);
    auto* rows = new QVBoxLayout(block);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(cardsColumn_->spacing());
    QElapsedTimer batch;
    batch.start();
    qsizetype index = cardsBuilt_;
    // One card is built before the clock is asked, so a card that alone takes longer than 8 ms
    // still moves the list forward. The limit is checked between cards and does not cut one short.
    do
        rows->addWidget(makeHighlightCard(highlights_.at(index++), block));
    while (index < highlights_.size() && !batch.hasExpired(kCardBatchTime.count()));
    // Goes in front of the closing stretch. With no article notes, the two headers, the empty box,
    // 12 cards and the stretch are 16 items, so the first block lands at index 15 and the stretch
    // moves to 16.
    cardsColumn_->insertWidget(cardsColumn_->count() - 1, block);
    cardsBuilt_ = static_cast<int>(index);
    if (!allCardsBuilt())
        QTimer::singleShot(0, this, [this, generation] { buildMoreCards(generation); });
}

// Below the header comes one of three things: a spinner until the first read has ended, a tappable
// box when there are no notes, or one card for each note.
void ArticleNotesScreen::buildArticleNotesSection(QVBoxLayout* column, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 8, 0, 0);
    row->setSpacing(6);
    auto* bulb = new QLabel(header);
    bulb->setPixmap(lineIconPixmap(LineIcon::Lightbulb, accent(), 18));
    row->addWidget(bulb);
    QLabel* title =
        notesLabel(u"我的想法 (%1)"_s.arg(notes_.size()), readerCardFont(15, QFont::DemiBold), ink(), header);
    title->setObjectName(u"articleNotesHeader"_s);
    row->addWidget(title);
    row->addStretch(1);
    auto* write = new ReaderCardButton(
        ReaderGlyph::Pencil, u"写想法"_s, {}, accent(), 15,
        [this] { startDetached(createArticleNote(), kNotesScreenTag); }, header);
    write->setObjectName(u"articleNotesWrite"_s);
    row->addWidget(write);
    column->addWidget(header);

    // A later reload does not set loading_ again, so the notes already shown stay visible while it
    // reads.
    if (loading_) {
        auto* spinner = new ProgressSpinner(18, 2, parent);
        spinner->setColor(accent());
        column->addWidget(spinner, 0, Qt::AlignHCenter);
        return;
    }
    // Also reached when the first read failed, since that clears loading_ and leaves notes_ empty.
    if (notes_.isEmpty()) {
        column->addWidget(makeEmptyBox(
            u"写下对整篇文章的理解、感悟或摘要..."_s, true,
            [this] { startDetached(createArticleNote(), kNotesScreenTag); }, parent));
        return;
    }
    for (const ArticleNote& note : notes_)
        column->addWidget(makeArticleNoteCard(note, parent));
}

void ArticleNotesScreen::buildHighlightsHeader(QVBoxLayout* column, QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(2, 18, 0, 0);
    row->setSpacing(6);
    row->addWidget(notesGlyphLabel(ReaderGlyph::Marker, accent(), 18, header));
    QLabel* title = notesLabel(u"划线 (%1)"_s.arg(highlights_.size()), readerCardFont(15, QFont::DemiBold),
                               ink(), header);
    title->setObjectName(u"highlightsHeader"_s);
    row->addWidget(title);
    row->addStretch(1);
    if (!highlights_.isEmpty())
        row->addWidget(notesLabel(u"点击跳转至正文"_s, readerCardFont(12), readerInkAt(ink(), 0.45), header));
    column->addWidget(header);
}

// Shared by both sections. The article notes pass a tap that starts a new note; the highlights
// pass none, because a highlight is made in the article's text and not here.
QWidget* ArticleNotesScreen::makeEmptyBox(const QString& text, bool withEditIcon, std::function<void()> onTap,
                                          QWidget* parent)
{
    auto* box = new ReaderCardFrame(readerInkAt(ink(), 0.04), std::nullopt, parent);
    box->setObjectName(u"articleNotesEmptyBox"_s);
    box->setAccessibleName(text);
    box->setOnTap(std::move(onTap));
    auto* row = new QHBoxLayout(box);
    row->setContentsMargins(16, 18, 16, 18);
    row->setSpacing(8);
    row->addStretch(1);
    if (withEditIcon)
        row->addWidget(notesGlyphLabel(ReaderGlyph::Pencil, readerInkAt(ink(), 0.45), 16, box));
    QLabel* label = notesLabel(text, readerCardFont(13), readerInkAt(ink(), 0.45), box);
    label->setWordWrap(false);
    row->addWidget(label);
    row->addStretch(1);
    return box;
}

// The reference points into notes_, which a reload replaces, so the buttons capture copies of the
// note. Copying hands out the Markdown source, not the rendered text.
QWidget* ArticleNotesScreen::makeArticleNoteCard(const ArticleNote& note, QWidget* parent)
{
    auto* card = new ReaderCardFrame(readerInkAt(ink(), inputs_.options.skin().isDark() ? 0.06 : 0.035),
                                     std::nullopt, parent);
    card->setObjectName(u"articleNoteCard"_s);
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(16, 14, 10, 8);
    column->setSpacing(6);
    column->addWidget(new NotesMarkdownView(note.content, {.ink = ink(), .accent = accent()}, card));
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addWidget(notesLabel(formatNotesScreenTime(note.createdAt), readerCardFont(12),
                              readerInkAt(ink(), 0.45), card));
    row->addStretch(1);
    const QColor faded = readerInkAt(ink(), 0.5);
    row->addWidget(new ReaderCardButton(
        ReaderGlyph::Copy, {}, u"复制"_s, faded, 15,
        [this, note] { copyText(note.content, u"已复制读后记"_s); }, card));
    row->addWidget(new ReaderCardButton(
        ReaderGlyph::Pencil, {}, u"编辑"_s, faded, 15,
        [this, note] { startDetached(editArticleNote(note), kNotesScreenTag); }, card));
    row->addWidget(new ReaderCardButton(
        ReaderGlyph::Bin, {}, u"删除"_s, faded, 15,
        [this, note] { startDetached(deleteArticleNote(note), kNotesScreenTag); }, card));
    column->addLayout(row);
    return card;
}

QWidget* ArticleNotesScreen::makeHighlightCard(const Highlight& highlight, QWidget* parent)
{
    auto* card = new ReaderCardFrame(readerInkAt(ink(), inputs_.options.skin().isDark() ? 0.06 : 0.035),
                                     highlightDotColor(highlight.color), parent);
    card->setObjectName(u"highlightCard"_s);
    card->setProperty("highlightId", highlight.id);
    const double percentage = highlight.percentage;
    card->setOnTap([this, percentage] { leave(percentage); });
    auto* column = new QVBoxLayout(card);
    column->setContentsMargins(18, 14, 10, 8);
    column->setSpacing(8);
    column->addWidget(notesLabel(highlight.quote, readerCardFont(15), readerInkAt(ink(), 0.92), card));
    for (const HighlightNote& note : highlight.notes)
        column->addWidget(makeThoughtBubble(highlight, note, card));
    auto* row = new QHBoxLayout();
    row->setSpacing(4);
    row->addWidget(notesLabel(highlightPositionText(highlight.percentage), readerCardFont(12),
                              readerInkAt(ink(), 0.45), card));
    row->addStretch(1);
    // Only the id is kept: createHighlightNote looks the highlight up when it runs, so it works on
    // the current entry and ends if that is gone.
    const QString id = highlight.id;
    row->addWidget(new ReaderCardButton(
        LineIcon::Plus, u"写想法"_s, {}, accent(), 14,
        [this, id] { startDetached(createHighlightNote(id), kNotesScreenTag); }, card));
    auto* arrow = new QLabel(card);
    arrow->setAttribute(Qt::WA_TransparentForMouseEvents);
    arrow->setPixmap(lineIconPixmap(LineIcon::ChevronRight, readerInkAt(ink(), 0.35), 16));
    row->addWidget(arrow);
    column->addLayout(row);
    return card;
}

// Edit and delete need two keys: the highlight's id finds the entry in highlights_, and the note's
// id picks the thought within it. A thought is not saved by itself but together with its
// highlight.
QWidget* ArticleNotesScreen::makeThoughtBubble(const Highlight& highlight, const HighlightNote& note,
                                               QWidget* parent)
{
    const bool dark = inputs_.options.skin().isDark();
    auto* bubble =
        new ReaderCardFrame(dark ? QColor(255, 255, 255, 15) : QColor(0, 0, 0, 10), std::nullopt, parent);
    bubble->setObjectName(u"thoughtBubble"_s);
    auto* column = new QVBoxLayout(bubble);
    column->setContentsMargins(10, 8, 6, 2);
    column->setSpacing(2);
    auto* top = new QHBoxLayout();
    top->setSpacing(6);
    auto* bulb = new QLabel(bubble);
    bulb->setAttribute(Qt::WA_TransparentForMouseEvents);
    bulb->setPixmap(lineIconPixmap(LineIcon::Lightbulb, accent(), 14));
    top->addWidget(bulb, 0, Qt::AlignTop);
    top->addWidget(
        new NotesMarkdownView(
            note.content, {.ink = ink(), .accent = accent(), .bodyPixels = 12.5, .bodyAlpha = 0.85}, bubble),
        1);
    column->addLayout(top);
    auto* row = new QHBoxLayout();
    row->setSpacing(0);
    row->addStretch(1);
    const QColor faded = readerInkAt(ink(), 0.45);
    const QString id = highlight.id;
    row->addWidget(new ReaderCardButton(
        ReaderGlyph::Copy, {}, u"复制想法"_s, faded, 13,
        [this, note] { copyText(note.content, u"已复制想法"_s); }, bubble));
    row->addWidget(new ReaderCardButton(
        ReaderGlyph::Pencil, {}, u"编辑想法"_s, faded, 13,
        [this, id, note] { startDetached(editHighlightNote(id, note), kNotesScreenTag); }, bubble));
    row->addWidget(new ReaderCardButton(
        ReaderGlyph::Bin, {}, u"删除想法"_s, faded, 13,
        [this, id, note] { startDetached(deleteHighlightNote(id, note), kNotesScreenTag); }, bubble));
    column->addLayout(row);
    return bubble;
}

// Covers list_ only, so the title bar's texts are left out, and so are cards that no batch has
// built yet. Wait for allCardsBuilt() to get the full list.
QStringList ArticleNotesScreen::shownTexts() const
{
    QStringList texts;
    if (!list_)
        return texts;
    for (QWidget* widget : list_->findChildren<QWidget*>()) {
        if (auto* label = qobject_cast<QLabel*>(widget); label && !label->text().isEmpty())
            texts << label->text();
        else if (auto* view = dynamic_cast<NotesMarkdownView*>(widget))
            texts << view->plainText();
    }
    return texts;
}

QCoro::Task<std::optional<double>> openArticleNotesScreen(QWidget* context, ArticleNotesInputs inputs,
                                                          ArticleNotesServices services)
{
    if (!context)
        co_return std::nullopt;
    auto* route = new WindowPageRoute(context->window(), u"articleNotesRoute"_s);
    auto* screen = new ArticleNotesScreen(std::move(inputs), services, route);
    // Escape takes the same path as the back button and so shares the guard in leave, instead of
    // closing the route directly.
    route->setOnEscape([screen] { screen->leave(std::nullopt); });
    const ModalAnswer<std::optional<double>> answer(route);
    // Connected before the screen is presented, so no close can be missed. The answer is given
    // before the route is dismissed, so the waiting side has the position by the time the page
    // goes away.
    QObject::connect(screen, &ArticleNotesScreen::closeRequested, route,
                     [answer, route](std::optional<double> percentage) {
                         answer.give(percentage);
                         route->dismiss();
                     });
    route->present(screen);
    QCoro::Task<std::optional<std::optional<double>>> waiting = answer.wait();
    const std::optional<std::optional<double>> result = co_await std::move(waiting);
    // The result has two layers: the outer is empty when the wait ended without an answer, the
    // inner when the screen was left without tapping a highlight. Both come out as nothing; a
    // tapped card fills both layers and its position is returned.
    co_return result.value_or(std::nullopt);
}
