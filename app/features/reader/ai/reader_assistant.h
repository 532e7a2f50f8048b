#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/selection/reader_selection.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <optional>

class ReaderHost;

// The reader's side of the AI assistant and the outline: conversations stored on the passage's
// highlight (or on a query anchor made for it), the outline kept for the reader's life, and the
// body the outline reads.
class ReaderAssistant final : public QObject {
    Q_OBJECT
public:
    explicit ReaderAssistant(ReaderHost& host);

    // Stores the conversation on the passage's highlight in place of the one with its id: on
    // `highlightId`, else on the query anchor of `selection` (found or made). Throws
    // std::runtime_error when it was not stored (the reader has said so). The highlight's id.
    [[nodiscard]] QCoro::Task<QString> persistAiThread(std::optional<SelectionData> selection,
                                                       std::optional<QString> highlightId, AiThread thread);
    // The last outline the outline sheet finished in this reader; none at first.
    const std::optional<QString>& cachedOutline() const { return cachedOutline_; }
    void setCachedOutline(QString outline) { cachedOutline_ = std::move(outline); }
    // The article's Markdown body as stored; "" without one or when it cannot be read.
    [[nodiscard]] QCoro::Task<QString> outlineMarkdownBody();

private:
    ReaderHost& host_;
    std::optional<QString> cachedOutline_;
};
