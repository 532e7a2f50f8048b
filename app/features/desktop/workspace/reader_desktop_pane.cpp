/*
 * Hosts the embedded reader screen for one article inside the workspace's reader column. The
 * constructor turns the workspace's inputs into a ReaderScreenConfig and fills the pane with the
 * screen; afterwards the two setters pass inspector and sidebar changes on to that same screen.
 */
#include "app/features/desktop/workspace/reader_desktop_pane.h"

#include "app/features/reader/reader_embedding.h"
#include "app/features/reader/reader_screen.h"

#include <QVBoxLayout>

using namespace Qt::StringLiterals;

ReaderDesktopPane::ReaderDesktopPane(const DesktopEmbeddedReaderInputs& inputs,
                                     ReaderEmbedController* controller, ReaderScreenServices services,
                                     QWidget* parent)
    : DesktopEmbeddedReader(parent)
{
    // The workspace makes a new pane for another article, so each article gets a state of its own.
    setObjectName(u"desktop-reader-"_s + inputs.article.id);
    ReaderScreenConfig config{.article = inputs.article,
                              .initialHighlights = {},
                              .initialSearchQuery = inputs.searchQuery,
                              .embedded = true,
                              .embedController = controller,
                              .inspectorOpen = inputs.inspectorOpen,
                              .onToggleInspector = inputs.toggleInspector,
                              .onToggleNavigation = inputs.toggleSidebar,
                              .navigationCollapsed = inputs.sidebarCollapsed,
                              .anchorPercent = inputs.anchorPercent};
    screen_ = new ReaderScreen(std::move(config), std::move(services), this);
    // Zero margins let the screen fill the pane. Layout and screen are children of the pane, so Qt
    // deletes them with it.
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(screen_);
}

void ReaderDesktopPane::setInspectorOpen(bool open)
{
    // The config gave only the starting value; later changes go through the screen's embedding.
    screen_->embedding().setInspectorOpen(open);
}

void ReaderDesktopPane::setSidebarCollapsed(bool collapsed)
{
    screen_->embedding().setNavigationCollapsed(collapsed);
}
