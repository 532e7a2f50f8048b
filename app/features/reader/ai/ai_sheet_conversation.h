#pragma once

#include "app/features/ai/ai_config.h"
#include "app/features/ai/ai_service.h"
#include "app/features/library/annotation_enums.h"

#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>

class AiChatStream;
class Clock;
class SettingsController;

// What a sheet's conversation works with; everything outlives it.
struct ReaderAiDeps {
    const AiService* ai = nullptr;
    SettingsController* settings = nullptr;
    Clock* clock = nullptr;
    // "ait-" and a unique millisecond.
    std::function<QString()> newThreadId;
};

// A failure's text as the sheets show it: without its first "Exception: ".
QString aiFailureText(QString message);

// One shown message of the conversation.
struct AiShownMessage {
    AiRole role = AiRole::Assistant;
    QString content;

    bool operator==(const AiShownMessage&) const = default;
};

// What the assistant's and the outline's conversations share, and what their sheets see of them:
// the shown messages, the settings read afresh for every request, the one stream that may run and
// closing. At most one answer streams at a time.
class AiSheetConversation : public QObject {
    Q_OBJECT
public:
    // How many earlier messages a follow-up question carries.
    static constexpr int kHistoryLimit = 6;

    explicit AiSheetConversation(ReaderAiDeps deps, QObject* parent = nullptr);

    // A key is set.
    bool configured() const;
    const QList<AiShownMessage>& messages() const { return messages_; }
    // An answer is streaming.
    virtual bool answering() const = 0;

    // After the sheet's first frame: the first answer, unless one is shown or no key is set.
    virtual void startIfNeeded() = 0;
    virtual void sendFollowUp(const QString& question) = 0;
    // The settings sheet opened from here has closed.
    virtual void settingsClosed() = 0;
    // The sheet closes: the running answer is cancelled; nothing more changes.
    void close();

Q_SIGNALS:
    // Messages, streaming, error or suggestions changed.
    void changed();
    // The last message's content grew.
    void answerGrew();
    void scrollToEnd();

protected:
    AiConfig config() const;
    // The non-blank shown messages from `first` on before the answer being asked for (the last
    // message), at most kHistoryLimit of them, appended to `chat`.
    void appendHistory(AiChatMessages& chat, qsizetype first) const;
    void dropStream();

    ReaderAiDeps deps_;
    bool open_ = true;
    QList<AiShownMessage> messages_;
    std::unique_ptr<AiChatStream> stream_;
};
