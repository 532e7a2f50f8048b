#pragma once

#include "app/features/reader/ai/ai_answer_view.h"
#include "app/features/reader/ai/ai_sheet_frame.h"
#include "app/features/reader/reader_glyphs.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class HoverButton;

// An action under an answer: an icon and a label, in one colour.
struct AiCardAction {
    QString label;
    std::function<void(QPainter&, const QRectF&, const QColor&)> icon;
    QColor color;
    std::function<void()> run;
    bool enabled = true;
};

// The pieces both sheets are made of.
namespace AiSheetParts {

// A sparkle and the title; the settings button (objectName "aiSheetSettings", for the caller to
// show or hide) and the close button at the right.
QWidget* header(const AiSheetColors& colors, const QString& title, const QString& settingsTooltip,
                std::function<void()> openSettings, std::function<void()> close);
QWidget* divider(const AiSheetColors& colors);
// A card with a bar of `barColor` on its left holding `content`.
QWidget* barCard(const AiSheetColors& colors, const QColor& barColor, QWidget* content);
// The invitation to set up a key.
QWidget* configureCard(const AiSheetColors& colors, const QString& title, const QString& text,
                       std::function<void()> configure);
// An answer: Markdown, or "..." while it is blank; the actions in a row at its lower right.
QWidget* answerCard(const AiSheetColors& colors, const QString& content, const QList<AiCardAction>& actions,
                    AiAnswerView** view);
// A question: plain text at the right, at most 280 wide.
QWidget* userBubble(const AiSheetColors& colors, const QString& text, const QColor& tint);
QWidget* busyRow(const AiSheetColors& colors, const QString& text, const QString& stopLabel,
                 std::function<void()> stop);
QWidget* errorBox(const AiSheetColors& colors, const QString& text, std::function<void()> retry);
QWidget* suggestionChips(const AiSheetColors& colors, const QStringList& suggestions,
                         std::function<void(QString)> ask);

// The one-line question field and the round send button.
struct QuestionRow {
    QWidget* row = nullptr;
    QLineEdit* field = nullptr;
    HoverButton* send = nullptr;
};
QuestionRow questionRow(const AiSheetColors& colors, const QString& hint, const QColor& sendColor,
                        std::function<void()> ask);

// Icons of the cards.
void paintCopyIcon(QPainter& painter, const QRectF& box, const QColor& color);
void paintBookmarkIcon(QPainter& painter, const QRectF& box, const QColor& color);
void paintCheckIcon(QPainter& painter, const QRectF& box, const QColor& color);

} // namespace AiSheetParts
