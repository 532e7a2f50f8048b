#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/features/reader/ai_answer_view.h"
#include "app/features/reader/reader_glyphs.h"

#include <QColor>
#include <QElapsedTimer>
#include <QList>
#include <QPointer>
#include <QPropertyAnimation>
#include <QString>
#include <QStringList>
#include <QWidget>
#include <functional>

class QLineEdit;
class QScrollArea;
class QVBoxLayout;
class HoverButton;

// The colours of the assistant and outline sheets.
struct AiSheetColors {
    bool dark = false;
    QColor background;
    QColor card;
    QColor text;
    QColor secondary;
    // The reader's accent (saved state, configure button, the passage bar).
    QColor accent;
    // Lavender: what came from the assistant.
    QColor mark;

    static AiSheetColors of(bool dark);
};

// A sheet over the reader's area, standing on its bottom edge: it opens at `minRatio` of the
// area's height and its top edge can be dragged up to `maxRatio`, never below `minRatio`. The
// barrier behind it is transparent; a click on it, Escape or the close button close the sheet.
class AiSheetFrame : public VaskSheetHost {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 720;
    static constexpr qreal kRadius = 20;

    AiSheetFrame(QWidget* host, AiSheetColors colors, double minRatio, double maxRatio);

    const AiSheetColors& colors() const { return colors_; }
    double heightRatio() const { return ratio_; }
    // Clamped to the frame's range.
    void setHeightRatio(double ratio);
    QWidget* dragHandle() const { return handle_; }

protected:
    // Shows `body` under the drag handle and opens the frame.
    void showBody(QWidget* body);
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void placePanel();

    AiSheetColors colors_;
    double minRatio_;
    double maxRatio_;
    double ratio_;
    QWidget* handle_ = nullptr;
};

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

// The list of a sheet: scrolls its column, and animates to its end in 250 ms (ease-out) after the
// next frame when asked.
class AiSheetList final : public QWidget {
    Q_OBJECT
public:
    explicit AiSheetList(QWidget* parent = nullptr);

    QScrollArea* area() const { return area_; }
    // Replaces the items, keeping the scroll position.
    void setItems(const QList<QWidget*>& items);
    void scrollToEndSoon();

private:
    QScrollArea* area_;
    QWidget* column_;
    static constexpr int kFollowEndMs = 400;

    QVBoxLayout* layout_;
    bool scrollPending_ = false;
    QElapsedTimer followEnd_;
    QPointer<QPropertyAnimation> slide_;
};
