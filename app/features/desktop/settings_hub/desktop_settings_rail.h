#pragma once

#include "app/features/desktop/settings_hub/desktop_settings_hub_services.h"
#include "app/features/desktop/settings_hub/desktop_settings_section.h"

#include <QMap>
#include <QWidget>

class QLabel;

// The hub's rail, 210 wide: the heading "设置", the sections, then at the bottom the feedback entry,
// a hairline and the account entry with the user's avatar and the signed-in state.
class DesktopSettingsRail : public QWidget {
    Q_OBJECT

public:
    static constexpr int kWidth = 210;

    explicit DesktopSettingsRail(const DesktopSettingsHubServices& services, QWidget* parent = nullptr);

    void setSelected(DesktopSettingsSection section);
    // The entry of `section` (for the account, the account entry).
    QWidget* entry(DesktopSettingsSection section) const { return entries_.value(section); }
    QLabel* accountName() const { return accountName_; }
    QLabel* accountDetail() const { return accountDetail_; }
    // The avatar's place: the avatar slot's, or the square with the product's first letter.
    QWidget* avatar() const { return avatar_; }

Q_SIGNALS:
    void chosen(DesktopSettingsSection section);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QWidget* buildAccountEntry();
    void showAccount();
    void applyTheme();

    DesktopSettingsHubServices services_;
    QMap<DesktopSettingsSection, QWidget*> entries_;
    QLabel* heading_ = nullptr;
    QWidget* divider_ = nullptr;
    QWidget* avatar_ = nullptr;
    QLabel* accountName_ = nullptr;
    QLabel* accountDetail_ = nullptr;
};
