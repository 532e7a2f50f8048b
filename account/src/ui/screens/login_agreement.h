#pragma once

#include "account/src/ui/hover_button.h"

#include <QCoro/QCoroTask>
#include <QWidget>

class QLabel;

// The agreement row's box: ticked or not, in the primary colour when ticked.
class AuthCheckBox : public HoverButton {
    Q_OBJECT

public:
    explicit AuthCheckBox(QWidget* parent = nullptr);

    QSize sizeHint() const override { return {24, 24}; }

protected:
    void paintEvent(QPaintEvent* event) override;
};

// "我已阅读并同意 用户协议 和 隐私政策" after a checkbox; the two links open their pages through
// TovaniBrowser (an empty address does nothing).
class LoginAgreementRow : public QWidget {
    Q_OBJECT

public:
    LoginAgreementRow(QString agreementUrl, QString privacyUrl, QWidget* parent = nullptr);

    AuthCheckBox* checkBox() const { return check_; }
    QLabel* links() const { return links_; }
    bool isAgreed() const;
    void setAgreed(bool agreed);
    // What a click on the link "agreement" or "privacy" does.
    void openLink(const QString& link);

protected:
    void changeEvent(QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void restyle();

    QString agreementUrl_;
    QString privacyUrl_;
    AuthCheckBox* check_;
    QLabel* links_;
};

// The consent sheet of the first submit: true only for "已阅读并同意"; false for "不同意", and
// also when it was closed by its close button or the back key (a click beside it does nothing).
[[nodiscard]] QCoro::Task<bool> askLoginConsent(QWidget* context, QString agreementUrl, QString privacyUrl);
