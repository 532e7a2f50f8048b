#pragma once

#include "account/src/cloud/cloud_connection_test.h"
#include "account/src/services/cloud_credential.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <optional>

class AuthBackButton;
class AuthText;
class CloudActionButton;
class CloudConfiguredCard;
class CloudCredentialFormView;
class CloudTestResultRow;
class CloudTypeCard;
class QVBoxLayout;
class VaskProgressRing;

// "云盘配置": choosing the storage (WebDAV or S3), filling in its credential, testing the connection,
// saving it (which turns sync on at once), updating it and turning cloud sync off. It works through
// the account library's facade (TovaniAccount) and shows short outcomes in the message bar at the
// bottom. Nothing typed is logged; log lines carry the type only. A step that comes back from a
// wait after the screen was closed changes nothing on it (its log lines are still written).
class CloudSyncSettingsScreen : public QWidget {
    Q_OBJECT

public:
    // `test` is the connection test "测试连接" runs. Opening starts a reload.
    explicit CloudSyncSettingsScreen(CloudConnectionTester test, QWidget* parent = nullptr);

    bool isLoading() const { return loading_; }
    bool isUpdating() const { return updating_; }
    bool isTypeLocked() const { return typeLocked_; }
    const std::optional<CloudCredential>& credential() const { return credential_; }
    const std::optional<CloudTestResult>& testResult() const { return testResult_; }
    // The id of the type whose form is shown; "" when none.
    QString selectedType() const;

    const QList<CloudTypeCard*>& typeCards() const { return cards_; }
    // Null while no type is chosen.
    CloudCredentialFormView* form() const { return form_; }
    CloudConfiguredCard* configuredCard() const { return configured_; }
    CloudActionButton* testButton() const { return testButton_; }
    CloudActionButton* saveButton() const { return saveButton_; }
    CloudActionButton* cancelButton() const { return cancelButton_; }
    CloudActionButton* updateButton() const { return updateButton_; }
    CloudActionButton* turnOffButton() const { return turnOffButton_; }
    AuthBackButton* backButton() const { return back_; }
    // The action bar: the test result and the buttons; shown only while a form is.
    QWidget* actionBar() const { return actionBar_; }

    void selectType(const QString& typeId);
    [[nodiscard]] QCoro::Task<> reload();
    [[nodiscard]] QCoro::Task<> runConnectionTest();
    [[nodiscard]] QCoro::Task<> save();
    void startUpdate();
    void cancelUpdate();
    [[nodiscard]] QCoro::Task<> turnOff();

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::optional<CloudCredential> formCredential() const;
    void showForm(const std::optional<CloudCredential>& filledFrom);
    void dropForm();
    void render();
    void renderActions();
    void renderConfigured();
    void say(const QString& text);

    CloudConnectionTester test_;
    std::optional<CloudCredential> credential_;
    bool loading_ = true;
    bool typeLocked_ = false;
    bool updating_ = false;
    bool testing_ = false;
    bool saving_ = false;
    std::optional<CloudTestResult> testResult_;

    AuthBackButton* back_ = nullptr;
    VaskProgressRing* ring_ = nullptr;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyColumn_ = nullptr;
    AuthText* intro_ = nullptr;
    QWidget* cardRow_ = nullptr;
    QList<CloudTypeCard*> cards_;
    CloudCredentialFormView* form_ = nullptr;
    QWidget* configuredBlock_ = nullptr;
    CloudConfiguredCard* configured_ = nullptr;
    CloudActionButton* updateButton_ = nullptr;
    CloudActionButton* turnOffButton_ = nullptr;
    QWidget* actionBar_ = nullptr;
    QVBoxLayout* actionColumn_ = nullptr;
    QPointer<CloudTestResultRow> resultRow_;
    CloudActionButton* testButton_ = nullptr;
    CloudActionButton* saveButton_ = nullptr;
    CloudActionButton* cancelButton_ = nullptr;
};
