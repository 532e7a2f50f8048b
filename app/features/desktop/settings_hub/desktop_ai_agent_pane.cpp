/*
 * Builds the settings page with two rows, one opening the AI service sheet and one pushing the
 * agent access page. The first row is created without a subtitle or status; showSettings() fills
 * both from a summary of the settings state and runs again on each settings change.
 */
#include "account/src/async/detached_task.h"
#include "app/core/theme/paper_theme_controller.h"
#include "app/features/desktop/settings_hub/desktop_settings_panes.h"
#include "app/features/settings/ai_service_summary.h"
#include "app/features/settings/ai_settings_sheet.h"
#include "app/features/settings/settings_controller.h"

#include <QHBoxLayout>
#include <QLabel>

using namespace Qt::StringLiterals;

DesktopAiAgentPane::DesktopAiAgentPane(const DesktopSettingsHubServices& services, QWidget* parent)
    : DesktopSettingsPanePage(u"AI 与 Agent"_s,
                              u"自带 API Key 启用选区解读与导读，或将知识库接入本地 AI 助理"_s,
                              *services.theme, parent)
    , services_(services)
{
    setObjectName(u"desktopAiAgentPane"_s);
    PaperThemeController& paper = *services_.theme;

    auto* trailing = new QWidget;
    auto* trailingRow = new QHBoxLayout(trailing);
    trailingRow->setContentsMargins(0, 0, 0, 0);
    trailingRow->setSpacing(4);
    status_ = desktopSettingsTrailingText(QString(), paper);
    status_->setObjectName(u"desktopAiStatus"_s);
    trailingRow->addWidget(status_);
    trailingRow->addWidget(desktopSettingsChevron(paper));
    ai_ = new DesktopSettingsActionRow(
        u"AI 伴读服务（自带 API Key）"_s, QString(), trailing,
        [this] {
            startDetached(AiSettingsSheet::show(this, *services_.settings, *services_.ai), u"Settings"_s);
        },
        paper);

    // The factory is copied into the click handler. It may be empty, in which case
    // pushDesktopSettingsPage() shows a placeholder page instead.
    const SettingsScreenFactory agentPage = services_.screens.agentAccess;
    agent_ = new DesktopSettingsActionRow(
        u"AI Agent 接入"_s, u"把文章与划线快照交给你的 AI 助理，写日报周报或检索笔记"_s,
        desktopSettingsChevron(paper),
        [this, agentPage] {
            pushDesktopSettingsPage(this, agentPage, u"AI Agent 接入"_s, LineIcon::Sparkles,
                                    *services_.theme);
        },
        paper);

    auto* card = new DesktopSettingsPaneCard(paper);
    card->addRow(ai_);
    card->addDivider();
    card->addRow(agent_);
    addSection(u"AI 服务"_s, card);

    // Must come after the row and status label exist, since it writes to both. The signal reports
    // later changes only, so without this call the row would stay blank until a setting changed.
    showSettings();
    connect(services_.settings, &Notifier::changed, this, &DesktopAiAgentPane::showSettings);
}

void DesktopAiAgentPane::showSettings()
{
    const AiServiceSummary summary = summarizeAiService(services_.settings->state());
    ai_->setSubtitle(summary.subtitle);
    status_->setText(summary.valueText);
}
