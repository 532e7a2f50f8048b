#pragma once

#include "app/features/desktop/desktop_modal_overlay.h"
#include "app/features/desktop/settings_hub/desktop_settings_hub_services.h"
#include "app/features/desktop/settings_hub/desktop_settings_section.h"

#include <QCoro/QCoroTask>
#include <QSize>
#include <functional>

class DesktopPageStack;
class DesktopSettingsRail;
class QAbstractButton;
class QVBoxLayout;

// The hub's size in a window: at most 860 × 640, otherwise the window's width less 48 (kept within
// 520..960) and 86 % of its height (kept within 440..760).
QSize desktopSettingsHubSize(QSize window);

// All settings of the desktop in one frame over the window: the rail of sections on the left, and
// on the right the chosen section's pane in a page stack of its own, so what a pane opens stays
// inside it. Escape goes back one page and on a pane's first page closes the hub. A page that
// refuses to be left (PageLeaveGuard) is asked before going back, switching sections or closing
// drops it.
class DesktopSettingsHub : public DesktopModalOverlay {
    Q_OBJECT

public:
    DesktopSettingsHub(QWidget* window, DesktopSettingsHubServices services);

    DesktopSettingsSection section() const { return section_; }
    DesktopPageStack* pages() const { return pages_; }
    DesktopSettingsRail* rail() const { return rail_; }
    QAbstractButton* closeButton() const { return closeButton_; }

    // Choosing the section shown pops its pane to the first page; another one starts afresh.
    void selectSection(DesktopSettingsSection section);
    void goBack() override;
    void requestClose() override;

protected:
    QSize frameSizeIn(QSize window) const override;

private:
    QWidget* buildPane(DesktopSettingsSection section);
    void showSection(DesktopSettingsSection section);
    // Asks the shown page whether it may go, then runs `step`; one question at a time.
    QCoro::Task<> leaveShownPageThen(std::function<void()> step);
    void applyTheme();

    DesktopSettingsHubServices services_;
    DesktopSettingsSection section_ = DesktopSettingsSection::appearance;
    DesktopSettingsRail* rail_ = nullptr;
    QVBoxLayout* paneArea_ = nullptr;
    DesktopPageStack* pages_ = nullptr;
    QAbstractButton* closeButton_ = nullptr;
    bool asking_ = false;
};

// Logs "desktop_settings_opened" and opens the hub on "外观与常规" over the window of `context`;
// completes when it is closed. Throws std::invalid_argument when a required service is missing.
[[nodiscard]] QCoro::Task<> showDesktopSettingsHub(QWidget* context, DesktopSettingsHubServices services);
