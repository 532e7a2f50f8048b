#include "app/features/desktop/workspace/desktop_workspace_seams.h"

#include "account/src/utils/clock.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/desktop_library_snapshot.h"
#include "app/features/desktop/desktop_sync_gateway.h"
#include "app/features/desktop/workspace/reader_desktop_pane.h"
#include "app/features/library/article_repository.h"
#include "app/features/library/save_bus.h"
#include "app/features/sync/content_lifecycle.h"
#include "app/ui/app_toast.h"

#include <QClipboard>
#include <QGuiApplication>

DesktopWorkspaceScreens& DesktopWorkspaceScreens::registered()
{
    static DesktopWorkspaceScreens screens = [] {
        DesktopWorkspaceScreens filled;
        filled.embeddedReader = [](const DesktopEmbeddedReaderInputs& inputs,
                                   QWidget* parent) -> DesktopEmbeddedReader* {
            return new ReaderDesktopPane(inputs, inputs.embedController, {}, parent);
        };
        return filled;
    }();
    return screens;
}

DesktopWorkspaceDeps DesktopWorkspaceDeps::resolved() const
{
    DesktopWorkspaceDeps deps = *this;
    if (!deps.repository)
        deps.repository = &ArticleRepository::instance();
    if (!deps.saveBus)
        deps.saveBus = &SaveBus::instance();
    if (!deps.theme)
        deps.theme = &PaperThemeController::instance();
    if (!deps.sync) {
        // One for the process: it holds no state of its own.
        static ContentLifecycleSyncGateway* gateway = new ContentLifecycleSyncGateway(appHooks());
        deps.sync = gateway;
    }
    if (!deps.clock)
        deps.clock = &Clock::system();
    if (!deps.toast) {
        deps.toast = [](QWidget* context, const QString& text) {
            AppToast::instance().show(context, text);
        };
    }
    if (!deps.copyText)
        deps.copyText = [](const QString& text) {
            QGuiApplication::clipboard()->setText(text);
        };
    if (!deps.screens)
        deps.screens = DesktopWorkspaceScreens::registered();
    if (!deps.loadSnapshot) {
        ArticleRepository* repository = deps.repository;
        deps.loadSnapshot = [repository](DesktopNavSection section) {
            return loadDesktopLibrarySnapshot(*repository, std::move(section));
        };
    }
    return deps;
}
