#include "app/ui/page_leave_guard.h"

#include <QWidget>

QCoro::Task<bool> pageMayLeave(QWidget* page)
{
    auto* guard = dynamic_cast<PageLeaveGuard*>(page);
    if (guard == nullptr)
        co_return true;
    QCoro::Task<bool> asking = guard->mayLeave();
    co_return co_await std::move(asking);
}
