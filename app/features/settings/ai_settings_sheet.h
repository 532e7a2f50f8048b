#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_style.h"
#include "app/features/ai/ai_config.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>
#include <optional>
#include <utility>

class AiService;
class QAbstractButton;
class QLabel;
class QLineEdit;
class QWidget;
class SettingsController;
class VaskButton;

// The bottom sheet "AI 辅助阅读配置": the user's key, a preset service or a custom address with its
// protocol and model, a connection test and saving through the settings controller (the key goes
// to the secure store only). Nothing is stored before "保存配置"; closing otherwise drops the edits.
class AiSettingsSheet : public VaskSheetHost {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 640;
    static constexpr qreal kCornerRadius = 24;

    // Opens the sheet over the window of `context` with the settings as they are now; completes
    // when it closes, saved or not (callers read the settings again).
    [[nodiscard]] static QCoro::Task<> show(QWidget* context, SettingsController& settings,
                                            const AiService& ai);

    AiSettingsSheet(QWidget* host, VaskStyle style, SettingsController& settings, const AiService& ai);

    QString selectedPresetId() const { return selectedPresetId_; }
    AiProtocol protocol() const { return protocol_; }
    bool keyHidden() const { return keyHidden_; }
    bool addressAreaOpen() const { return addressAreaOpen_; }
    bool testRunning() const { return testRunning_; }
    // The last test's or save's message, and whether it reports a success.
    std::optional<QString> resultMessage() const { return resultMessage_; }
    bool resultSuccess() const { return resultSuccess_; }

    QLineEdit* keyField() const { return keyField_; }
    QLineEdit* urlField() const { return urlField_; }
    QLineEdit* modelField() const { return modelField_; }

    void choosePreset(const QString& id);
    void chooseProtocol(AiProtocol protocol);
    void toggleAddressArea();
    void toggleKeyHidden();
    void pasteKey();
    void runConnectionTest();
    void save();

private:
    QWidget* buildBody();
    QWidget* buildNotice();
    QWidget* buildAddressArea();
    void refresh();
    void showResult(std::optional<QString> message, bool success);
    // The fields as the test and the save take them.
    AiConfig entered() const;
    QCoro::Task<> testConnection(AiConfig config);
    QCoro::Task<> store(AiConfig config, bool testPassed);

    SettingsController& settings_;
    const AiService& ai_;
    QString selectedPresetId_;
    AiProtocol protocol_ = AiProtocol::openaiCompatible;
    bool keyHidden_ = true;
    bool addressAreaOpen_ = false;
    bool testRunning_ = false;
    bool saving_ = false;
    // The entered values the last passing test used; a save of the same values counts as tested.
    std::optional<AiConfig> passed_;
    std::optional<QString> resultMessage_;
    bool resultSuccess_ = false;

    QList<std::pair<QString, QAbstractButton*>> presetCards_;
    QList<std::pair<AiProtocol, QAbstractButton*>> protocolCards_;
    QAbstractButton* disclosure_ = nullptr;
    QLineEdit* keyField_ = nullptr;
    QLineEdit* urlField_ = nullptr;
    QLineEdit* modelField_ = nullptr;
    QWidget* addressArea_ = nullptr;
    QWidget* resultBox_ = nullptr;
    QLabel* resultIcon_ = nullptr;
    QLabel* resultText_ = nullptr;
    VaskButton* testButton_ = nullptr;
    QWidget* testBusy_ = nullptr;
    QAction* eyeAction_ = nullptr;
};
