/*
 * Shows the collections with a tick on those that hold one article, and lets the user flip a
 * membership or create a collection that takes the article at once. Opening the sheet starts a
 * read of the store, and showCollections turns its outcome into rows. A click or a new name sets
 * the busy state, starts a detached coroutine that writes, reads everything again, runs the
 * caller's callback and then releases the busy state. These coroutines can outlive the sheet, so
 * they carry their own copies of what they need and reach the sheet through a QPointer that they
 * test after waiting.
 */
#include "app/features/library/collections/collection_membership_sheet.h"

#include "account/src/async/detached_task.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/src/ui/vask_buttons.h"
#include "account/src/ui/vask_text.h"
#include "app/features/library/collection_store.h"
#include "app/features/library/collections/collection_sheet_rows.h"
#include "app/features/library/collections/collection_thumbnail.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/ui/app_toast.h"
#include "app/ui/line_icons.h"
#include "app/ui/progress_spinner.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;
using namespace std::chrono_literals;

namespace {

const QString kMembershipTag = u"CollectionMembership"_s;
constexpr int kMembershipCheckSide = 21;
constexpr int kMembershipFieldRadius = 12;
// With this many collections or fewer the field takes the focus by itself.
constexpr int kMembershipAutoFocusMax = 2;
constexpr auto kMembershipAutoFocusDelay = 220ms;
constexpr auto kMembershipToastDuration = 3s;

} // namespace

// Draws either an empty ring or a filled disc with a tick. Antialiasing and opacity are left as
// the caller set them, while the painter's pen and brush are changed and not restored.
void paintCollectionCheckCircle(QPainter& painter, const QRectF& box, bool checked, const QColor& primary,
                                const QColor& onPrimary, const QColor& outline)
{
    // The inset of 1 leaves room for the ring's pen: at 1.6 wide it reaches 0.8 beyond the circle
    // and would otherwise be clipped at the box edge.
    const QRectF circle = box.adjusted(1, 1, -1, -1);
    if (!checked) {
        painter.setPen(QPen(outline, 1.6));
        painter.setBrush(Qt::NoBrush);
        painter.drawEllipse(circle);
        return;
    }
    painter.setPen(Qt::NoPen);
    painter.setBrush(primary);
    painter.drawEllipse(circle);
    QPen pen(onPrimary, 1.8);
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The tick is placed in fractions of the width, vertically as well, so the box should be
    // square. A box of 21 gives a circle of 19, with the tick's corner about 8.4 from the left and
    // 12.7 from the top.
    const qreal w = circle.width();
    QPainterPath tick;
    tick.moveTo(circle.left() + w * 0.28, circle.top() + w * 0.52);
    tick.lineTo(circle.left() + w * 0.44, circle.top() + w * 0.67);
    tick.lineTo(circle.left() + w * 0.72, circle.top() + w * 0.36);
    painter.drawPath(tick);
}

// Takes a snapshot of one collection and of whether the article is in it. The sheet does not
// update a row after a change but builds new ones, so the bold name and the tick are settled here.
// The colours are worked out now and stored, which leaves paintEvent independent of `style`.
CollectionMembershipRow::CollectionMembershipRow(const CollectionOverview& overview, bool member,
                                                 const VaskStyle& style, QWidget* parent)
    : QAbstractButton(parent)
    , collectionId_(overview.collection.id)
    , member_(member)
    , count_(overview.articleCount)
    , hover_(vaskFaded(style.onSurface, style.dark ? 0.08 : 0.05))
    , checked_(style.primary)
    , tick_(style.onPrimary)
    , outline_(vaskFaded(style.onSurfaceVariant, 0.55))
{
    setObjectName(u"membershipRow"_s);
    // A button keeps its hinted width by default; a long title must be cut instead.
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    setCursor(Qt::PointingHandCursor);
    // Makes Qt repaint the row when the pointer enters or leaves; paintEvent depends on that for
    // its hover background.
    setAttribute(Qt::WA_Hover);
    auto* layout = new QHBoxLayout(this);
    layout->setContentsMargins(8, 10, 8, 10);
    layout->setSpacing(0);

    auto* thumbnail = new CollectionThumbnail({.collectionId = overview.collection.id,
                                               .name = overview.collection.name,
                                               .coverPath = overview.cover});
    thumbnail->setDark(style.dark);
    layout->addWidget(thumbnail);
    layout->addSpacing(12);

    QFont nameFont = style.bodyLarge();
    nameFont.setWeight(member ? QFont::DemiBold : QFont::Normal);
    auto* name = new VaskText(overview.collection.name, nameFont, style.onSurface, 1);
    name->setObjectName(u"membershipRowName"_s);
    // Lets clicks on the name fall through to the row, which is the actual button.
    name->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(name, 1, Qt::AlignVCenter);
    layout->addSpacing(8);

    auto* count = new QLabel(QString::number(overview.articleCount) + u" 篇"_s);
    count->setObjectName(u"membershipRowCount"_s);
    count->setFont(style.bodySmall());
    QPalette palette = count->palette();
    palette.setColor(QPalette::WindowText, style.onSurfaceVariant);
    count->setPalette(palette);
    layout->addWidget(count);
    layout->addSpacing(10);

    // The check circle is painted by the row into this place.
    auto* check = new QWidget;
    check->setObjectName(u"membershipRowCheck"_s);
    // This widget only reserves the space in the layout and draws nothing. The layout decides
    // where it ends up, and the row reads that position when painting.
    check->setFixedSize(kMembershipCheckSide, kMembershipCheckSide);
    check->setAttribute(Qt::WA_TransparentForMouseEvents);
    layout->addWidget(check);
}

// Paints beneath the child widgets: first the hover background, then the check circle. A disabled
// row gets no hover background and a circle at half opacity, which is how it looks while a change
// is being stored.
void CollectionMembershipRow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    if (isEnabled() && (underMouse() || isDown())) {
        painter.setPen(Qt::NoPen);
        painter.setBrush(hover_);
        painter.drawRoundedRect(QRectF(rect()), 10, 10);
    }
    // Found by the object name given in the constructor; the two names must stay equal, since the
    // pointer is used straight away. As the widget is a direct child, its geometry is already in
    // the row's coordinates.
    const QWidget* check = findChild<QWidget*>(u"membershipRowCheck"_s);
    painter.setOpacity(isEnabled() ? 1.0 : 0.5);
    paintCollectionCheckCircle(painter, QRectF(check->geometry()), member_, checked_, tick_, outline_);
}

// Does nothing without a host window or a store; the sheet's constructor dereferences the store
// pointer and relies on this check. The sheet's answer is ignored because changes are stored as
// they are made, not on closing, and `onChanged` runs after each one that succeeds.
QCoro::Task<> showCollectionMembershipSheet(QWidget* context, Article article,
                                            std::function<void()> onChanged,
                                            CollectionMembershipServices services)
{
    QWidget* host = librarySheetHost(context);
    if (host == nullptr || services.collections == nullptr)
        co_return;
    // Has to be worked out before `services` is moved into the sheet, as the theme is part of it.
    const VaskStyle style = services.theme ? vaskStyleOf(*services.theme, services.theme->roles().surface)
                                           : VaskStyle::of(context);
    auto* sheet = new CollectionMembershipSheet(host, std::move(article), std::move(onChanged),
                                                std::move(services), style);
    QCoro::Task<std::optional<std::any>> closing = sheet->answer().wait();
    co_await std::move(closing);
}

// The order matters: the content is set and the sheet opened before the first read starts, because
// the outcome of that read is written into the widgets made by buildBody.
CollectionMembershipSheet::CollectionMembershipSheet(QWidget* host, Article article,
                                                     std::function<void()> onChanged,
                                                     CollectionMembershipServices services, VaskStyle style)
    : VaskSheetHost(host, std::move(style), VaskClosable::Dismissible, librarySheetFrame())
    , article_(std::move(article))
    , onChanged_(std::move(onChanged))
    , services_(std::move(services))
{
    setObjectName(u"collectionMembershipSheet"_s);
    setContent({.title = u"加入合集"_s, .showClose = true, .actions = {}, .contentScrolls = true},
               [this](VaskSheetScope&) { return buildBody(); });
    open();
    startDetached(refresh(this, *services_.collections, article_.id), kMembershipTag);
}

// Read from the layout rather than from a list of its own, so it stays right after the rows have
// been rebuilt.
QList<CollectionMembershipRow*> CollectionMembershipSheet::rows() const
{
    return collectionSheetRows<CollectionMembershipRow>(rowsLayout_);
}

// Stacks the name row, the spinner, the hint and the box for the rows. The sheet starts with the
// spinner showing and no rows; showCollections later hides the spinner and fills the box.
QWidget* CollectionMembershipSheet::buildBody()
{
    const VaskStyle& style = this->style();
    auto* body = new QWidget;
    body->setObjectName(u"membershipBody"_s);
    auto* layout = new QVBoxLayout(body);
    layout->setContentsMargins(0, 4, 0, 20);
    layout->setSpacing(0);
    layout->addWidget(buildNameRow());
    layout->addSpacing(8);

    spinnerBox_ = collectionSheetSpinnerBox(style.primary, 24);
    spinnerBox_->findChild<ProgressSpinner*>()->setObjectName(u"membershipSpinner"_s);
    layout->addWidget(spinnerBox_);

    hint_ = new QLabel(u"输入名字建第一个合集，这篇文章会自动加入"_s);
    hint_->setObjectName(u"membershipHint"_s);
    hint_->setFont(style.bodySmall());
    hint_->setAlignment(Qt::AlignCenter);
    hint_->setWordWrap(true);
    hint_->setContentsMargins(0, 16, 0, 16);
    QPalette palette = hint_->palette();
    palette.setColor(QPalette::WindowText, style.onSurfaceVariant);
    hint_->setPalette(palette);
    // Stays hidden until a listing has shown that there are no collections, so it does not appear
    // while the list is still loading.
    hint_->hide();
    layout->addWidget(hint_);

    rowsBox_ = new QWidget;
    rowsLayout_ = collectionSheetRowsLayout(rowsBox_);
    layout->addWidget(rowsBox_);
    return body;
}

// The visible field is a frame holding an icon and a borderless line edit, so that the icon sits
// inside the border. Return and the button both lead to create().
QWidget* CollectionMembershipSheet::buildNameRow()
{
    const VaskStyle& style = this->style();
    auto* row = new QWidget;
    auto* rowLayout = new QHBoxLayout(row);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(8);

    auto* frame = new QWidget;
    frame->setObjectName(u"membershipNameFrame"_s);
    // A plain QWidget needs this attribute to paint its style sheet's border. The selector names
    // the frame by id, which keeps the border off the icon and the line edit inside it.
    frame->setAttribute(Qt::WA_StyledBackground);
    frame->setStyleSheet(u"#membershipNameFrame { border: 1px solid %1; border-radius: %2px; }"_s.arg(
        vaskFaded(style.onSurfaceVariant, 0.5).name(QColor::HexArgb),
        QString::number(kMembershipFieldRadius)));
    auto* frameLayout = new QHBoxLayout(frame);
    frameLayout->setContentsMargins(10, 0, 10, 0);
    frameLayout->setSpacing(8);
    auto* icon = new QLabel;
    icon->setPixmap(lineIconPixmap(LineIcon::FolderNew, style.onSurfaceVariant, 20));
    frameLayout->addWidget(icon);

    nameField_ = new QLineEdit;
    nameField_->setObjectName(u"membershipNameField"_s);
    nameField_->setPlaceholderText(u"新建合集，如「AI 观察」"_s);
    nameField_->setFont(style.body());
    nameField_->setMinimumHeight(38);
    nameField_->setStyleSheet(
        u"QLineEdit { background: transparent; border: none; color: %1; }"_s.arg(style.onSurface.name()));
    QPalette palette = nameField_->palette();
    palette.setColor(QPalette::PlaceholderText, vaskFaded(style.onSurfaceVariant, 0.7));
    nameField_->setPalette(palette);
    frameLayout->addWidget(nameField_, 1);
    rowLayout->addWidget(frame, 1);

    addButton_ =
        new VaskButton(u"添加"_s, VaskButton::Kind::Filled, style.onPrimary, style.primary, style.onSurface);
    addButton_->setObjectName(u"membershipAdd"_s);
    addButton_->setMinimumSize(72, 40);
    addButton_->setCursor(Qt::PointingHandCursor);
    rowLayout->addWidget(addButton_);

    connect(nameField_, &QLineEdit::textChanged, this, &CollectionMembershipSheet::refreshAddButton);
    connect(nameField_, &QLineEdit::returnPressed, this, &CollectionMembershipSheet::create);
    connect(addButton_, &QAbstractButton::clicked, this, &CollectionMembershipSheet::create);
    // No signal has fired yet, so the button's first state is set by hand: disabled, as the field
    // is empty.
    refreshAddButton();
    return row;
}

// Runs on each edit of the name and from setBusy. A name of blanks only counts as empty, and a
// change in progress keeps the button off whatever the field holds.
void CollectionMembershipSheet::refreshAddButton()
{
    addButton_->setEnabled(!busy_ && !nameField_->text().trimmed().isEmpty());
}

// Allows one change at a time by locking the name field, the rows and the button. Disabling the
// box rather than single rows also covers rows added during the refresh, which happens while the
// sheet is still busy. `busy_` is set first because refreshAddButton reads it.
void CollectionMembershipSheet::setBusy(bool busy)
{
    busy_ = busy;
    nameField_->setEnabled(!busy);
    rowsBox_->setEnabled(!busy);
    refreshAddButton();
}

// Does nothing when the caller supplied no toast service.
void CollectionMembershipSheet::toast(const QString& text) const
{
    if (services_.toast)
        services_.toast->show(window(), text, {.duration = kMembershipToastDuration, .icon = {}});
}

// Replaces the whole list with fresh data, on the first load and after each change. Ticks
// therefore show what the store reported, not what the click was expected to do.
void CollectionMembershipSheet::showCollections(QList<CollectionOverview> collections,
                                                const QList<Collection>& memberOf)
{
    // Remembered before `loaded_` is set, because the automatic focus below belongs to the first
    // listing only.
    const bool first = !loaded_;
    loaded_ = true;
    collections_ = std::move(collections);
    // The set must be complete before the rows are built, since each row takes its tick from it.
    members_.clear();
    for (const Collection& collection : memberOf)
        members_.insert(collection.id);

    clearCollectionSheetRows(rowsLayout_);
    for (const CollectionOverview& overview : std::as_const(collections_)) {
        auto* row = new CollectionMembershipRow(overview, members_.contains(overview.collection.id), style());
        // The click handler keeps its own copy of the id, so it does not depend on `collections_`,
        // which the next refresh replaces.
        const QString id = overview.collection.id;
        connect(row, &QAbstractButton::clicked, this, [this, id] { toggle(id); });
        rowsLayout_->addWidget(row);
    }
    spinnerBox_->hide();
    hint_->setVisible(collections_.isEmpty());

    // With two collections the field gets the focus, with three it does not. Later refreshes never
    // move the focus here. The field is the timer's context, so closing the sheet within the delay
    // cancels the call.
    if (first && collections_.size() <= kMembershipAutoFocusMax)
        QTimer::singleShot(kMembershipAutoFocusDelay, nameField_,
                           [field = nameField_] { field->setFocus(); });
}

// Reads the collections, then those holding the article, and shows both in one step so the list
// never appears without its ticks. The store must outlive the task. Exceptions are not caught
// here; runToggle and runCreate handle them for their own refreshes.
QCoro::Task<> CollectionMembershipSheet::refresh(QPointer<CollectionMembershipSheet> sheet,
                                                 CollectionStore& store, QString articleId)
{
    QCoro::Task<QList<CollectionOverview>> listing = store.listCollections();
    QList<CollectionOverview> collections = co_await std::move(listing);
    QCoro::Task<QList<Collection>> reading = store.collectionsOfArticle(articleId);
    const QList<Collection> memberOf = co_await std::move(reading);
    // The sheet may have been closed and destroyed during either wait; the QPointer is null then
    // and the data is dropped.
    if (sheet)
        sheet->showCollections(std::move(collections), memberOf);
}

// Ignores clicks before the first listing and during another change. The membership passed on is
// the state before the flip. Busy is set before the task starts, because the task clears it at its
// end and may get there without ever suspending.
void CollectionMembershipSheet::toggle(const QString& collectionId)
{
    if (busy_ || !loaded_)
        return;
    setBusy(true);
    startDetached(
        runToggle(this, services_, article_.id, collectionId, members_.contains(collectionId), onChanged_),
        kMembershipTag);
}

// Works on copies of the services, ids and callback, so closing the sheet midway does not stop the
// change from being stored or `onChanged` from running. The refresh comes before the callback,
// which is skipped if anything before it throws.
QCoro::Task<> CollectionMembershipSheet::runToggle(QPointer<CollectionMembershipSheet> sheet,
                                                   CollectionMembershipServices services, QString articleId,
                                                   QString collectionId, bool member,
                                                   std::function<void()> onChanged)
{
    CollectionStore& collections = *services.collections;
    try {
        QCoro::Task<> flipping = flipCollectionMembership(collections, articleId, collectionId, member);
        co_await std::move(flipping);
        QCoro::Task<> refreshing = refresh(sheet, collections, articleId);
        co_await std::move(refreshing);
        if (onChanged)
            onChanged();
    } catch (...) {
        logCaught(kMembershipTag, u"toggle membership failed"_s);
        if (sheet)
            sheet->toast(u"操作失败，请重试"_s);
    }
    // Placed after the try block so that success and failure both unlock the sheet.
    if (sheet)
        sheet->setBusy(false);
}

// The check is needed although the button is disabled for blank names, because Return in the field
// arrives here directly. The name is trimmed, so "  AI " creates "AI".
void CollectionMembershipSheet::create()
{
    const QString name = nameField_->text().trimmed();
    if (busy_ || name.isEmpty())
        return;
    setBusy(true);
    startDetached(runCreate(this, services_, article_.id, name, onChanged_), kMembershipTag);
}

// Follows the same pattern as runToggle, with two writes in sequence: the collection has to exist
// before its id can be used to add the article. The refresh then lists the new collection already
// ticked.
QCoro::Task<> CollectionMembershipSheet::runCreate(QPointer<CollectionMembershipSheet> sheet,
                                                   CollectionMembershipServices services, QString articleId,
                                                   QString name, std::function<void()> onChanged)
{
    CollectionStore& collections = *services.collections;
    try {
        QCoro::Task<Collection> creating = collections.createCollection(name, QString());
        const Collection created = co_await std::move(creating);
        QCoro::Task<> adding = collections.addToCollection(articleId, created.id);
        co_await std::move(adding);
        // The field is emptied only after both writes have succeeded, so a failure leaves the
        // typed name in place for another try.
        if (sheet) {
            sheet->nameField_->clear();
            sheet->nameField_->clearFocus();
        }
        QCoro::Task<> refreshing = refresh(sheet, collections, articleId);
        co_await std::move(refreshing);
        if (onChanged)
            onChanged();
    } catch (...) {
        logCaught(kMembershipTag, u"create collection failed"_s);
        if (sheet)
            sheet->toast(u"新建失败，请重试"_s);
    }
    // After a success the add button stays disabled even so, because the field is empty again.
    if (sheet)
        sheet->setBusy(false);
}
