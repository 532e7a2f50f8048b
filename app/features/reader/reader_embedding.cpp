/*
 * Keeps one reader's toggles and its registration with a controller in step with the workspace.
 * Both hooks are stored here so that bind() can register them again with another controller.
 */
#include "app/features/reader/reader_embedding.h"

#include "app/features/reader/reader_screen_inputs.h"

ReaderEmbedding::ReaderEmbedding(QObject& reader, const ReaderScreenConfig& opened,
                                 ReaderEmbedController::ScrollHook scroll,
                                 ReaderEmbedController::RefreshHook refresh, std::function<void()> changed)
    : reader_(reader)
    , controller_(opened.embedController)
    , inspectorOpen_(opened.inspectorOpen)
    , navigationCollapsed_(opened.navigationCollapsed)
    , scroll_(std::move(scroll))
    , refresh_(std::move(refresh))
    , changed_(std::move(changed))
{
    bind();
}

void ReaderEmbedding::setInspectorOpen(bool open)
{
    if (inspectorOpen_ == open)
        return;
    // Stored before the callback, so a redraw that asks inspectorOpen() sees the new value.
    inspectorOpen_ = open;
    changed_();
}

void ReaderEmbedding::setNavigationCollapsed(bool collapsed)
{
    if (navigationCollapsed_ == collapsed)
        return;
    navigationCollapsed_ = collapsed;
    changed_();
}

void ReaderEmbedding::setController(ReaderEmbedController* controller)
{
    if (controller == controller_)
        return;
    // Leaves the old controller first, or it would keep sending requests to this reader. It must
    // still be alive here; a null new one leaves the reader unregistered.
    if (controller_)
        controller_->detach(&reader_);
    controller_ = controller;
    bind();
}

void ReaderEmbedding::detach()
{
    if (controller_)
        controller_->detach(&reader_);
}

void ReaderEmbedding::bind()
{
    if (controller_)
        controller_->attach(&reader_, scroll_, refresh_);
}
