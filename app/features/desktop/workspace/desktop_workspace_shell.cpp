/*
 * Lays the workspace out as a row of columns and keeps them in step with one shared state object.
 * Requests from the panes, shortcuts and keys go to that state or to its selection, actions and
 * columns; the state's `changed` signal then leads to rebuild(), which hands the current values to
 * the widgets. The list and the reader column live as long as the shell and are hidden when not
 * needed, while the sidebar and the section screens are created and deleted on demand. Because
 * keys are handled here only while focus is inside the shell, lost focus is brought back to it.
 */
#include "app/features/desktop/workspace/desktop_workspace_shell.h"

#include "app/core/startup_ready.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/article_list/desktop_article_list_pane.h"
#include "app/features/desktop/desktop_widgets.h"
#include "app/features/desktop/sidebar/desktop_sidebar.h"
#include "app/features/desktop/workspace/desktop_reader_column.h"
#include "app/features/desktop/workspace/desktop_workspace_shell_state.h"
#include "app/ui/coming_soon_pane.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QShortcut>
#include <QTextEdit>

using namespace Qt::StringLiterals;

namespace {

LineIcon iconOf(DesktopNavKind kind)
{
    switch (kind) {
    case DesktopNavKind::Thoughts:
        return LineIcon::Lightbulb;
    case DesktopNavKind::Stats:
        return LineIcon::Insights;
    case DesktopNavKind::RecycleBin:
        return LineIcon::Bin;
    // Asked only for a section that has no article list and no screen of its own; the fallback
    // gives a kind not named above an icon too.
    default:
        return LineIcon::Article;
    }
}

} // namespace

// deps_ has to be initialised before the state and the panes, which are built from the resolved
// set and dereference its clock, theme and screens. When a required part is missing, resolved()
// throws before a child widget exists.
DesktopWorkspaceShell::DesktopWorkspaceShell(StartupReady* startupReady, DesktopLayoutMode mode,
                                             DesktopWorkspaceDeps deps, QWidget* parent)
    : QWidget(parent)
    , deps_(deps.resolved())
    , state_(new DesktopWorkspaceShellState(deps_, mode, this))
    , row_(new QHBoxLayout(this))
    , listPane_(new DesktopArticleListPane(*deps_.clock, *deps_.theme, this))
    , readerColumn_(new DesktopReaderColumn(*deps_.theme, *deps_.screens, this))
{
    // Lets the shell itself take the keys by Tab or by a click on it, not only through a child.
    setFocusPolicy(Qt::StrongFocus);
    row_->setContentsMargins(0, 0, 0, 0);
    row_->setSpacing(0);
    row_->addWidget(listPane_);
    // The stretch of 1 gives the reader column the width that the other columns leave over.
    row_->addWidget(readerColumn_, 1);
    state_->setContext(this);

    wirePane();
    wireReaderColumn();
    addShortcuts();
    // Connected before start(), so that a change announced during the start already reaches
    // rebuild().
    connect(state_, &DesktopWorkspaceShellState::changed, this, &DesktopWorkspaceShell::rebuild);
    connect(deps_.theme, &Notifier::changed, this, qOverload<>(&QWidget::update));
    // Whatever deleted the focus widget (a sheet that closed, a panel of the reader), the keys
    // stay the workspace's.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus also becomes null when the application loses its active window. The queued call
        // lets the deletion or hiding behind the change finish first, and reclaimFocus() then
        // looks at the situation afresh.
        if (now == nullptr)
            QMetaObject::invokeMethod(this, &DesktopWorkspaceShell::reclaimFocus, Qt::QueuedConnection);
    });
    // Builds the sidebar and fills the panes once before the state starts, so the shell has its
    // content without waiting for a first `changed`.
    rebuild();
    state_->start(startupReady);
}

DesktopWorkspaceShell::~DesktopWorkspaceShell()
{
    // The panes are deleted after this body: a workspace half gone reclaims no focus.
    disconnect(qApp, nullptr, this, nullptr);
}

DesktopSidebar* DesktopWorkspaceShell::sidebar() const
{
    return sidebar_;
}

DesktopLayoutMode DesktopWorkspaceShell::layoutMode() const
{
    return state_->columns().layoutMode();
}

void DesktopWorkspaceShell::setLayoutMode(DesktopLayoutMode mode)
{
    state_->columns().setLayoutMode(mode);
}

void DesktopWorkspaceShell::openArticleById(const QString& id, std::optional<double> at)
{
    // The position is handed over before the article is opened, since opening it can lead to a
    // rebuild that already needs the position.
    if (at)
        readerColumn_->openNextAt(id, *at);
    state_->openArticleById(id);
}

void DesktopWorkspaceShell::openArticle(const Article& article)
{
    state_->openArticle(article);
}

void DesktopWorkspaceShell::focusSearch(const QString& text)
{
    // The list pane with its search field is hidden outside a library view, and a hidden field
    // cannot take the keys, so the section is changed first.
    if (!state_->section().isLibraryView())
        state_->selectSection(DesktopNavSection::all);
    listPane_->setSearchText(text);
    // The state gets the query directly, so the filter does not depend on the field reporting a
    // text that was set from code.
    state_->setQuery(text);
    listPane_->focusSearchField();
}

void DesktopWorkspaceShell::focusSearchField()
{
    if (!state_->section().isLibraryView())
        state_->selectSection(DesktopNavSection::all);
    listPane_->focusSearchField();
}

void DesktopWorkspaceShell::addShortcuts()
{
    const auto add = [this](QKeyCombination keys, auto action) {
        auto* shortcut = new QShortcut(QKeySequence(keys), this);
        // The keys work while the shell or a widget inside it has focus, but not from a separate
        // window such as a dialog. This is one reason why focus must not stay lost.
        shortcut->setContext(Qt::WidgetWithChildrenShortcut);
        shortcut->setAutoRepeat(true);
        connect(shortcut, &QShortcut::activated, this, action);
        shortcuts_.append(shortcut);
    };
    // The action is a task that runs on after the key press; nothing here waits for its end or
    // sees its result.
    add(Qt::CTRL | Qt::Key_N, [this] { runDesktopWorkspaceTask(state_->actions().addArticle()); });
    add(Qt::CTRL | Qt::Key_K, [this] { focusSearchField(); });
    // The text tells the sync where it was asked for; the sidebar's button passes a different one.
    add(Qt::CTRL | Qt::Key_R, [this] { runDesktopWorkspaceTask(state_->actions().syncNow(u"快捷键"_s)); });
    add(Qt::CTRL | Qt::Key_Backslash, [this] { state_->columns().toggleSidebar(); });
    add(Qt::CTRL | Qt::Key_I, [this] { state_->columns().toggleInspectorForSelection(); });
}

// Called once, as the list pane lives as long as the shell. The object a lambda captures is also
// the context of its connection, so Qt drops the connection when that object goes and the captured
// pointer is not used afterwards.
void DesktopWorkspaceShell::wirePane()
{
    DesktopWorkspaceSelection* selection = &state_->selection();
    DesktopWorkspaceActions* actions = &state_->actions();
    connect(listPane_, &DesktopArticleListPane::queryChanged, state_, &DesktopWorkspaceShellState::setQuery);
    connect(listPane_, &DesktopArticleListPane::selectRequested, selection,
            [this, selection](const Article& article) {
                // Must precede select(), whose signal can rebuild the reader at once; words handed
                // over later would miss the page being opened.
                markBodyHitOnOpen(article.id);
                selection->select(article.id);
            });
    connect(listPane_, &DesktopArticleListPane::toggleSelectionRequested, selection,
            [selection](const Article& article) { selection->toggle(article.id); });
    connect(listPane_, &DesktopArticleListPane::extendSelectionRequested, selection,
            [selection](const Article& article) { selection->extendTo(article.id); });
    connect(listPane_, &DesktopArticleListPane::toggleStarRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->toggleStar(article)); });
    connect(listPane_, &DesktopArticleListPane::toggleReadRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->toggleRead(article)); });
    connect(
        listPane_, &DesktopArticleListPane::addToCollectionRequested, actions,
        [actions](const Article& article) { runDesktopWorkspaceTask(actions->addToCollection(article)); });
    connect(listPane_, &DesktopArticleListPane::removeFromCollectionRequested, actions,
            [actions](const Article& article) {
                runDesktopWorkspaceTask(actions->removeFromCurrentCollection(article));
            });
    connect(listPane_, &DesktopArticleListPane::openSourcePageRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->openSourcePage(article)); });
    connect(listPane_, &DesktopArticleListPane::copyLinkRequested, actions,
            [actions](const Article& article) { actions->copyLink(article); });
    connect(listPane_, &DesktopArticleListPane::deleteRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->deleteFromList(article)); });
    connect(listPane_, &DesktopArticleListPane::refetchBodyRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->refetchBody(article)); });
    connect(listPane_, &DesktopArticleListPane::toggleSidebarRequested, &state_->columns(),
            &DesktopWorkspaceColumns::toggleSidebar);
}

// Called once, like wirePane(), because the reader column is hidden and not deleted when a section
// without a list is shown.
void DesktopWorkspaceShell::wireReaderColumn()
{
    DesktopWorkspaceActions* actions = &state_->actions();
    connect(readerColumn_, &DesktopReaderColumn::addArticleRequested, actions,
            [actions] { runDesktopWorkspaceTask(actions->addArticle()); });
    connect(readerColumn_, &DesktopReaderColumn::refetchRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->refetchBody(article)); });
    connect(readerColumn_, &DesktopReaderColumn::openOriginalRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->openSourcePage(article)); });
    // The same action as for a new article, but with the id of the existing one, whose body is to
    // be filled in by hand.
    connect(readerColumn_, &DesktopReaderColumn::completeManuallyRequested, actions,
            [actions](const Article& article) { runDesktopWorkspaceTask(actions->addArticle(article.id)); });
    DesktopWorkspaceColumns* columns = &state_->columns();
    // The current value is read when the request arrives, so the toggle is right even if the
    // inspector was opened or closed some other way in between.
    connect(readerColumn_, &DesktopReaderColumn::toggleInspectorRequested, columns,
            [columns] { columns->setInspectorOpen(!columns->inspectorOpen()); });
    // Sets the value instead of toggling it, so a repeated close request cannot open the inspector
    // again.
    connect(readerColumn_, &DesktopReaderColumn::closeInspectorRequested, columns,
            [columns] { columns->setInspectorOpen(false); });
    connect(readerColumn_, &DesktopReaderColumn::toggleSidebarRequested, columns,
            &DesktopWorkspaceColumns::toggleSidebar);
}

// Called for each sidebar that syncSidebar() creates, because the connections of the previous one
// ended with its deletion. Calling it twice for the same sidebar would run its actions twice.
void DesktopWorkspaceShell::wireSidebar()
{
    DesktopWorkspaceActions* actions = &state_->actions();
    connect(sidebar_, &DesktopSidebar::sectionSelected, state_, &DesktopWorkspaceShellState::selectSection);
    connect(sidebar_, &DesktopSidebar::addArticleRequested, actions,
            [actions] { runDesktopWorkspaceTask(actions->addArticle()); });
    connect(sidebar_, &DesktopSidebar::createCollectionRequested, actions,
            [actions] { runDesktopWorkspaceTask(actions->createCollection()); });
    connect(sidebar_, &DesktopSidebar::renameCollectionRequested, actions,
            [actions](const Collection& collection) {
                runDesktopWorkspaceTask(actions->renameCollection(collection));
            });
    connect(sidebar_, &DesktopSidebar::deleteCollectionRequested, actions,
            [actions](const Collection& collection) {
                runDesktopWorkspaceTask(actions->deleteCollection(collection));
            });
    connect(sidebar_, &DesktopSidebar::articlesDropped, actions,
            [actions](const QList<Article>& articles, const Collection& collection) {
                runDesktopWorkspaceTask(actions->dropOnCollection(articles, collection));
            });
    connect(sidebar_, &DesktopSidebar::syncRequested, actions,
            [actions] { runDesktopWorkspaceTask(actions->syncNow(u"侧栏"_s)); });
    connect(sidebar_, &DesktopSidebar::syncHistoryRequested, actions,
            &DesktopWorkspaceActions::openSyncHistory);
    connect(sidebar_, &DesktopSidebar::settingsRequested, actions, &DesktopWorkspaceActions::openSettingsHub);
}

// Runs after each change the state announces, whatever the change was, so its steps must be
// repeatable: existing widgets are kept where they still fit and only get new input.
void DesktopWorkspaceShell::rebuild()
{
    DesktopWorkspaceColumns& columns = state_->columns();
    // Comes first, because the sidebar, the list and the reader below all read the column values
    // that it may adjust.
    columns.fit();
    syncSidebar();
    const bool libraryView = state_->section().isLibraryView();
    // Hidden, the reader would go on reading; it is disposed before it is hidden, so that hiding
    // it does not move the focus first.
    if (!libraryView) {
        readerColumn_->release();
        // Focus is dealt with before the panes are hidden; Qt would otherwise pass it from a
        // hidden widget to the next one in the tab order.
        desktopHandFocusUp(listPane_);
        desktopHandFocusUp(readerColumn_);
    }
    listPane_->setVisible(libraryView && columns.listPaneShown());
    readerColumn_->setVisible(libraryView);
    syncSectionScreen();
    if (libraryView) {
        syncPane();
        std::optional<Article> selected = state_->selectedArticle();
        // An article opened ahead of the first load shows while the list still loads.
        const bool waiting = state_->loading() && !state_->selectedOpenedAhead();
        // Handed over on each rebuild without a comparison, unlike the list's input in syncPane(),
        // so the column gets the same values again when something unrelated changed.
        readerColumn_->setInput({.loading = waiting,
                                 .selected = std::move(selected),
                                 .inspectorOpen = columns.inspectorOpen(),
                                 .sidebarCollapsed = columns.sidebarCollapsed(),
                                 .inspectorWidth = columns.inspectorWidth()});
    }
}

void DesktopWorkspaceShell::syncSidebar()
{
    if (state_->columns().sidebarCollapsed()) {
        // Collapsing disposes the sidebar, so it comes back with its collections expanded.
        desktopHandFocusUp(sidebar_);
        // This branch runs on each rebuild while the sidebar is collapsed, so it relies on
        // sidebar_ reading as null once the widget has been deleted.
        delete sidebar_;
        return;
    }
    if (!sidebar_) {
        sidebar_ = new DesktopSidebar(*deps_.theme, *deps_.sync, deps_.thoughtsBadge, this);
        // The list and the reader are already in the row, so the sidebar has to be inserted at
        // index 0 to stand left of them.
        row_->insertWidget(0, sidebar_);
        wireSidebar();
    }
    // Reached by a new sidebar and by one that was kept, so both show the current section, counts
    // and collections.
    sidebar_->setInput({.section = state_->section(),
                        .counts = state_->counts(),
                        .recycleBinCount = state_->recycleBinCount(),
                        .collections = state_->collections()});
}

void DesktopWorkspaceShell::syncSectionScreen()
{
    const DesktopNavSection& section = state_->section();
    if (section.isLibraryView()) {
        desktopHandFocusUp(sectionScreen_);
        delete sectionScreen_;
        // Forgetting the kind together with the screen makes the next visit to the same section
        // build a new screen.
        sectionScreenKind_.reset();
        return;
    }
    // A screen is kept as long as the kind stays the same, so a rebuild for some other reason,
    // such as a changed count, does not throw away what the user has open in it.
    if (sectionScreen_ && sectionScreenKind_ == section.kind())
        return;
    desktopHandFocusUp(sectionScreen_);
    // The old screen goes before the new one is made, so the row does not hold two section screens
    // at once.
    delete sectionScreen_;
    const DesktopWorkspaceScreens& screens = *deps_.screens;
    // An empty slot and a slot that returns null end alike, with the placeholder pane below. The
    // optional itself can be dereferenced because resolved() has filled it.
    QWidget* screen = screens.sectionScreen ? screens.sectionScreen(section.kind(), this) : nullptr;
    if (!screen)
        screen = new ComingSoonPane(section.label(), iconOf(section.kind()), *deps_.theme, this);
    sectionScreen_ = screen;
    sectionScreenKind_ = section.kind();
    // Appended behind the reader column, which is hidden in such a section, so the screen takes
    // the free width in its place.
    row_->addWidget(screen, 1);
}

void DesktopWorkspaceShell::syncPane()
{
    // Removal from a collection is offered only when the section is of the collection kind and
    // also carries an id; the kind alone is not enough.
    DesktopArticleListPaneInput input{
        .title = state_->listTitle(),
        .description = state_->currentCollectionDescription(),
        .articles = state_->visibleArticles(),
        .fullTextHits = state_->search().hits(),
        .selectedId = state_->selectedId(),
        .multiSelection = state_->selection().multiSelection(),
        .primaryCollectionNames = state_->primaryCollectionNames(),
        .pendingUrls = state_->saves().pendingUrls(),
        .sidebarCollapsed = state_->columns().sidebarCollapsed(),
        .canRemoveFromCollection = state_->section().kind() == DesktopNavKind::Collection &&
                                   state_->section().collectionId().has_value(),
    };
    // The two article lists are compared by buffer address and size, not article by article. While
    // the pane shares a buffer with the state, QList copies it before a write, so an edited list
    // shows up with another address. Equal lists in separate buffers count as different, which
    // costs one needless setInput() and nothing more.
    const DesktopArticleListPaneInput& shown = listPane_->input();
    // The same shared list and the same small fields: nothing to hand over.
    const bool same = shown.articles.constData() == input.articles.constData() &&
                      shown.articles.size() == input.articles.size() &&
                      shown.fullTextHits.constData() == input.fullTextHits.constData() &&
                      shown.fullTextHits.size() == input.fullTextHits.size() &&
                      shown.multiSelection == input.multiSelection && shown.title == input.title &&
                      shown.description == input.description && shown.selectedId == input.selectedId &&
                      shown.pendingUrls == input.pendingUrls &&
                      shown.sidebarCollapsed == input.sidebarCollapsed &&
                      shown.canRemoveFromCollection == input.canRemoveFromCollection &&
                      shown.primaryCollectionNames == input.primaryCollectionNames;
    // `shown` refers to the pane's own input, which this call replaces, so the comparison has to
    // be complete by now.
    if (!same)
        listPane_->setInput(std::move(input));
}

void DesktopWorkspaceShell::markBodyHitOnOpen(const QString& articleId)
{
    // Taken from the field as it reads at the click and trimmed, so a field with only spaces
    // counts as no search.
    const QString query = listPane_->searchText().trimmed();
    if (query.isEmpty())
        return;
    for (const ArticleSearchResult& hit : state_->search().hits()) {
        // Only a hit in the body has words to find on the page; an article found through another
        // field opens without marks.
        if (hit.article.id == articleId && hit.field == ArticleMatchField::Content) {
            readerColumn_->openNextMarking(articleId, query);
            // Selecting the shown article again changes nothing that would open it anew.
            if (state_->selectedId() == articleId)
                rebuild();
            return;
        }
    }
}

// Tells whether the arrow and Delete keys belong to a text being edited. With no focus widget the
// loop does not run and the answer is no.
bool DesktopWorkspaceShell::isEditingOtherText() const
{
    // Climbs the parents because focus can sit on an inner widget, such as the viewport or a
    // helper child of the actual editor.
    for (QWidget* widget = QApplication::focusWidget(); widget; widget = widget->parentWidget()) {
        // Tested ahead of the editor types, so the list's own search field does not count as other
        // text and the arrow keys can move the selection while the user types a query.
        if (widget == listPane_->searchField())
            return false;
        if (qobject_cast<QLineEdit*>(widget) || qobject_cast<QTextEdit*>(widget) ||
            qobject_cast<QPlainTextEdit*>(widget) || qobject_cast<QAbstractSpinBox*>(widget))
            return true;
        // A combo box without free text does not count as editing, and the climb goes on to its
        // parents.
        if (auto* combo = qobject_cast<QComboBox*>(widget); combo && combo->isEditable())
            return true;
    }
    return false;
}

void DesktopWorkspaceShell::reclaimFocus()
{
    // All conditions are tested now and not when focus was lost: by the time of the queued call
    // another widget may have taken the keys, or the window may be hidden or inactive.
    if (QApplication::focusWidget() == nullptr && isVisible() && isActiveWindow())
        setFocus(Qt::OtherFocusReason);
}

// Gets the keys that the focused child did not accept, as well as those pressed while the shell
// itself has focus.
void DesktopWorkspaceShell::keyPressEvent(QKeyEvent* event)
{
    // Arrow keys can carry the keypad flag, on macOS for example, and would then fail the test for
    // no modifiers. Other modifiers stay, so Shift+Down is not treated as a plain Down.
    const Qt::KeyboardModifiers modifiers = event->modifiers() & ~Qt::KeypadModifier;
    const int key = event->key();
    if ((key == Qt::Key_Down || key == Qt::Key_Up) && modifiers == Qt::NoModifier) {
        if (!isEditingOtherText())
            state_->selection().move(key == Qt::Key_Down ? 1 : -1);
        // Accepted even when another text is being edited and nothing moved, so the arrow key goes
        // no further up the parents.
        event->accept();
        return;
    }
    // Delete belongs to the list: not while the reader or a text field has the keys.
    const QWidget* focus = QApplication::focusWidget();
    if (key == Qt::Key_Delete && modifiers == Qt::NoModifier && !isEditingOtherText() &&
        !(focus && readerColumn_->isAncestorOf(focus))) {
        runDesktopWorkspaceTask(state_->actions().deleteSelection());
        event->accept();
        return;
    }
    // The remaining keys go to the base class, which ignores them, so that a parent widget can
    // still handle them.
    QWidget::keyPressEvent(event);
}

void DesktopWorkspaceShell::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    // width() already returns the new size here. The columns keep it for deciding what fits, and
    // the height plays no part.
    state_->columns().setAvailableWidth(width());
}

void DesktopWorkspaceShell::showEvent(QShowEvent* event)
{
    QWidget::showEvent(event);
    // Only the first showing takes the keys. When the shell is hidden and shown again later, focus
    // is left where Qt puts it, for instance in the reader.
    if (!focusedOnce_) {
        focusedOnce_ = true;
        setFocus(Qt::OtherFocusReason);
    }
}

void DesktopWorkspaceShell::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    // The colour is read at each paint, so the theme connection made in the constructor only has
    // to call update() and needs no rebuild.
    painter.fillRect(rect(), paperThemeData(deps_.theme->current()).page);
}
