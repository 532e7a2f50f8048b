/*
 * Shows the library's articles with a check on each row and writes a membership change as soon as
 * a row is tapped. The entry coroutine creates the sheet and waits for it to close, while the
 * sheet's constructor starts a detached load that fills the rows. A tap goes through toggle, which
 * takes the busy flag, to runToggle, which writes, reloads the rows, reports the change and
 * releases the flag. These coroutines are static and hold the sheet by QPointer, so they can go on
 * after it is gone; the repository and the store must outlive them.
 */
#include "app/features/library/collections/collection_add_articles_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_membership_sheet.h"
#include "app/features/library/collections/collection_sheet_rows.h"
#include "app/features/library/widgets/article_delete_sheet.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

const QString kAddArticlesTag = u"CollectionAddArticles"_s;
constexpr int kAddArticlesCheckSide = 21;

} // namespace

QCoro::Task<> showCollectionAddArticlesSheet(QWidget* context, QString collectionId, QString collectionName,
                                             std::function<void()> onChanged,
                                             CollectionAddArticlesServices services)
{
    QWidget* host = librarySheetHost(context);
    // Without a host or either service the coroutine ends at once: no sheet opens and onChanged
    // never runs.
    if (host == nullptr || services.repository == nullptr || services.collections == nullptr)
        co_return;
    const VaskStyle style = services.theme ? vaskStyleOf(*services.theme, services.theme->roles().surface)
                                           : VaskStyle::of(context);
    auto* sheet =
        new CollectionAddArticlesSheet(host, std::move(collectionId), collectionName, std::move(onChanged),
                                       *services.repository, *services.collections, style);
    QCoro::Task<std::optional<std::any>> closing = sheet->answer().wait();
    // The answer is dropped on purpose: the rows write their changes themselves, so closing
    // carries no result.
    co_await std::move(closing);
}

CollectionAddArticleRow::CollectionAddArticleRow(const Article& article, bool member, const VaskStyle& style,
                                                 QWidget* parent)
    : QAbstractButton(parent)
    , articleId_(article.id)
    , member_(member)
    , style_(style)
{
    setObjectName(u"addArticleRow"_s);
    // A button keeps its hinted width by default; a long title must be cut instead.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    // Not painted here, since paintEvent is overridden and the VaskText child shows the title; Qt
    // still uses it as the button's accessible name.
    setText(article.title);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves, which the underMouse() test in
    // paintEvent depends on.
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 12, 8, 12);
    layout->setSpacing(0);
    QFont titleFont = style.body();
    titleFont.setWeight(member ? QFont::DemiBold : QFont::Normal);
    auto* title = new VaskText(article.title, titleFont, style.onSurface, 1);
    title->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(title, 1, Qt::AlignVCenter);
    layout->addSpacing(10);
    // Keeps the title clear of the check circle, which is painted and not a child widget. In a row
    // 300 wide the title ends at 300 - 8 - 21 - 10 = 261 and the circle starts at 271, so these
    // numbers and those in paintEvent must change together.
    layout->addSpacing(kAddArticlesCheckSide);
}

void CollectionAddArticleRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(vaskFaded(style_.onSurface, style_.dark ? 0.08 : 0.05));
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // Fades only the circle: the hover fill is already drawn and the title child paints itself. A
    // row is disabled through its parent box while a write runs.
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    const QRectF check(width() - 8 - kAddArticlesCheckSide, (height() - kAddArticlesCheckSide) / 2.0,
                       kAddArticlesCheckSide, kAddArticlesCheckSide);
    paintCollectionCheckCircle(painter, check, member_, style_.primary, style_.onPrimary,
                               vaskFaded(style_.onSurfaceVariant, 0.55));
}

CollectionAddArticlesSheet::CollectionAddArticlesSheet(QWidget* host, QString collectionId,
                                                       const QString& collectionName,
                                                       std::function<void()> onChanged,
                                                       ArticleRepository& repository,
                                                       CollectionStore& collections, VaskStyle style)
    : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible, librarySheetFrame())
    , collectionId_(std::move(collectionId))
    , onChanged_(std::move(onChanged))
    , repository_(repository)
    , collections_(collections)
{
    setObjectName(u"collectionAddArticlesSheet"_s);
    // showArticles dereferences the widgets that buildBody creates, so the content has to be set
    // before the load starts.
    setContent({.title = u"添加文章到「"_s + collectionName + u"」"_s,
                .showClose = true,
                .actions = {},
                .contentScrolls = true},
               [this](VaskSheetScope&) { return buildBody(); });
    open();
    startDetached(load(this, repository_, collections_, collectionId_), kAddArticlesTag);
}

QList<CollectionAddArticleRow*> CollectionAddArticlesSheet::rows() const
{
    return collectionSheetRows<CollectionAddArticleRow>(rowsLayout_);
}

// Starts with the spinner showing, the hint hidden and no rows; showArticles swaps them once both
// reads are done.
QWidget* CollectionAddArticlesSheet::buildBody()
{
    const VaskStyle& style = this->style();
    auto* body = new QWidget;
    body->setObjectName(u"addArticlesBody"_s);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 0, 0, 20);
    layout->setSpacing(0);

    spinnerBox_ = collectionSheetSpinnerBox(style.primary, 28);
    layout->addWidget(spinnerBox_);

    hint_ = new QLabel(u"文章库还没有收藏文章，先去存一篇吧"_s);
    hint_->setObjectName(u"addArticlesHint"_s);
    hint_->setFont(style.body());
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setContentsMargins(0, 24, 0, 24);
    AppTheme::setTextColor(hint_, style.onSurfaceVariant);
    hint_->hide();
    layout->addWidget(hint_);

    rowsBox_ = new QWidget;
    rowsLayout_ = collectionSheetRowsLayout(rowsBox_);
    layout->addWidget(rowsBox_);
    return body;
}

// Disabling the box blocks clicks on all rows at once. The flag is needed as well because toggle
// is public and can be called without a click.
void CollectionAddArticlesSheet::setBusy(bool busy)
{
    busy_ = busy;
    rowsBox_->setEnabled(!busy);
}

// Runs after the first load and again after each toggle. Rows are rebuilt, not updated, because a
// row's member state is fixed when it is constructed.
void CollectionAddArticlesSheet::showArticles(const QList<Article>& articles, const QSet<QString>& members)
{
    loaded_ = true;
    members_ = members;
    clearCollectionSheetRows(rowsLayout_);
    for (const Article& article : articles) {
        auto* row = new CollectionAddArticleRow(article, members_.contains(article.id), style());
        // The click handler needs its own copy of the id: the article belongs to a list that may
        // be gone when the click comes.
        const QString id = article.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        rowsLayout_->addWidget(row);
    }
    spinnerBox_->hide();
    hint_->setVisible(articles.isEmpty());
}

QCoro::Task<> CollectionAddArticlesSheet::load(QPointer<CollectionAddArticlesSheet> sheet,
                                               ArticleRepository& repository, CollectionStore& collections,
                                               QString collectionId)
{
    QCoro::Task<QList<Article>> listing = repository.list();
    const QList<Article> articles = co_await std::move(listing);
    QCoro::Task<std::optional<CollectionDetail>> reading = collections.collectionDetail(collectionId);
    const std::optional<CollectionDetail> detail = co_await std::move(reading);
    QSet<QString> members;
    // A collection that no longer exists gives no detail, so every article then shows unchecked.
    if (detail)
        for (const Article& article : detail->articles)
            members.insert(article.id);
    // Checked after the last suspension, because the sheet can be destroyed during either read;
    // the results are then dropped.
    if (sheet)
        sheet->showArticles(articles, members);
}

void CollectionAddArticlesSheet::toggle(const QString& articleId)
{
    // Before the first load members_ is empty, and every article would wrongly count as a
    // non-member.
    if (busy_ || !loaded_)
        return;
    // Taken before the coroutine starts, so a second tap is turned away while the first write is
    // suspended.
    setBusy(true);
    // Hands over the membership as of the last load, that is the state before the flip and not the
    // wanted one.
    startDetached(runToggle(this, repository_, collections_, collectionId_, articleId,
                            members_.contains(articleId), onChanged_),
                  kAddArticlesTag);
}

// Everything it needs after a suspension comes as a parameter and not from the sheet, so the
// write, the reload and onChanged still run when the sheet has been closed meanwhile.
QCoro::Task<> CollectionAddArticlesSheet::runToggle(QPointer<CollectionAddArticlesSheet> sheet,
                                                    ArticleRepository& repository,
                                                    CollectionStore& collections, QString collectionId,
                                                    QString articleId, bool member,
                                                    std::function<void()> onChanged)
{
    try {
        QCoro::Task<> flipping = flipCollectionMembership(collections, articleId, collectionId, member);
        co_await std::move(flipping);
        QCoro::Task<> reloading = load(sheet, repository, collections, collectionId);
        co_await std::move(reloading);
        if (onChanged)
            onChanged();
    } catch (...) {
        logCaught(kAddArticlesTag, u"toggle article in collection failed"_s);
    }
    // Reached after success and failure alike, so a failed write does not leave the rows locked.
    if (sheet)
        sheet->setBusy(false);
}
