#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>

class CloudConfigSync;

// The outermost layer of the app's root. When a storage credential that the user's account carries
// from another app of the maker waits for the user's word (CloudConfigSync::pendingCredential), it
// asks "发现云盘配置" whether this app may use it: "使用" applies it, "暂不使用" declines it. One
// dialog at a time; a credential pending before the gate's first frame is offered right after it.
// Without a credential keeper (the account library never launched) it only shows its child.
class CloudCredentialConfirmGate : public QWidget {
    Q_OBJECT

public:
    // `sync` and `config` may be null; when given they outlive the gate. The gate owns `child`.
    CloudCredentialConfirmGate(CloudConfigSync* sync, const TovaniAccountConfig* config, QWidget* child,
                               QWidget* parent = nullptr);

    QWidget* child() const { return child_; }
    bool isDialogShowing() const { return dialogShowing_; }

    // The colour of the dialog's summary: the account theme's primary, or indigo without a config.
    QColor primaryColor() const;
    // "确认后，<app name> 的云同步将使用该云盘（上传/下载数据）。暂不开通，可稍后在设置中启用。"
    QString consequenceText() const;

protected:
    void showEvent(QShowEvent* event) override;

private:
    void check();
    QCoro::Task<> offer(CloudCredential credential);

    CloudConfigSync* sync_;
    const TovaniAccountConfig* config_;
    QPointer<QWidget> child_;
    bool dialogShowing_ = false;
    bool watchingFirstFrame_ = false;
};
