#pragma once

#include <QCoro/QCoroTask>
#include <QWidget>

class AuthActionButton;
class FeedbackField;
class FeedbackKindCard;
class ProviderContainer;
class QAbstractButton;
class QCheckBox;

// Sends a problem report (kind 0, with a recent log excerpt while the box is ticked) or a
// suggestion (kind 1, never with logs) to the account server, and offers the questionnaire, a mail
// to the maker and the log file. The contact field starts with the stored session's e-mail when
// it is still empty. After every wait the screen checks it is still shown.
class FeedbackScreen : public QWidget {
    Q_OBJECT

public:
    // `account` is the launched library's container; it outlives the screen.
    explicit FeedbackScreen(ProviderContainer& account, QWidget* parent = nullptr);

    int kind() const { return kind_; }
    void setKind(int kind);
    bool attachLogs() const { return attachLogs_; }
    bool isSubmitting() const { return submitting_; }

    FeedbackField* titleField() const { return title_; }
    FeedbackField* contentField() const { return content_; }
    FeedbackField* contactField() const { return contact_; }
    FeedbackKindCard* kindCard(int kind) const;
    QCheckBox* attachLogsBox() const { return attachBox_; }
    QWidget* attachLogsRow() const { return attachRow_; }
    AuthActionButton* submitButton() const { return submit_; }
    // The text buttons under the form and the app bar's "我的反馈", by label.
    QAbstractButton* link(const QString& label) const;

    [[nodiscard]] QCoro::Task<> submit();
    [[nodiscard]] QCoro::Task<> exportLog();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QCoro::Task<> prefillContact();
    void openMail();
    void openHistory();
    void setSubmitting(bool submitting);

    ProviderContainer& account_;
    int kind_ = 0;
    bool attachLogs_ = true;
    bool submitting_ = false;
    FeedbackKindCard* problem_;
    FeedbackKindCard* suggestion_;
    FeedbackField* title_;
    FeedbackField* content_;
    FeedbackField* contact_;
    QWidget* attachRow_;
    QCheckBox* attachBox_;
    AuthActionButton* submit_;
    QList<QAbstractButton*> links_;
};
