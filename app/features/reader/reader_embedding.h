#pragma once

#include "app/features/reader/reader_embed_controller.h"

#include <QPointer>
#include <functional>

struct ReaderScreenConfig;

// The desktop workspace's side of one reader it embeds: the top bar's inspector and navigation
// toggles as the workspace last set them, and the reader's registration with the workspace's
// ReaderEmbedController (the inspector's scrolls and refreshes), bound again when the workspace
// hands another controller. Starts from the config the reader was opened with.
class ReaderEmbedding {
public:
    // `reader` is what registers; `changed` has the top bar drawn again.
    ReaderEmbedding(QObject& reader, const ReaderScreenConfig& opened,
                    ReaderEmbedController::ScrollHook scroll, ReaderEmbedController::RefreshHook refresh,
                    std::function<void()> changed);
    ReaderEmbedding(const ReaderEmbedding&) = delete;
    ReaderEmbedding& operator=(const ReaderEmbedding&) = delete;

    bool inspectorOpen() const { return inspectorOpen_; }
    bool navigationCollapsed() const { return navigationCollapsed_; }
    // The controller the reader is registered with; null outside the workspace.
    ReaderEmbedController* controller() const { return controller_; }

    void setInspectorOpen(bool open);
    void setNavigationCollapsed(bool collapsed);
    // Registers with `controller` in place of the one before.
    void setController(ReaderEmbedController* controller);
    // The reader goes away: its registration goes with it.
    void detach();

private:
    void bind();

    QObject& reader_;
    ReaderEmbedController* controller_;
    bool inspectorOpen_;
    bool navigationCollapsed_;
    ReaderEmbedController::ScrollHook scroll_;
    ReaderEmbedController::RefreshHook refresh_;
    std::function<void()> changed_;
};
