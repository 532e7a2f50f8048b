#pragma once

#include <QWidget>
#include <functional>

class CloudSyncEntry;

// Builds a screen or row that another part of the app owns; whoever shows it takes it. Null when
// it cannot be built yet: the place then shows what it shows for an empty slot.
using SettingsScreenFactory = std::function<QWidget*()>;

// The screens that the settings pages (the desktop settings hub, the phone settings page and the
// phone "我的" tab) show but other parts of the app build. The app's root fills each slot with the
// screen of the feature that owns it; an empty slot is a screen that has not arrived yet, and its
// place says so ("即将推出"), never a stand-in.
struct SettingsScreens {
    // What the storage row "云盘配置" shows and opens, with its connection test; each page draws
    // the row like its other rows and takes the entry.
    std::function<CloudSyncEntry*()> cloudSyncEntry;
    // The sync history and diagnostics page; the sync bar's history frame shows it too.
    SettingsScreenFactory syncHistory;
    SettingsScreenFactory agentAccess;
    SettingsScreenFactory exportData;
    SettingsScreenFactory about;
    SettingsScreenFactory feedback;
    // The account screen, with its flag on and the image picker of the "我的" tab.
    SettingsScreenFactory account;
    // The signed-in user's avatar, 30 × 30 (radius 15, the product's initial), given the accent
    // square with the product's first letter to show while no picture is stored; empty: the square.
    std::function<QWidget*(QWidget* fallback)> avatar;
};
