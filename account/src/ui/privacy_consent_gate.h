#pragma once

#include "account/src/config/tovani_account_config.h"

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>

class ProviderContainer;
class QStackedLayout;

// The first-run consent step. Until the user has agreed to the current version of the user
// agreement and the privacy policy, it shows the consent page in place of its child, and the
// child is not even made: nothing behind the gate runs before consent. Declining ends the program.
class PrivacyConsentGate : public QWidget {
    Q_OBJECT

public:
    // Makes the child, once consent is known; the gate owns it.
    using ChildFactory = std::function<QWidget*(QWidget* parent)>;
    // Ends the program after a decline; by default the log is flushed and the application quits
    // with exit code 0.
    using Quit = std::function<void()>;

    enum class Showing { Reading, ConsentPage, Child };

    // Reads the consent flag at once; `account` (the account library's container) outlives the gate.
    PrivacyConsentGate(ProviderContainer& account, ChildFactory child, QWidget* parent = nullptr,
                       Quit quit = {});

    // "tovani_account_privacy_agreed_<app id>_v<privacy version>".
    static QString storageKey(const TovaniAccountConfig& config);

    Showing showing() const { return showing_; }
    // Null until consent.
    QWidget* child() const { return child_; }

protected:
    void changeEvent(QEvent* event) override;

private:
    QCoro::Task<> checkAgreed();
    QCoro::Task<> agree();
    QCoro::Task<> confirmDecline();
    void showConsentPage();
    void showChild();

    ProviderContainer& account_;
    ChildFactory makeChild_;
    Quit quit_;
    Showing showing_ = Showing::Reading;
    QStackedLayout* stack_ = nullptr;
    QPointer<QWidget> page_;
    QPointer<QWidget> child_;
};
