#pragma once

#include <QCoro/QCoroTask>

class QWidget;

// A page that may refuse to be left while work of its own runs (an import asks first). Whoever is
// about to drop the shown page (going back, switching sections, closing a frame) asks it first.
class PageLeaveGuard {
public:
    virtual ~PageLeaveGuard() = default;
    // True when the page may go; it may ask the user.
    [[nodiscard]] virtual QCoro::Task<bool> mayLeave() = 0;
};

// Asks `page` when it is a PageLeaveGuard; any other page (or none) may always go.
[[nodiscard]] QCoro::Task<bool> pageMayLeave(QWidget* page);
