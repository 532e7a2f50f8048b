/*
 * Holds one reader's registration and forwards requests to its hooks. The hooks stay stored when
 * the reader is destroyed without detaching, so each request checks the QPointer before it calls
 * one.
 */
#include "app/features/reader/reader_embed_controller.h"

#include "app/core/platform/reader_webview_adapter.h"

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

// Has nothing to await, so its task is already finished and callers can await it like a real
// refresh.
QCoro::Task<> nothingToRefresh()
{
    co_return;
}

} // namespace

void ReaderEmbedController::attach(QObject* reader, ScrollHook scroll, RefreshHook refresh)
{
    reader_ = reader;
    scroll_ = std::move(scroll);
    refresh_ = std::move(refresh);
}

void ReaderEmbedController::detach(const QObject* reader)
{
    // A reader destroyed without detaching leaves a null pointer; it is no one's registration.
    if (reader == nullptr || reader_.data() != reader)
        return;
    reader_.clear();
    scroll_ = nullptr;
    refresh_ = nullptr;
}

QCoro::Task<> ReaderEmbedController::refreshAnnotations()
{
    if (!hasLiveReader() || !refresh_)
        return nothingToRefresh();
    return refresh_();
}

void ReaderEmbedController::scrollToPercent(double fraction)
{
    if (hasLiveReader() && scroll_)
        scroll_(fraction);
}

QString readerScrollToPercentScript(double fraction)
{
    // For example, 1.2 becomes 1 and -0.1 becomes 0.
    return readerScriptCall(u"scrollToPercent",
                            nlohmann::ordered_json::array({std::clamp(fraction, 0.0, 1.0)}));
}
