/*
 * Builds the bottom sheet of details and actions for one article and runs those actions as
 * coroutines. The constructor copies star, status and collections out of its inputs, builds the
 * widgets with blank values, fills them through refresh(), opens the sheet and then starts the
 * length and size count. From there each task changes the sheet's state first and calls refresh(),
 * the one place that turns state into text and button looks. Waits on other components go through
 * boundTo, and code that resumes checks isClosed() where a closed sheet must not go on. Star and
 * status are stored from here, while deleting, editing, searching and sharing only close the sheet
 * and hand over to a callback.
 */
#include "app/features/reader/details/article_detail_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/async/owner_bound.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/reader/reader_card_parts.h"
#include "app/features/reader/reader_dialog.h"
#include "app/features/scheme/scheme_command.h"
#include "app/ui/app_toast.h"

#include <QBoxLayout>
#include <QClipboard>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGuiApplication>
#include <QLabel>
#include <QPushButton>

using namespace Qt::StringLiterals;

namespace {

// Both values are 0xAARRGGBB with alpha FF, so QColor::fromRgba yields opaque colours.
constexpr QRgb kDetailStarColor = 0xFFFF5A7A;
constexpr QRgb kDetailDeleteColor = 0xFFE05344;
// The toast for a failed star or status write, shown as the button goes back to its earlier state.
const QString kDetailWriteFailed = u"保存失败，请重试"_s;

QLabel* detailLabel(const QString& text, const QFont& font, const QColor& color, QWidget* parent)
{
    return styledCardLabel(new QLabel(text, parent), font, color);
}

// Builds a flat button from two colours. HexArgb keeps the alpha that a plain name() would drop,
// so a faded text colour stays faded in the style sheet. A fill with alpha 0 is written as the
// keyword "transparent"; opaque white becomes "#ffffffff".
QPushButton* detailDialogButton(const QString& text, const QColor& color, const QColor& fill, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(
        u"QPushButton { color: %1; background: %2; border: none; border-radius: 16px; padding: 8px 14px; }"_s
            .arg(color.name(QColor::HexArgb),
                 fill.alpha() == 0 ? u"transparent"_s : fill.name(QColor::HexArgb)));
    return button;
}

// The help dialog's answers.
enum class SchemeHelpChoice { Close, CopyBare, CopyMarkdown };

} // namespace

// The base class is initialised before any member, so the style lambda can still read the `inputs`
// parameter; the move into inputs_ comes after it. starred_, status_ and collections_ are then
// read from inputs_, not from the moved-from parameter, which works only while inputs_ is declared
// ahead of them in the class. These three are the working copies that the actions change; inputs_
// keeps the values the sheet was opened with.
ArticleDetailSheet::ArticleDetailSheet(QWidget& context, ArticleDetailInputs inputs,
                                       ArticleDetailCallbacks callbacks, ArticleDetailServices services)
    : VaskSheetHost(
          &context,
          [&] {
              // Starts from the context's style and replaces only what must follow the reader's
              // skin, so the sheet matches the page even when the surrounding window has another
              // theme. The barrier is black at alpha 160 of 255 for a dark skin and 60 of 255 for
              // a light one.
              VaskStyle style = VaskStyle::of(&context);
              style.dark = inputs.options.skin().isDark();
              style.surface = inputs.options.skin().background();
              style.onSurface = inputs.options.skin().textColor();
              style.onSurfaceVariant = readerInkAt(inputs.options.skin().textColor(), 0.65);
              style.barrier = QColor(0, 0, 0, style.dark ? 160 : 60);
              return style;
          }(),
          VaskClosable::Dismissible,
          {.centred = false, .maxWidth = kMaxWidth, .sideMargin = 0, .radius = 20, .maxHeightRatio = 0.92})
    , inputs_(std::move(inputs))
    , callbacks_(std::move(callbacks))
    , services_(services)
    , starred_(inputs_.article.starred)
    , status_(inputs_.article.status)
    , collections_(inputs_.collections)
{
    setObjectName(u"articleDetailSheet"_s);
    // The content builder holds a guarded pointer, so a call after the sheet is gone returns an
    // empty widget instead of using a dead `this`.
    const QPointer<ArticleDetailSheet> self(this);
    setContent({.showClose = false},
               [self](VaskSheetScope&) -> QWidget* { return self ? self->buildBody() : new QWidget(); });
    // Filling the values before open() means the sheet appears with its button labels set and
    // "计算中..." on the two counted cards, since loading_ starts as true.
    refresh();
    open();
    // The count runs detached: the constructor does not wait for it, and its result arrives
    // through a later refresh().
    startDetached(calcMetadata(), kLogTag);
}

QColor ArticleDetailSheet::ink() const
{
    return inputs_.options.skin().textColor();
}

QColor ArticleDetailSheet::accent() const
{
    return readerAccentColor(inputs_.options);
}

QString ArticleDetailSheet::metaLine() const
{
    return articleDetailMetaLine(inputs_.article);
}

// An unknown label gives a null pointer from the map, and a destroyed label clears its QPointer;
// both read as an empty string.
QString ArticleDetailSheet::cardValue(const QString& label) const
{
    const QPointer<QLabel> value = cardValues_.value(label);
    return value ? value->text() : QString();
}

QString ArticleDetailSheet::cardNote(const QString& label) const
{
    const QPointer<QLabel> note = cardNotes_.value(label);
    // isVisibleTo(parent) asks whether the note itself was hidden, so the answer does not depend
    // on the sheet being on screen. A note hidden during loading reads as empty.
    return note && note->isVisibleTo(note->parentWidget()) ? note->text() : QString();
}

// --- building --------------------------------------------------------------------------------

QWidget* ArticleDetailSheet::buildBody()
{
    auto* body = new QWidget();
    body->setObjectName(u"articleDetailBody"_s);
    auto* column = new QVBoxLayout(body);
    column->setContentsMargins(20, 18, 20, 20);
    column->setSpacing(14);
    column->addWidget(buildHeader(body));

    QWidget* search = buildRow(u"reader_detail_search"_s, u"在正文中查找"_s, false, body);
    column->addWidget(search);
    column->addWidget(buildStatistics(body));

    // The link row exists only for an article with a URL, and its open button needs a callback as
    // well, so a callback without a URL shows nothing.
    const bool hasUrl = !inputs_.article.url.isEmpty();
    if (hasUrl) {
        QWidget* urlRow = buildRow(u"reader_detail_url"_s, inputs_.article.url, true, body);
        auto* copy = new ReaderCardButton(
            ReaderGlyph::Copy, {}, u"复制原文链接"_s, accent(), 16, [this] { copyUrl(); }, urlRow);
        copy->setObjectName(u"url_link_copy"_s);
        // The cast relies on buildRow() giving each row a QHBoxLayout. Its text has stretch 1, so
        // buttons appended here end up at the right edge.
        static_cast<QBoxLayout*>(urlRow->layout())->addWidget(copy);
        if (callbacks_.onOpenOriginal) {
            // This callback is given to the button directly rather than through closeThen(), so
            // tapping it does not close the sheet from here.
            auto* original = new ReaderCardButton(LineIcon::Article, u"阅读原文"_s, {}, accent(), 15,
                                                  callbacks_.onOpenOriginal, urlRow);
            original->setObjectName(u"reader_detail_open_original"_s);
            static_cast<QBoxLayout*>(urlRow->layout())->addWidget(original);
        }
        column->addWidget(urlRow);
        // The column already puts 14 between items, so this adds 10 - 14 = -4 to bring the two
        // link rows closer together than the other sections.
        column->addSpacing(10 - column->spacing());
    }
    QWidget* schemeRow =
        buildRow(u"reader_detail_scheme"_s, buildArticleSchemeLink(inputs_.article.id), true, body);
    auto* help = new ReaderCardButton(
        LineIcon::Info, {}, kHelpTitle, readerInkAt(ink(), 0.55), 16,
        [this] { startDetached(showSchemeLinkHelp(), kLogTag); }, schemeRow);
    help->setObjectName(u"scheme_link_help"_s);
    auto* copyScheme = new ReaderCardButton(
        ReaderGlyph::Copy, {}, u"复制Lumora链接"_s, accent(), 16, [this] { copySchemeLink(); }, schemeRow);
    copyScheme->setObjectName(u"scheme_link_copy"_s);
    static_cast<QBoxLayout*>(schemeRow->layout())->addWidget(help);
    static_cast<QBoxLayout*>(schemeRow->layout())->addWidget(copyScheme);
    column->addWidget(schemeRow);

    auto* pair = new QHBoxLayout();
    pair->setSpacing(10);
    // closeThen() receives a callback that may be empty; a tap then just closes the sheet.
    auto* edit = new ReaderCardButton(
        ReaderGlyph::Pencil, u"编辑文章"_s, {}, accent(), 16, [this] { closeThen(callbacks_.onEditContent); },
        body);
    edit->setObjectName(u"reader_detail_edit"_s);
    auto* join = new ReaderCardButton(
        LineIcon::FolderNew, {}, {}, accent(), 16, [this] { startDetached(openCollectionSheet(), kLogTag); },
        body);
    join->setObjectName(u"reader_detail_join_collection"_s);
    // refresh() finds the button through this member to set its icon and its label, which follow
    // the collections.
    collectionButton_ = join;
    // The two buttons share the width equally through stretch 1 and get the same height and
    // outline.
    for (ReaderCardButton* button : {edit, join}) {
        button->setMinimumHeight(42);
        button->setOutlined(true);
        pair->addWidget(button, 1);
    }
    column->addLayout(pair);
    column->addWidget(buildActionRow(body));
    return body;
}

QWidget* ArticleDetailSheet::buildHeader(QWidget* parent)
{
    auto* header = new QWidget(parent);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(8);
    auto* texts = new QVBoxLayout();
    texts->setSpacing(6);
    auto* title = new VaskText(inputs_.article.title, readerCardFont(19, QFont::DemiBold), ink(), 2, header);
    title->setObjectName(u"reader_detail_title"_s);
    auto* meta = new VaskText(metaLine(), readerCardFont(13), readerInkAt(ink(), 0.65), 2, header);
    meta->setObjectName(u"reader_detail_meta"_s);
    texts->addWidget(title);
    texts->addWidget(meta);
    row->addLayout(texts, 1);
    // The call inside the lambda has to be qualified, because the local variable `close` being
    // declared here hides the member function of that name.
    auto* close = new ReaderCardButton(
        LineIcon::Clear, {}, u"关闭"_s, readerInkAt(ink(), 0.65), 20, [this] { VaskSheetHost::close(); },
        header);
    close->setObjectName(u"reader_detail_close"_s);
    row->addWidget(close, 0, Qt::AlignTop);
    return header;
}

// `monospace` picks between two kinds of row, not just a font. False gives the search row: one
// line of text, a chevron, and a tap on the whole row that closes the sheet and starts the search.
// True gives a link row: two lines in the system's fixed font, no tap of its own, with room for
// the caller to append buttons.
QWidget* ArticleDetailSheet::buildRow(const QString& objectName, const QString& text, bool monospace,
                                      QWidget* parent)
{
    auto* row = new ReaderCardFrame(readerInkAt(ink(), inputs_.options.skin().isDark() ? 0.07 : 0.045),
                                    std::nullopt, parent);
    row->setObjectName(objectName);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(14, 8, 8, 8);
    layout->setSpacing(8);
    auto* icon = new QLabel(row);
    // Icon, text and chevron let mouse events through, so a press on them reaches the row, which
    // carries the tap handler.
    icon->setAttribute(Qt::WA_TransparentForMouseEvents);
    icon->setPixmap(lineIconPixmap(monospace ? LineIcon::Link : LineIcon::Search, accent(), 18));
    layout->addWidget(icon, 0, Qt::AlignVCenter);
    QFont font = readerCardFont(monospace ? 12 : 14, monospace ? QFont::Normal : QFont::Medium);
    if (monospace)
        font.setFamilies(QFontDatabase::systemFont(QFontDatabase::FixedFont).families());
    auto* label =
        new VaskText(text, font, monospace ? readerInkAt(ink(), 0.8) : ink(), monospace ? 2 : 1, row);
    label->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(label, 1, monospace ? Qt::Alignment() : Qt::AlignVCenter);
    if (!monospace) {
        row->setMinimumHeight(46);
        // The tap is fixed to the search callback, so another row built with `monospace` false
        // would start a search too.
        row->setOnTap([this] { closeThen(callbacks_.onFindInText); });
        auto* chevron = new QLabel(row);
        chevron->setAttribute(Qt::WA_TransparentForMouseEvents);
        chevron->setPixmap(lineIconPixmap(LineIcon::ChevronRight, readerInkAt(ink(), 0.4), 16));
        layout->addWidget(chevron);
    }
    return row;
}

QWidget* ArticleDetailSheet::buildStatistics(QWidget* parent)
{
    auto* grid = new QWidget(parent);
    auto* layout = new QGridLayout(grid);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(10);
    struct StatCardLook {
        LineIcon icon;
        QString label;
    };
    // The labels are also the keys of cardValues_ and cardNotes_. refresh() looks the cards up by
    // the same literals and uses most results without a null check, so a label must be changed in
    // both places together.
    const QList<StatCardLook> cards{{LineIcon::Article, u"文章字数"_s},
                                    {LineIcon::History, u"阅读进度"_s},
                                    {LineIcon::Lightbulb, u"划线与批注"_s},
                                    {LineIcon::Download, u"离线存储"_s}};
    for (qsizetype index = 0; index < cards.size(); ++index) {
        auto* card = new ReaderCardFrame(readerInkAt(ink(), inputs_.options.skin().isDark() ? 0.07 : 0.045),
                                         std::nullopt, grid);
        card->setObjectName(u"reader_detail_card"_s);
        auto* column = new QVBoxLayout(card);
        column->setContentsMargins(14, 12, 14, 12);
        column->setSpacing(4);
        auto* top = new QHBoxLayout();
        top->setSpacing(6);
        auto* icon = new QLabel(card);
        icon->setPixmap(lineIconPixmap(cards[index].icon, readerInkAt(ink(), 0.55), 14));
        top->addWidget(icon);
        top->addWidget(detailLabel(cards[index].label, readerCardFont(12), readerInkAt(ink(), 0.65), card),
                       1);
        column->addLayout(top);
        // Value and note start empty; refresh() writes them.
        QLabel* value = detailLabel({}, readerCardFont(20, QFont::DemiBold), ink(), card);
        QLabel* note = detailLabel({}, readerCardFont(12), readerInkAt(ink(), 0.65), card);
        column->addWidget(value);
        column->addWidget(note);
        cardValues_.insert(cards[index].label, value);
        cardNotes_.insert(cards[index].label, note);
        // Fills a grid of two columns row by row: index 2 goes to row 1, column 0, and index 3 to
        // row 1, column 1.
        layout->addWidget(card, static_cast<int>(index / 2), static_cast<int>(index % 2));
    }
    return grid;
}

// Star and status get an empty label here because refresh() chooses it from the current state;
// share and delete have fixed labels. Share is left out when it has no callback, and the remaining
// buttons then divide the width.
QWidget* ArticleDetailSheet::buildActionRow(QWidget* parent)
{
    auto* row = new QWidget(parent);
    auto* layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 4, 0, 0);
    layout->setSpacing(6);
    auto* star = new ReaderCardButton(
        LineIcon::Star, {}, {}, ink(), 22, [this] { startDetached(toggleStar(), kLogTag); }, row);
    star->setObjectName(u"reader_detail_star"_s);
    starButton_ = star;
    auto* status = new ReaderCardButton(
        LineIcon::Unread, {}, {}, ink(), 22, [this] { startDetached(toggleReadStatus(), kLogTag); }, row);
    status->setObjectName(u"reader_detail_status"_s);
    statusButton_ = status;
    // Collected in display order so that the loop below gives every button the same stacked look,
    // height and stretch.
    QList<ReaderCardButton*> buttons{star, status};
    if (callbacks_.onShare) {
        auto* share = new ReaderCardButton(
            ReaderGlyph::Share, u"分享"_s, {}, ink(), 22, [this] { closeThen(callbacks_.onShare); }, row);
        share->setObjectName(u"reader_detail_share"_s);
        buttons << share;
    }
    auto* remove = new ReaderCardButton(
        LineIcon::Bin, u"删除"_s, {}, QColor::fromRgba(kDetailDeleteColor), 22,
        [this] { startDetached(confirmDelete(), kLogTag); }, row);
    remove->setObjectName(u"reader_detail_delete"_s);
    buttons << remove;
    for (ReaderCardButton* button : buttons) {
        button->setStacked(true);
        button->setMinimumHeight(64);
        layout->addWidget(button, 1);
    }
    return row;
}

// Writes the whole current state into the widgets and changes no state itself, so it can be called
// after any change and repeatedly. Widgets that do not exist are skipped.
void ArticleDetailSheet::refresh()
{
    // One check covers all four cards, because they are created together in one grid.
    if (const QPointer<QLabel> value = cardValues_.value(u"文章字数"_s)) {
        // Without stats, whether the article has no content file or the count failed, the defaults
        // appear once loading ends: "0 字", "约 1 分钟" and "0 KB".
        const ArticleDetailStats shown = stats_.value_or(ArticleDetailStats{});
        value->setText(loading_ ? u"计算中..."_s : QString::number(shown.words) + u" 字"_s);
        cardNotes_.value(u"文章字数"_s)->setText(loading_ ? QString() : u"约 %1 分钟"_s.arg(shown.minutes));
        // Hiding the empty note during loading also makes cardNote() report nothing for it.
        cardNotes_.value(u"文章字数"_s)->setVisible(!loading_);
        cardValues_.value(u"阅读进度"_s)->setText(articleDetailProgressText(inputs_.article.readProgress));
        cardNotes_.value(u"阅读进度"_s)->setText(articleStatusLabel(status_));
        cardValues_.value(u"划线与批注"_s)->setText(u"%1 处划线"_s.arg(inputs_.highlightCount));
        cardNotes_.value(u"划线与批注"_s)->setText(u"%1 条想法"_s.arg(inputs_.noteCount));
        cardValues_.value(u"离线存储"_s)->setText(loading_ ? u"计算中..."_s : shown.folderSize);
        cardNotes_.value(u"离线存储"_s)->setText(u"Markdown 与本地图"_s);
    }
    // The members are typed as QAbstractButton, so setLook() needs the cast; it yields null when
    // the button is gone.
    if (auto* join = qobject_cast<ReaderCardButton*>(collectionButton_.data()))
        join->setLook(collections_.isEmpty() ? LineIcon::FolderNew : LineIcon::Folder,
                      articleCollectionsLabel(collections_), accent());
    if (auto* star = qobject_cast<ReaderCardButton*>(starButton_.data()))
        star->setLook(LineIcon::Star, starred_ ? u"已标星"_s : u"标星"_s,
                      starred_ ? QColor::fromRgba(kDetailStarColor) : ink(), starred_);
    if (auto* status = qobject_cast<ReaderCardButton*>(statusButton_.data())) {
        // The button names the action, not the state: a read article offers "标为未读", and any other
        // status offers "标为已读". The progress card's note shows the state itself.
        const bool read = status_ == ArticleStatus::Read;
        status->setLook(read ? ReaderCardButton::Icon(LineIcon::Unread)
                             : ReaderCardButton::Icon(LineIcon::CloudDone),
                        read ? u"标为未读"_s : u"标为已读"_s, ink());
    }
}

// --- work ------------------------------------------------------------------------------------

QCoro::Task<> ArticleDetailSheet::calcMetadata()
{
    std::optional<ArticleDetailStats> stats;
    try {
        QCoro::Task<std::optional<ArticleDetailStats>> computing =
            computeArticleDetailStats(inputs_.article.contentPath);
        stats = co_await boundTo(this, std::move(computing));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kLogTag, u"calc metadata failed: "_s, {.level = LogLevel::Warn});
        stats.reset();
    }
    // The sheet can be closed while its object still exists, so this check is needed besides
    // boundTo.
    if (isClosed())
        co_return;
    stats_ = std::move(stats);
    loading_ = false;
    refresh();
}

// Shows the flipped star at once, then stores it. A failed write puts the old value back and skips
// the callback; after a successful one, the value the store returns replaces the guess.
QCoro::Task<> ArticleDetailSheet::toggleStar()
{
    const bool before = starred_;
    starred_ = !before;
    refresh();
    const QString id = inputs_.article.id;
    bool stored = before;
    try {
        QCoro::Task<bool> toggling = services_.repository->toggleStar(id);
        stored = co_await boundTo(this, std::move(toggling));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kLogTag, u"toggle star failed"_s);
        services_.toast->show(this, kDetailWriteFailed);
        starred_ = before;
        refresh();
        co_return;
    }
    // The store flips what it holds, which a sync or another pane may have changed meanwhile.
    starred_ = stored;
    refresh();
    if (callbacks_.onStarChanged)
        callbacks_.onStarChanged(stored);
}

// Works like toggleStar(), except that it sends the store a definite target status instead of
// asking it to flip. The outcome is therefore known beforehand, and `next` is what the callback
// gets.
QCoro::Task<> ArticleDetailSheet::toggleReadStatus()
{
    const ArticleStatus before = status_;
    const ArticleStatus next = toggledReadStatus(before);
    status_ = next;
    refresh();
    const QString id = inputs_.article.id;
    try {
        QCoro::Task<> updating = services_.repository->updateStatus(id, next);
        co_await boundTo(this, std::move(updating));
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        logCaught(kLogTag, u"update status failed"_s);
        services_.toast->show(this, kDetailWriteFailed);
        // `before` was taken ahead of the change, so a failure restores the exact earlier status
        // rather than toggling back.
        status_ = before;
        refresh();
        co_return;
    }
    if (callbacks_.onStatusChanged)
        callbacks_.onStatusChanged(next);
}

// Only asks and passes the answer on; the deletion itself is left to the callback. The annotation
// store is dereferenced here, so it must not be null.
QCoro::Task<> ArticleDetailSheet::confirmDelete()
{
    QCoro::Task<ArticleDeleteDecision> asking =
        showReaderArticleDeleteSheet(inputs_.article, this, inputs_.options, *services_.annotationStore);
    const ArticleDeleteDecision decision = co_await boundTo(this, std::move(asking));
    // A sheet that was closed while the question was open counts as a cancel.
    if (decision == ArticleDeleteDecision::cancel || isClosed())
        co_return;
    // Copied into the coroutine before closing, so nothing after close() reads a member of the
    // sheet.
    const std::function<void(ArticleDeleteDecision)> onDelete = callbacks_.onDelete;
    VaskSheetHost::close();
    if (onDelete)
        onDelete(decision);
}

// The membership sheet reports changes through a lambda that may run when this sheet is gone,
// hence the guarded pointer. Each report reads the collections again from the store instead of
// adjusting the list held here.
QCoro::Task<> ArticleDetailSheet::openCollectionSheet()
{
    const QPointer<ArticleDetailSheet> self(this);
    QCoro::Task<> showing =
        showCollectionMembershipSheet(this, inputs_.article,
                                      [self] {
                                          if (self)
                                              startDetached(self->loadCollections(), kLogTag);
                                      },
                                      {.collections = services_.collections,
                                       .toast = services_.toast,
                                       .theme = readerDialogTheme(inputs_.options)});
    co_await boundTo(this, std::move(showing));
}

QCoro::Task<> ArticleDetailSheet::loadCollections()
{
    const QString id = inputs_.article.id;
    try {
        QCoro::Task<QList<Collection>> reading = services_.collections->collectionsOfArticle(id);
        // Read into a local first, so collections_ is replaced only by a complete result and only
        // while the sheet is open.
        QList<Collection> loaded = co_await boundTo(this, std::move(reading));
        if (isClosed())
            co_return;
        collections_ = std::move(loaded);
        refresh();
    } catch (const OwnerGone&) {
        throw;
    } catch (const std::exception&) {
        // The shown collections stay.
        logCaught(kLogTag, u"collections not reloaded: "_s, {.level = LogLevel::Warn});
    }
}

void ArticleDetailSheet::closeThen(const std::function<void()>& then)
{
    // `then` is usually a reference to a member of callbacks_. The copy stays valid even if
    // closing leads to the sheet's destruction.
    const std::function<void()> next = then;
    VaskSheetHost::close();
    if (next)
        next();
}

// The text is copied even when the sheet is already closed; only the toast, which is shown on the
// sheet, needs it open.
void ArticleDetailSheet::copyWithToast(const QString& text, const QString& toast)
{
    if (QClipboard* clipboard = QGuiApplication::clipboard())
        clipboard->setText(text);
    if (!isClosed())
        services_.toast->show(this, toast);
}

void ArticleDetailSheet::copyUrl()
{
    // The copy button exists only with a URL, but this method is public and can be called without
    // one; the clipboard is then left as it was.
    if (inputs_.article.url.isEmpty())
        return;
    copyWithToast(inputs_.article.url, u"已复制原文链接"_s);
}

// Copies a Markdown link made from title and id, not the bare link that the row displays. Both the
// row's button and the help dialog's Markdown choice end here.
void ArticleDetailSheet::copySchemeLink()
{
    copyWithToast(buildArticleSchemeMarkdownLink(inputs_.article.title, inputs_.article.id),
                  u"已复制 Markdown 链接，粘贴到笔记显示标题、点击直达"_s);
}

// Copies exactly the text shown in the scheme row; within the sheet it is reached through the help
// dialog.
void ArticleDetailSheet::copySchemeBareLink()
{
    copyWithToast(buildArticleSchemeLink(inputs_.article.id), u"已复制链接"_s);
}

// Shows the explanation and waits for a choice. Copying happens after the dialog has answered, so
// the resulting toast appears on the sheet and not on the dialog.
QCoro::Task<> ArticleDetailSheet::showSchemeLinkHelp()
{
    // The colours are taken by value, so the content builder does not need the sheet.
    const QColor text = ink();
    const QColor tint = accent();
    QCoro::Task<std::optional<SchemeHelpChoice>> asking = showReaderDialog<SchemeHelpChoice>(
        this, inputs_.options, [text, tint](ReaderDialogScope& scope) -> QWidget* {
            auto* content = new QWidget();
            content->setObjectName(u"schemeLinkHelp"_s);
            auto* layout = new QVBoxLayout(content);
            layout->setContentsMargins(0, 0, 0, 0);
            layout->setSpacing(14);
            QLabel* title = detailLabel(ArticleDetailSheet::kHelpTitle, readerCardFont(17, QFont::DemiBold),
                                        text, content);
            layout->addWidget(title);
            const QString body =
                u"lumora:// 开头的Lumora链接，是这篇文章在你手机上的专属入口。\n\n"
                u"把它复制到其他应用——比如备忘录、笔记软件或待办清单——粘贴后点击，就能直接打开这篇文章的精读"
                u"页，不用回到Lumora里翻找。\n\n"
                u"「复制 Markdown 链接」粘贴到笔记会显示文章标题；「复制纯链接」得到链接本体。"_s;
            QLabel* message = detailLabel(body, readerCardFont(14), readerInkAt(text, 0.8), content);
            message->setObjectName(u"schemeLinkHelpBody"_s);
            message->setWordWrap(true);
            layout->addWidget(message);
            auto* row = new QHBoxLayout();
            // The leading stretch pushes the three buttons to the right.
            row->addStretch(1);
            QPushButton* close =
                detailDialogButton(u"知道了"_s, readerInkAt(text, 0.6), Qt::transparent, content);
            QPushButton* bare = detailDialogButton(u"复制纯链接"_s, tint, Qt::transparent, content);
            QPushButton* markdown = detailDialogButton(u"复制 Markdown 链接"_s, Qt::white, tint, content);
            // The handlers hold `scope` by reference, so it has to live as long as these buttons
            // can be clicked. Using `content` as the context object drops the connections when the
            // content is destroyed.
            QObject::connect(close, &QPushButton::clicked, content,
                             [&scope] { scope.close(SchemeHelpChoice::Close); });
            QObject::connect(bare, &QPushButton::clicked, content,
                             [&scope] { scope.close(SchemeHelpChoice::CopyBare); });
            QObject::connect(markdown, &QPushButton::clicked, content,
                             [&scope] { scope.close(SchemeHelpChoice::CopyMarkdown); });
            row->addWidget(close);
            row->addWidget(bare);
            row->addWidget(markdown);
            layout->addLayout(row);
            return content;
        });
    // Dismissing the dialog without a button gives an empty optional, which equals neither copy
    // choice and so does nothing, just like Close.
    const std::optional<SchemeHelpChoice> choice = co_await boundTo(this, std::move(asking));
    if (choice == SchemeHelpChoice::CopyBare)
        copySchemeBareLink();
    else if (choice == SchemeHelpChoice::CopyMarkdown)
        copySchemeLink();
}

// QCoro tasks start eagerly, so the sheet is already open when this call returns its task.
// `context` is used only for that first part, before the wait.
QCoro::Task<> showArticleDetailSheet(QWidget& context, ArticleDetailInputs inputs,
                                     ArticleDetailCallbacks callbacks, ArticleDetailServices services)
{
    // The constructor opens the sheet, so no separate call follows.
    QPointer<ArticleDetailSheet> sheet =
        new ArticleDetailSheet(context, std::move(inputs), std::move(callbacks), services);
    // The answer handle is taken while the sheet is certain to exist, and the wait then uses only
    // the handle. The answer's value is dropped, because results travel through the callbacks.
    const ModalAnswer<std::any> answer = sheet->answer();
    QCoro::Task<std::optional<std::any>> closing = answer.wait();
    co_await std::move(closing);
}
