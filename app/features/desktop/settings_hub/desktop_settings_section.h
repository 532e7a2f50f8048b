#pragma once

#include "app/ui/line_icons.h"

#include <QString>
#include <array>

// The sections of the settings hub in rail order; feedback and the account entry sit apart at the
// bottom of the rail.
enum class DesktopSettingsSection {
    appearance,
    cloudSync,
    aiAndAgent,
    exportBackup,
    about,
    feedback,
    account
};

inline constexpr std::array<DesktopSettingsSection, 7> kDesktopSettingsSections = {
    DesktopSettingsSection::appearance, DesktopSettingsSection::cloudSync,
    DesktopSettingsSection::aiAndAgent, DesktopSettingsSection::exportBackup,
    DesktopSettingsSection::about,      DesktopSettingsSection::feedback,
    DesktopSettingsSection::account};

// The rail's text of a section (the account entry shows the user instead) and its icon.
QString desktopSettingsSectionText(DesktopSettingsSection section);
LineIcon desktopSettingsSectionIcon(DesktopSettingsSection section);
