#pragma once

#include "app/features/library/highlight.h"
#include "app/features/reader/options/reader_options.h"

#include <QCoro/QCoroTask>
#include <QHash>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <functional>
#include <optional>

class AppToast;
class Clock;
class HighlightStyleStrip;
class NoteCard;
class NoteToolAction;
class QScrollArea;
class QVariantAnimation;
class ThreadCard;

// What the note panel asks of the reader; every change of a highlight leaves through here.
struct ReaderNotePanelActions {
    std::function<void(const QString& highlightId)> writeNote;
    std::function<void(const QString& highlightId, const HighlightNote& note)> editNote;
    std::function<void(const QString& highlightId, const HighlightNote& note)> deleteNote;
    std::function<void(const QString& highlightId, HighlightType type, HighlightColor color)> updateStyle;
    std::function<void()> copy;
    std::function<void()> share;
    std::function<QCoro::Task<>(QString highlightId)> deleteHighlight;
    std::function<void()> continueAi;
    std::function<QCoro::Task<>(QString highlightId, AiThread thread)> deleteAiThread;
    std::function<void()> close;
};

// The place where the user works on one highlight: a dim layer over the reader and a sheet of
// 88 % of its height sliding up in 260 ms, with the passage, the toolbar "写想法 / AI解读 / 复制 /
// 样式 / 分享 / 删除", the style strip when asked for, the AI threads ("释义") and the thoughts.
// It keeps no data: the reader hands it the highlight again after every change. It remembers only
// what it shows: the style being picked, what is unfolded and how many thoughts it showed last.
class ReaderNotePanel final : public QWidget {
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kSlideDuration{260};
    static constexpr double kSheetHeightShare = 0.88;
    static constexpr int kMaxContentWidth = 640;
    // A drag on the handle that ends faster than this downwards closes the panel.
    static constexpr double kFlingSpeed = 180; // logical pixels per second

    ReaderNotePanel(ReaderNotePanelActions actions, AppToast& toast, Clock& clock, QWidget* parent);
    ~ReaderNotePanel() override;

    // The reader builds the panel again: the highlight as it is now, the effective options, and
    // whether the reader has started closing it.
    void setState(const Highlight& highlight, const ReaderOptions& options, bool closing);

    const Highlight& highlight() const { return highlight_; }
    // 0 closed .. 1 open.
    double slideValue() const { return slide_; }
    QWidget* sheet() const { return sheet_; }
    QWidget* dragHandle() const { return handle_; }
    QScrollArea* list() const { return list_; }
    NoteToolAction* toolAction(const QString& label) const;
    // Null while hidden.
    HighlightStyleStrip* styleStrip() const;
    QWidget* passageArrow() const { return passageArrow_; }
    bool passageExpanded() const { return passageExpanded_; }
    QList<ThreadCard*> threadCards() const;
    QList<NoteCard*> noteCards() const;
    // The texts of the section headers, e.g. "想法 2 · 思维轨迹", "释义 1 · AI 伴读留存".
    QString notesHeaderText() const;
    QString threadsHeaderText() const;
    // "暂无想法，…" when shown.
    QString emptyHintText() const;
    HighlightType selectedType() const { return selectedType_; }
    HighlightColor selectedColor() const { return selectedColor_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void rebuildContent();
    QWidget* buildPassage(QWidget* parent);
    QWidget* buildToolbar(QWidget* parent);
    QWidget* buildThreads(QWidget* parent);
    QWidget* buildNotes(QWidget* parent);
    void placeSheet();
    void toggleStyleStrip();
    void pickType(HighlightType type);
    void pickColor(HighlightColor color);
    void copyThread(const AiThread& thread);
    void copyNote(const HighlightNote& note);
    void scrollToEnd();
    QCoro::Task<> confirmDeleteHighlight();
    QCoro::Task<> confirmDeleteThread(AiThread thread);
    void startDragOnHandle(QPointF at, quint64 timestamp);
    void endDragOnHandle(QPointF at, quint64 timestamp);

    ReaderNotePanelActions actions_;
    AppToast& toast_;
    Clock& clock_;
    Highlight highlight_;
    ReaderOptions options_;
    bool built_ = false;
    // What was shown last; the same again builds nothing.
    QString shownSignature_;
    bool closing_ = false;
    double slide_ = 0;
    QVariantAnimation* slideAnimation_;
    HighlightType selectedType_ = HighlightType::Straight;
    HighlightColor selectedColor_ = HighlightColor::Red;
    bool styleStripShown_ = false;
    bool passageExpanded_ = false;
    int notesShown_ = 0;
    QHash<QString, bool> threadExpanded_;

    QWidget* sheet_;
    QWidget* handle_;
    QScrollArea* list_;
    QPointer<QWidget> content_;
    QWidget* passageArrow_ = nullptr;
    QPointF dragStart_;
    std::optional<quint64> dragStartTime_;
};
