#include "app/features/sync/content_cloud_sync.h"

namespace {

QCoro::Task<> pushQuietly(ContentCloudSync::AutoPush push)
{
    try {
        co_await push();
    } catch (...) {
        // The automatic path stays silent; the push has logged what went wrong.
    }
}

} // namespace

ContentCloudSync::ContentCloudSync(Clock& clock)
    : clock_(clock)
{}

void ContentCloudSync::schedulePush()
{
    // The fired timer stays in place until the next request: a timer is not freed from inside
    // its own callback.
    timer_ = clock_.startTimer(kPushDelay, [this] {
        if (autoPush_)
            pushQuietly(autoPush_);
    });
}

void ContentCloudSync::setAutoPush(AutoPush push)
{
    autoPush_ = std::move(push);
}
