/*
 * Checks and completes the dependencies the workspace is built over. resolved() works in two
 * steps: it first rejects a set that lacks a required part, then copies the set and fills the
 * empty optional parts, so the defaults can lean on parts already checked. The mapping of delete
 * answers stands apart from that and keeps the library's sheet type out of the workspace's own
 * code.
 */
#include "app/features/desktop/workspace/desktop_workspace_seams.h"

#include "app/features/desktop/desktop_library_snapshot.h"
#include "app/features/library/widgets/article_delete_sheet.h"

#include <QClipboard>
#include <QGuiApplication>
#include <stdexcept>
#include <string>

namespace {

void require(bool given, const char* part)
{
    // Throws on the first missing part, so the message names one part even when several are
    // absent.
    if (!given)
        throw std::invalid_argument(std::string("the desktop workspace needs its ") + part);
}

} // namespace

DesktopDeleteChoice desktopDeleteChoiceOf(ArticleDeleteDecision decision)
{
    switch (decision) {
    case ArticleDeleteDecision::recycle:
        return DesktopDeleteChoice::Recycle;
    case ArticleDeleteDecision::purge:
        return DesktopDeleteChoice::Purge;
    case ArticleDeleteDecision::cancel:
        break;
    }
    // Reached for cancel and for a value that no case names, so an answer not understood deletes
    // nothing.
    return DesktopDeleteChoice::Cancel;
}

DesktopWorkspaceDeps DesktopWorkspaceDeps::resolved() const
{
    require(repository != nullptr, "repository");
    require(collections != nullptr, "collections");
    require(annotationStore != nullptr, "annotation store");
    require(search != nullptr, "search");
    require(recycleBin != nullptr, "recycle bin");
    require(saveBus != nullptr, "save bus");
    require(theme != nullptr, "paper theme");
    require(sync != nullptr, "sync gateway");
    require(clock != nullptr, "clock");
    require(bool(toast), "toast");
    DesktopWorkspaceDeps deps = *this;
    if (!deps.failureToast)
        deps.failureToast = deps.toast;
    if (!deps.copyText)
        deps.copyText = [](const QString& text) {
            QGuiApplication::clipboard()->setText(text);
        };
    // After this the optional holds a value and can be dereferenced untested, though its slots may
    // still be empty.
    if (!deps.screens)
        deps.screens = DesktopWorkspaceScreens{};
    if (!deps.loadSnapshot) {
        // The two pointers are captured instead of `this`, because the returned copy may outlive
        // the object it was resolved from.
        ArticleRepository* repository = deps.repository;
        CollectionStore* collections = deps.collections;
        deps.loadSnapshot = [repository, collections](DesktopNavSection section) {
            return loadDesktopLibrarySnapshot(*repository, *collections, std::move(section));
        };
    }
    return deps;
}
