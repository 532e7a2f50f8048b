#pragma once

#include "account/src/ui/vask_sheet_host.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QString>
#include <optional>

class QPlainTextEdit;
class QPushButton;
class VaskText;

// What one note input sheet shows. The reader passes its accent and its skin's background and
// text colour; the library's thoughts screen passes its paper theme's.
struct NoteInputRequest {
    // The passage the thought is about, "《title》" for a note on the whole article, or blank for
    // none (then no quote strip is shown).
    QString quote;
    QColor accent;
    QColor background;
    QColor ink;
    QString initialText = {};
    QString confirmLabel = QStringLiteral("发布");
};

// The one sheet in which a thought or an article note is typed: the quote strip (2 lines, with an
// arrow that unfolds a longer quote), a field of 2 to 4 lines, the count of UTF-16 units and the
// confirm button, enabled only while the text is not blank. It writes nothing: the opener gets the
// text exactly as typed, or nothing when the sheet was closed another way.
class NoteInputSheet final : public VaskSheetHost {
    Q_OBJECT
public:
    static constexpr qreal kRadius = 24;
    static constexpr int kMaxWidth = 640;
    static inline const QString kHint = QStringLiteral("这一刻的想法...");

    NoteInputSheet(QWidget* context, NoteInputRequest request);

    QPlainTextEdit* field() const { return field_; }
    QPushButton* confirmButton() const { return confirm_; }
    // "N 字".
    QString countText() const;
    // Null without a quote.
    QWidget* quoteStrip() const { return strip_; }
    // The quote does not fit in 2 lines, so the strip folds it.
    bool quoteFolds() const;
    bool quoteExpanded() const { return expanded_; }
    // The lines of the quote as drawn now.
    QStringList quoteLines() const;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBody();
    QWidget* buildQuoteStrip(QWidget* parent);
    void textChanged();
    void toggleQuote();
    void placeArrow();

    NoteInputRequest request_;
    QPlainTextEdit* field_ = nullptr;
    QPushButton* confirm_ = nullptr;
    VaskText* count_ = nullptr;
    QWidget* strip_ = nullptr;
    VaskText* foldedQuote_ = nullptr;
    VaskText* wholeQuote_ = nullptr;
    QWidget* arrow_ = nullptr;
    bool expanded_ = false;
};

// Opens the sheet over the window area of `context` and completes with the typed text (untrimmed:
// trimming and ignoring blank text is the caller's), or nothing when it was dismissed.
[[nodiscard]] QCoro::Task<std::optional<QString>> showNoteInputSheet(QWidget* context,
                                                                     NoteInputRequest request);

// The typed text trimmed; none when dismissed or blank.
std::optional<QString> trimmedNoteText(const std::optional<QString>& typed);
