/*
 * Builds the workspace's left column once in the constructor and later updates it in place. Data
 * enters through setInput, which keeps it in input_, recreates the collection tiles only if their
 * data differs, and then refreshes selection, counts and the thoughts dot. Clicks and drops leave
 * as signals without touching input_, so the highlight moves only when a later setInput brings
 * another section. Expanding and collapsing the collections is settled here, with expanded_ and
 * the stored input_.
 */
#include "app/features/desktop/sidebar/desktop_sidebar.h"

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/sidebar/desktop_sidebar_bars.h"
#include "app/features/desktop/sidebar/desktop_sidebar_tiles.h"
#include "app/features/thoughts/thoughts_badge.h"

#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

using namespace Qt::StringLiterals;

namespace {

// Compares position by position, so the same collections in another order count as a change and
// the tiles are rebuilt in the new order. The article count is part of the test because a
// collection tile receives its count only at construction.
bool sameCollections(const QList<CollectionOverview>& a, const QList<CollectionOverview>& b)
{
    if (a.size() != b.size())
        return false;
    for (qsizetype i = 0; i < a.size(); ++i) {
        if (!(a[i].collection == b[i].collection) || a[i].articleCount != b[i].articleCount)
            return false;
    }
    return true;
}

} // namespace

DesktopSidebar::DesktopSidebar(PaperThemeController& theme, SyncGateway& sync, ThoughtsBadge* thoughtsBadge,
                               QWidget* parent)
    : QWidget(parent)
    , theme_(theme)
    , thoughtsBadge_(thoughtsBadge)
{
    setFixedWidth(kWidth);
    auto* column = new QVBoxLayout(this);
    // The right margin of 1 keeps the children off the last pixel column, where paintEvent draws
    // the border; a child lying there would cover the line.
    column->setContentsMargins(0, 0, 1, 0);
    column->setSpacing(0);

    auto* header = new QVBoxLayout;
    header->setContentsMargins(14, 18, 14, 12);
    header->setSpacing(14);
    header->addWidget(new DesktopBrandRow(theme_, this));
    addButton_ = new DesktopAddLinkButton(theme_, this);
    header->addWidget(addButton_);
    column->addLayout(header);
    connect(addButton_, &QAbstractButton::clicked, this, &DesktopSidebar::addArticleRequested);

    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // The column's panel colour shows through the list.
    scroll->setStyleSheet(u"QScrollArea, QScrollArea > QWidget > QWidget { background: transparent; }"_s);
    auto* list = new QWidget(scroll);
    // Installing the layout on `list` at construction matters: addNavTile takes the tile's parent
    // from layout->parentWidget().
    auto* entries = new QVBoxLayout(list);
    entries->setContentsMargins(10, 0, 10, 12);
    entries->setSpacing(2);
    entries->addWidget(new DesktopSectionHeader(u"文库"_s, theme_, list));
    addNavTile(entries, DesktopNavSection::all, u"全部文章"_s, LineIcon::Article);
    addNavTile(entries, DesktopNavSection::unread, u"未读"_s, LineIcon::Unread);
    addNavTile(entries, DesktopNavSection::starred, u"标星"_s, LineIcon::Star);
    addNavTile(entries, DesktopNavSection::recent, u"最近阅读"_s, LineIcon::History);
    entries->addSpacing(12);
    collectionsHeader_ = new DesktopCollectionsHeader(theme_, list);
    entries->addWidget(collectionsHeader_);
    // The header only asks for the toggle. The flag flips here, and rebuildCollections then
    // reports the new state back to the header.
    connect(collectionsHeader_, &DesktopCollectionsHeader::toggleRequested, this, [this] {
        expanded_ = !expanded_;
        rebuildCollections();
    });
    connect(collectionsHeader_, &DesktopCollectionsHeader::createRequested, this,
            &DesktopSidebar::createCollectionRequested);
    collectionsBox_ = new QWidget(list);
    collectionsLayout_ = new QVBoxLayout(collectionsBox_);
    collectionsLayout_->setContentsMargins(0, 0, 0, 0);
    collectionsLayout_->setSpacing(2);
    // The note is the layout's first item and survives each rebuild; only its visibility changes,
    // while tiles are appended after it.
    emptyNote_ = new QLabel(u"暂无合集，可拖拽文章或点右上角新建"_s, collectionsBox_);
    emptyNote_->setWordWrap(true);
    emptyNote_->setFont(desktopFont(11.5));
    emptyNote_->setContentsMargins(10, 4, 2, 4);
    collectionsLayout_->addWidget(emptyNote_);
    entries->addWidget(collectionsBox_);
    entries->addSpacing(12);
    entries->addWidget(new DesktopSectionHeader(u"沉淀"_s, theme_, list));
    addNavTile(entries, DesktopNavSection::thoughts, u"我的思考"_s, LineIcon::Lightbulb);
    addNavTile(entries, DesktopNavSection::stats, u"阅读成长"_s, LineIcon::Insights);
    addNavTile(entries, DesktopNavSection::recycleBin, u"回收站"_s, LineIcon::Bin);
    // Takes up the spare height, so a short list stays packed at the top.
    entries->addStretch(1);
    scroll->setWidget(list);
    column->addWidget(scroll, 1);

    auto* divider = new QFrame(this);
    divider->setFixedHeight(1);
    // applyTheme finds the divider by this name, so the two strings have to match.
    divider->setObjectName(u"sidebarDivider"_s);
    column->addWidget(divider);
    auto* footer = new QVBoxLayout;
    footer->setContentsMargins(12, 10, 12, 10);
    footer->setSpacing(6);
    syncBar_ = new DesktopSyncBar(sync, theme_, this);
    footer->addWidget(syncBar_);
    accountBar_ = new DesktopAccountBar(theme_, this);
    footer->addWidget(accountBar_);
    column->addLayout(footer);
    connect(syncBar_, &DesktopSyncBar::syncRequested, this, &DesktopSidebar::syncRequested);
    connect(syncBar_, &DesktopSyncBar::historyRequested, this, &DesktopSidebar::syncHistoryRequested);
    connect(accountBar_, &DesktopAccountBar::settingsRequested, this, &DesktopSidebar::settingsRequested);

    if (thoughtsBadge_)
        connect(thoughtsBadge_, &ThoughtsBadge::changed, this, &DesktopSidebar::refreshThoughtsDot);
    connect(&theme_, &Notifier::changed, this, &DesktopSidebar::applyTheme);
    // These calls come last because they use the note, the header and the tiles created above.
    // They also give the column a complete look before the first setInput, from the default
    // input_.
    applyTheme();
    rebuildCollections();
    refreshTiles();
}

// The layout must already belong to a widget, which becomes the tile's parent and owner; navTiles_
// only borrows the pointer.
DesktopNavTile* DesktopSidebar::addNavTile(QVBoxLayout* layout, const DesktopNavSection& section,
                                           const QString& label, LineIcon icon)
{
    auto* tile = new DesktopNavTile(section, label, icon, theme_, layout->parentWidget());
    layout->addWidget(tile);
    navTiles_.append(tile);
    // `section` is captured by value, since the reference parameter need not outlive this call
    // while the connection lasts as long as the tile.
    connect(tile, &QAbstractButton::clicked, this, [this, section] { Q_EMIT sectionSelected(section); });
    return tile;
}

// Searches the fixed tiles only, not the collection tiles, and returns null if none has this kind;
// callers have to check.
DesktopNavTile* DesktopSidebar::navTile(DesktopNavKind kind) const
{
    for (DesktopNavTile* tile : navTiles_) {
        if (tile->section().kind() == kind)
            return tile;
    }
    return nullptr;
}

void DesktopSidebar::setInput(DesktopSidebarInput input)
{
    // The comparison has to come before the move, which overwrites the old list it needs.
    const bool collectionsChanged = !sameCollections(input.collections, input_.collections);
    input_ = std::move(input);
    if (collectionsChanged)
        rebuildCollections();
    // Runs even when the collections are equal, because the section or the counts may have changed
    // alone.
    refreshTiles();
}

void DesktopSidebar::rebuildCollections()
{
    // Deleting a tile also takes it out of the layout and drops its connections, so clearing the
    // list of pointers is all that remains.
    for (DesktopCollectionDropTile* tile : std::as_const(collectionTiles_))
        delete tile;
    collectionTiles_.clear();
    // The header gets the count even when collapsed: with 4 collections it still shows 4 while no
    // tile exists.
    collectionsHeader_->setState(expanded_, int(input_.collections.size()));
    collectionsBox_->setVisible(expanded_);
    emptyNote_->setVisible(expanded_ && input_.collections.isEmpty());
    // A collapsed group holds no tiles at all; expanding it creates them again from the stored
    // input_.
    if (!expanded_)
        return;
    for (const CollectionOverview& overview : std::as_const(input_.collections)) {
        auto* tile = new DesktopCollectionDropTile(overview.collection, overview.articleCount, theme_,
                                                   collectionsBox_);
        collectionsLayout_->addWidget(tile);
        collectionTiles_.append(tile);
        // The lambdas below need their own copy, because the list that `overview` refers to is
        // replaced by a later setInput.
        const Collection collection = overview.collection;
        connect(tile, &QAbstractButton::clicked, this,
                [this, collection] { Q_EMIT sectionSelected(DesktopNavSection::collection(collection.id)); });
        connect(tile, &DesktopCollectionDropTile::renameRequested, this,
                [this, collection] { Q_EMIT renameCollectionRequested(collection); });
        connect(tile, &DesktopCollectionDropTile::deleteRequested, this,
                [this, collection] { Q_EMIT deleteCollectionRequested(collection); });
        connect(tile, &DesktopCollectionDropTile::articlesDropped, this,
                [this, collection](const QList<Article>& articles) {
                    Q_EMIT articlesDropped(articles, collection);
                });
    }
    // The new tiles have not been told yet which section is in view, so the selection is applied
    // again.
    refreshTiles();
}

void DesktopSidebar::refreshTiles()
{
    for (DesktopNavTile* tile : std::as_const(navTiles_)) {
        tile->setSelected(tile->section() == input_.section);
        switch (tile->section().kind()) {
        case DesktopNavKind::All:
            tile->setCount(input_.counts.all);
            break;
        case DesktopNavKind::Unread:
            // An unread count of 5 is emphasised, while 0 is still shown but in the plain style.
            tile->setCount(input_.counts.unread, input_.counts.unread > 0);
            break;
        case DesktopNavKind::Starred:
            tile->setCount(input_.counts.starred);
            break;
        case DesktopNavKind::RecycleBin:
            // An empty bin passes no value and so shows no number, unlike the sections above,
            // which show their 0.
            tile->setCount(input_.recycleBinCount >= 1 ? std::optional<int>(input_.recycleBinCount)
                                                       : std::nullopt);
            break;
        default:
            break;
        }
    }
    // A tile knows only its collection, so its id is wrapped into a section to be comparable with
    // the current one. Nothing happens here while the group is collapsed, as the list is empty.
    for (DesktopCollectionDropTile* tile : std::as_const(collectionTiles_))
        tile->setSelected(input_.section == DesktopNavSection::collection(tile->collection().id));
    refreshThoughtsDot();
}

// Also connected directly to the badge, so new thoughts can switch the dot without a new input
// from the workspace.
void DesktopSidebar::refreshThoughtsDot()
{
    if (DesktopNavTile* tile = navTile(DesktopNavKind::Thoughts))
        tile->setDot(thoughtsBadge_ && thoughtsBadge_->newCount() > 0);
}

// The note and the divider hold their colours in palettes, which have to be set again for each
// theme. The column's own colours are read in paintEvent, so update() is enough for them.
void DesktopSidebar::applyTheme()
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPalette note = emptyNote_->palette();
    note.setColor(QPalette::WindowText, desktopWithOpacity(colors.muted, 0.78));
    emptyNote_->setPalette(note);
    if (auto* divider = findChild<QFrame*>(u"sidebarDivider"_s)) {
        divider->setAutoFillBackground(true);
        QPalette line = divider->palette();
        line.setColor(QPalette::Window, colors.border);
        divider->setPalette(line);
    }
    update();
}

void DesktopSidebar::paintEvent(QPaintEvent*)
{
    const PaperThemeData& colors = paperThemeData(theme_.current());
    QPainter painter(this);
    painter.fillRect(rect(), colors.panel);
    // Drawn after the panel fill so that it stays visible; at a width of 236 it occupies x = 235.
    painter.fillRect(QRect(width() - 1, 0, 1, height()), colors.border);
}
