#pragma once

class AppToast;
class QWidget;
class SettingsController;

// The auto-sync switch of the settings pages: publishes and stores `value`; a store that fails says
// "保存失败，请重试" over the window of `context` (the switch shows the published value).
void switchAutoSync(SettingsController& settings, bool value, QWidget* context, AppToast& toast);
