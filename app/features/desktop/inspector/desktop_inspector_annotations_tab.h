#pragma once

#include "app/features/desktop/inspector/desktop_inspector_parts.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QList>
#include <QPointer>
#include <QWidget>

class DesktopInspectorState;
class ProgressSpinner;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QStackedLayout;
class QVBoxLayout;

// The inspector's first tab: the note composer, then the article notes and the highlights (each
// with its thoughts) in position order; a highlight scrolls the reader there. It only shows and
// asks: the pane confirms and writes.
class InspectorAnnotationsTab final : public QWidget {
    Q_OBJECT
public:
    static inline const QString kEmptyFirstLine = QStringLiteral("在左侧正文鼠标拖选句子即可划线或写想法");
    static inline const QString kEmptySecondLine = QStringLiteral("所有批注都会自动多端云同步");

    InspectorAnnotationsTab(DesktopInspectorState& state, QWidget* parent = nullptr);

    void setLook(const InspectorLook& look);
    // Shows the state's lists and flags again.
    void refresh();

    QPlainTextEdit* composer() const { return composer_; }
    QPushButton* recordButton() const { return record_; }
    // The text of each card as listed: the group titles, then note contents and quotes.
    QStringList shownTexts() const;
    bool showsSpinner() const;
    bool showsEmptyHint() const;

Q_SIGNALS:
    void submitRequested();
    void deleteNoteRequested(const ArticleNote& note);
    void deleteHighlightRequested(const Highlight& highlight);

private:
    QWidget* buildComposer();
    void fitComposer();
    QWidget* noteCard(const ArticleNote& note);
    QWidget* highlightCard(const Highlight& highlight);
    void addGroupTitle(const QString& text);

    DesktopInspectorState& state_;
    InspectorLook look_;
    QStackedLayout* pages_;
    ProgressSpinner* spinner_;
    QWidget* spinnerPage_;
    QWidget* mainPage_;
    QFrame* composerBox_ = nullptr;
    QPlainTextEdit* composer_ = nullptr;
    QPushButton* record_ = nullptr;
    QWidget* emptyHint_;
    QScrollArea* scroll_;
    QVBoxLayout* list_ = nullptr;
    QStringList shown_;
};
