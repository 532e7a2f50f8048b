#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/services/feedback_item.h"
#include "account/src/utils/user_facing_error.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

class HttpClient;
class SessionStorage;

// The one failure of the feedback service: a Chinese text shown as it stands (possibly empty
// when the server said nothing).
class FeedbackException : public UserFacingError {
public:
    explicit FeedbackException(const QString& msg);

    const QString& msg() const { return message(); }
    // "FeedbackException: " and the message; also what().
    QString toString() const { return QString::fromStdString(what()); }
};

// One feedback as the feedback screen sends it. `kind` is 0 for a problem report and 1 for a
// suggestion; `logs` is the log excerpt or "".
struct FeedbackSubmission {
    QString title = {};
    QString content = {};
    QString contact = {};
    int kind = 0;
    QString logs = {};
};

// Sends the user's feedback to the account server and lists what the server keeps for this
// installation's device id. Every failure is a FeedbackException.
class FeedbackService {
public:
    static constexpr qsizetype kMaxTitle = 30;
    static constexpr qsizetype kMaxContent = 500;
    static constexpr qsizetype kMaxContact = 50;

    // `storage` gives the device id and the stored session's token; `client` is the account client.
    FeedbackService(TovaniAccountConfig config, SessionStorage& storage, HttpClient& client);

    // The new feedback's id ("" when the server gives none). Title, content and contact are
    // trimmed and checked before anything is sent.
    [[nodiscard]] QCoro::Task<QString> submit(FeedbackSubmission feedback);
    // In the server's order.
    [[nodiscard]] QCoro::Task<QList<FeedbackItem>> listMy();

private:
    QCoro::Task<QString> send(FeedbackSubmission feedback);
    QCoro::Task<QList<FeedbackItem>> fetchList();

    TovaniAccountConfig config_;
    SessionStorage& storage_;
    HttpClient& client_;
};
