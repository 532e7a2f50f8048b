#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/models/app_version_config.h"
#include "account/src/services/app_update_service.h"
#include "account/src/ui/screens/about_glyphs.h"
#include "account/src/ui/vask_action.h"
#include "account/src/ui/vask_sheet.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthField;
class QAbstractButton;
class QNetworkAccessManager;

// The about page's sheets. Each opens over `context`'s window with its title glyph and title, and
// closes through its actions, Escape or its close button, never by a click outside.
[[nodiscard]] QCoro::Task<std::any> showAboutSheet(QWidget* context, VaskBodyBuilder body, AboutGlyph glyph,
                                                   QString title, QList<VaskAction> actions = {});

// "发现新版本 <name>" with the version's changelog (or a standard line when it has none); "去下载"
// opens the download through `opener` (the system browser when empty).
[[nodiscard]] QCoro::Task<> showAboutUpdateSheet(QWidget* context, AppVersionConfig version,
                                                 AppUpdateService::UrlOpener opener);
// The WeChat group: the ID to copy and the remark to send.
[[nodiscard]] QCoro::Task<> showWechatSheet(QWidget* context, TovaniAccountConfig config);
// The official account: its QR code (loaded from the configured address) and its name to copy.
[[nodiscard]] QCoro::Task<> showOfficialAccountSheet(QWidget* context, TovaniAccountConfig config,
                                                     QNetworkAccessManager& network);
// Asks for the typed confirmation of an account deletion; true when "确认注销" closed the sheet.
[[nodiscard]] QCoro::Task<bool> askAccountDeletion(QWidget* context);
// "注销完成" with its one action "知道了".
[[nodiscard]] QCoro::Task<> showAccountDeletedSheet(QWidget* context);

// The body of the deletion sheet: "确认注销" is enabled only while the field's text contains
// "注销账号" as typed.
class DeleteAccountDialog : public QWidget {
    Q_OBJECT

public:
    DeleteAccountDialog(VaskSheetScope& sheet, QWidget* parent = nullptr);

    AuthField* field() const { return field_; }
    QAbstractButton* confirmButton() const { return confirm_; }
    QAbstractButton* cancelButton() const { return cancel_; }
    bool matched() const { return matched_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void textChanged(const QString& text);

    AuthField* field_;
    QAbstractButton* confirm_;
    QAbstractButton* cancel_;
    bool matched_ = false;
    bool closed_ = false;
};
