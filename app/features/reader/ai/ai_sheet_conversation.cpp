/*
 * Holds what the conversations share: reading the settings, choosing the history for a request and
 * ending the running stream. Settings are read at each call, so a new key counts from the next
 * request.
 */
#include "app/features/reader/ai/ai_sheet_conversation.h"

#include "app/features/ai/ai_chat_stream.h"
#include "app/features/settings/settings_controller.h"

using namespace Qt::StringLiterals;

QString aiFailureText(QString message)
{
    const QString prefix = u"Exception: "_s;
    const qsizetype at = message.indexOf(prefix);
    if (at >= 0)
        message.remove(at, prefix.size());
    return message;
}

AiSheetConversation::AiSheetConversation(ReaderAiDeps deps, QObject* parent)
    : QObject(parent)
    , deps_(std::move(deps))
{}

bool AiSheetConversation::configured() const
{
    return !deps_.settings->state().aiApiKey.trimmed().isEmpty();
}

AiConfig AiSheetConversation::config() const
{
    AiConfig config = deps_.settings->state().aiConfig();
    config.apiKey = config.apiKey.trimmed();
    return config;
}

void AiSheetConversation::appendHistory(AiChatMessages& chat, qsizetype first) const
{
    const qsizetype end = messages_.size() - 1;
    // With 10 messages and first = 0, end is 9 and the loop takes 3 to 8. Blank ones are skipped
    // without reaching further back, so fewer than six may be added.
    for (qsizetype i = qMax<qsizetype>(first, end - kHistoryLimit); i < end; ++i) {
        const QString content = messages_[i].content.trimmed();
        if (!content.isEmpty())
            chat.append({aiRoleName(messages_[i].role), content});
    }
}

void AiSheetConversation::close()
{
    open_ = false;
    dropStream();
}

void AiSheetConversation::dropStream()
{
    if (!stream_)
        return;
    stream_->cancel();
    // It may be the stream whose signal is being handled.
    stream_.release()->deleteLater();
}
