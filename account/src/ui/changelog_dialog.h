#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/models/app_server_config.h"
#include "account/src/services/changelog.h"
#include "account/src/ui/vask_action.h"
#include "account/src/utils/clock.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>

class ConfigService;

// Where the dialog's copy finds the release's download address: the app configuration's version,
// fetched at the copy. Fails like ConfigService::getConfig.
using ChangelogConfigSource = std::function<QCoro::Task<AppServerConfig>()>;

// What changed in one version, in coloured sections, with "知道了" and, when the app has a web
// changelog, "查看完整更新日志". A long press on the version copies a release text with the download
// address (when the server gives one within 5 s) and says so for 2 s.
class ChangelogDialog : public QWidget {
    Q_OBJECT

public:
    static constexpr std::chrono::milliseconds kAddressWait{5000};
    static constexpr std::chrono::milliseconds kNoticeTime{2000};

    ChangelogDialog(VaskSheetScope& sheet, Changelog changelog, QString changelogUrl,
                    TovaniAccountConfig config, ChangelogConfigSource configs, Clock& clock, bool dark,
                    QWidget* parent = nullptr);

    // The copy of a long press on the version title.
    [[nodiscard]] QCoro::Task<> copyReleaseText();
    // The notice shown at the top, empty when none.
    QString notice() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void showNotice(const QString& text);
    void placeNotice();

    Changelog changelog_;
    TovaniAccountConfig config_;
    ChangelogConfigSource configs_;
    Clock& clock_;
    QWidget* versionTitle_ = nullptr;
    std::unique_ptr<ClockTimer> noticeTimer_;
    QTimer longPress_;
};

// Opens the changelog over `context`'s window and completes when it closes. `closable` Prompted by
// default (Escape and the close controls close it); the start-up passes Gated.
[[nodiscard]] QCoro::Task<> showChangelogSheet(QWidget* context, Changelog changelog,
                                               TovaniAccountConfig config, ConfigService& configs,
                                               Clock& clock, VaskClosable closable = VaskClosable::Prompted);
