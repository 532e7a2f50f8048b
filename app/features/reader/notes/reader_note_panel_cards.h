#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/reader_glyphs.h"

#include <QColor>
#include <QDateTime>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QLabel;
class VaskText;

// The pieces of the note panel: its colours, the passage block, the two kinds of action, and the
// cards of AI threads and thoughts. Each card only shows and reports; the panel decides.

// The colour of everything that came from the AI assistant.
inline constexpr QRgb kReaderAiColor = 0xFFB388FF;
// An explanation longer than this (UTF-16 units) folds behind "展开".
inline constexpr int kThreadFoldLength = 72;

// The skin's ink at `alpha` (0..1).
QColor notePanelInk(QColor ink, double alpha);

// A thread folds behind "展开" when it has more than one message or a long explanation.
bool threadFolds(const AiThread& thread);
// The thread as copied: one piece per message, a user message after "【问】", joined by "\n";
// empty when that is blank.
QString threadCopyText(const AiThread& thread);
// "想法 N" and, from 2 thoughts, "· 思维轨迹" follows the pill.
bool notesShowTrail(int count);

// An icon over its label; a click runs the action (the toolbar).
class NoteToolAction final : public QWidget {
    Q_OBJECT
public:
    NoteToolAction(ReaderGlyph glyph, QString label, QColor color, std::function<void()> run,
                   QWidget* parent = nullptr);
    const QString& label() const { return label_; }
    QColor color() const { return color_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ReaderGlyph glyph_;
    QString label_;
    QColor color_;
    std::function<void()> run_;
};

// A small icon beside its label, or the icon alone with a tooltip; a click runs the action.
class NotePanelAction final : public QWidget {
    Q_OBJECT
public:
    NotePanelAction(std::optional<ReaderGlyph> glyph, QString label, QColor color, std::function<void()> run,
                    QWidget* parent = nullptr);
    // Draws a chevron (down, or up when `up`) in place of a glyph.
    void setChevron(bool up);
    const QString& label() const { return label_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<ReaderGlyph> glyph_;
    std::optional<bool> chevronUp_;
    QString label_;
    QColor color_;
    std::function<void()> run_;
};

// A thin upright bar in one colour (the passage's swatch, a thread's AI mark).
class NotePanelBar final : public QWidget {
public:
    NotePanelBar(QColor color, int width, QWidget* parent = nullptr);
    void setColor(QColor color);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QColor color_;
};

// A rounded pill with a number.
class NoteCountPill final : public QWidget {
public:
    NoteCountPill(int count, QColor text, QColor fill, QWidget* parent = nullptr);
    int count() const { return count_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    int count_;
    QColor text_;
    QColor fill_;
};

// What a card needs to draw itself.
struct NoteCardLook {
    QColor ink;
    QColor accent;
    QColor background;
    QDateTime now;
};

// What a thread card reports.
struct ThreadCardActions {
    std::function<void()> toggle;
    std::function<void()> continueAi;
    std::function<void()> copy;
    std::function<void()> remove;
};

// One AI thread: "伴读探讨", the follow-up count, the time, the explanation (or, expanded, every
// message) and the row "展开"/"收起", "继续追问", "复制", "删除".
class ThreadCard final : public QWidget {
    Q_OBJECT
public:
    ThreadCard(const AiThread& thread, bool expanded, const NoteCardLook& look, ThreadCardActions actions,
               QWidget* parent = nullptr);
    const QString& threadId() const { return threadId_; }
    // The texts the card shows, top to bottom, for tests and screenshots.
    QStringList shownTexts() const;
    // Null when the thread does not fold.
    NotePanelAction* foldAction() const { return fold_; }
    NotePanelAction* action(const QString& label) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString threadId_;
    QColor fill_;
    NotePanelAction* fold_ = nullptr;
};

// What a thought card reports.
struct NoteCardActions {
    std::function<void()> copy;
    std::function<void()> edit;
    std::function<void()> remove;
};

// One thought: its text, its time (" (已编辑)" once edited) and copy, edit and delete.
class NoteCard final : public QWidget {
    Q_OBJECT
public:
    NoteCard(const HighlightNote& note, const NoteCardLook& look, NoteCardActions actions,
             QWidget* parent = nullptr);
    const QString& noteId() const { return noteId_; }
    QString timeText() const;
    QString contentText() const;
    // By tooltip: "复制想法", "修改想法", "删除想法".
    NotePanelAction* button(const QString& tooltip) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString noteId_;
    QColor fill_;
    QLabel* content_;
    VaskText* time_;
};
