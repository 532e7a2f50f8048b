#pragma once

#include "app/features/agent/agent_access_paths.h"
#include "app/features/agent/agent_sync_config.h"
#include "app/features/agent/content_cloud_sync.h"

#include <QCoro/QCoroTask>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class Clock;
class PaperThemeController;
class Preferences;
class ProgressSpinner;
class QLabel;
class QPushButton;
class QStackedWidget;
class ScreenAppBar;
class ToggleSwitch;

// What the agent access screen works with; each outlives it.
struct AgentAccessScreenServices {
    PaperThemeController* theme = nullptr;
    ContentCloudSync* cloudSync = nullptr;
    Preferences* preferences = nullptr;
    // Times the message bar.
    Clock* clock = nullptr;
    // Empty: the account library's credential.
    CloudCredentialReader currentCredential = {};
    // Shows a back arrow that runs it; empty: none.
    std::function<void()> onBack = {};
};

// "AI Agent 接入": hands the user a prompt that sets up the maker's command-line tool with the
// storage credential (WebDAV or S3), the switch of the automatic snapshot push, a button that pushes
// at once, and what an agent can do with the data. The prompt on screen shows the password or
// secret key masked; "复制提示词" copies it whole.
class AgentAccessScreen : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kMessageDuration{4000};

    explicit AgentAccessScreen(AgentAccessScreenServices services, QWidget* parent = nullptr);
    ~AgentAccessScreen() override;

    // What the screen shows, for tests and screenshots.
    bool isLoading() const;
    QString promptShown() const;
    QString lastSyncText() const;
    QString messageText() const;
    bool messageIsError() const { return messageIsError_; }
    bool isPushing() const { return pushing_; }
    QPushButton* copyButton() const { return copyButton_; }
    QPushButton* pushButton() const { return pushButton_; }
    ToggleSwitch* autoSyncSwitch() const { return switch_; }
    QWidget* blockedCard() const { return blockedCard_; }
    QWidget* notConfiguredCard() const { return notConfiguredCard_; }
    QWidget* promptBlock() const { return promptBlock_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    // What the screen shows of the storage: at most one of the cloud info and the blocked reason.
    struct AgentConfig {
        std::optional<AgentCloudInfo> cloud;
        std::optional<QString> blockedReason;
        std::optional<QDateTime> lastSyncAt;
    };

    QWidget* buildContent();
    QWidget* buildCapabilities();
    QCoro::Task<> loadAgentConfig();
    void showConfig(const AgentConfig& config);
    void toggleAutoSync(bool on);
    QCoro::Task<> pushNow();
    void setPushing(bool pushing);
    void copy(const QString& prompt);
    void toast(const QString& text, bool error = false);
    void placeMessage();
    void applyTheme();

    AgentAccessScreenServices services_;
    ContentAgentSyncConfigStore store_;
    std::shared_ptr<const AgentAccessPath> path_;
    bool pushing_ = false;
    bool loaded_ = false;
    bool messageIsError_ = false;
    QString fullPrompt_;

    ScreenAppBar* appBar_ = nullptr;
    QStackedWidget* pages_ = nullptr;
    ProgressSpinner* loadingSpinner_ = nullptr;
    QWidget* blockedCard_ = nullptr;
    QLabel* blockedText_ = nullptr;
    QWidget* notConfiguredCard_ = nullptr;
    QWidget* promptBlock_ = nullptr;
    QLabel* prompt_ = nullptr;
    QPushButton* copyButton_ = nullptr;
    QPushButton* pushButton_ = nullptr;
    ProgressSpinner* pushSpinner_ = nullptr;
    ToggleSwitch* switch_ = nullptr;
    QLabel* lastSync_ = nullptr;
    QLabel* message_ = nullptr;
    std::vector<std::pair<QLabel*, std::function<QPixmap(const QColor&)>>> capabilityIcons_;
    std::unique_ptr<ClockTimer> messageTimer_;
};
