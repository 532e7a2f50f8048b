#pragma once

#include <QString>

// The system prompts of the two requests the reader makes of a chat model.
struct AiPrompts {
    // Explains a selected passage (or answers a follow-up) and may end with a suggestions block.
    static QString buildExplainSystemPrompt(const QString& articleTitle);
    // Outlines a whole article.
    static QString buildOutlineSystemPrompt(const QString& articleTitle);
};
