/*
 * Gives each section of the settings hub its fixed label and line icon through two independent
 * switches that keep no state. Neither switch has a default label, so a compiler that warns about
 * unhandled enumerators can point at a section added to the enum but not handled here.
 */
#include "app/features/desktop/settings_hub/desktop_settings_section.h"

using namespace Qt::StringLiterals;

QString desktopSettingsSectionText(DesktopSettingsSection section)
{
    switch (section) {
    case DesktopSettingsSection::appearance:
        return u"外观与常规"_s;
    case DesktopSettingsSection::cloudSync:
        return u"云同步"_s;
    case DesktopSettingsSection::aiAndAgent:
        return u"AI 与 Agent"_s;
    case DesktopSettingsSection::exportBackup:
        return u"导出与备份"_s;
    case DesktopSettingsSection::about:
        return u"关于Lumora"_s;
    case DesktopSettingsSection::feedback:
        return u"意见反馈"_s;
    case DesktopSettingsSection::account:
        return u"账户"_s;
    }
    // Reached only for a value that matches no enumerator, such as a cast integer; the label is
    // then a null string.
    return {};
}

LineIcon desktopSettingsSectionIcon(DesktopSettingsSection section)
{
    switch (section) {
    case DesktopSettingsSection::appearance:
        return LineIcon::Palette;
    case DesktopSettingsSection::cloudSync:
        return LineIcon::Sync;
    case DesktopSettingsSection::aiAndAgent:
        return LineIcon::Sparkles;
    case DesktopSettingsSection::exportBackup:
        return LineIcon::Download;
    case DesktopSettingsSection::about:
        return LineIcon::Info;
    case DesktopSettingsSection::feedback:
        return LineIcon::Feedback;
    case DesktopSettingsSection::account:
        return LineIcon::Person;
    }
    // The gear stands in for such a value here.
    return LineIcon::Settings;
}
