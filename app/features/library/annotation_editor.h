#pragma once

#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>

class AnnotationStore;

// The screen an annotation edit is made on and how it tells the user. Nothing of it is called once
// `owner` is gone, nor while `showing` says the screen is leaving.
struct AnnotationEditSite {
    // The screen (or its state) the functions below belong to.
    QPointer<QObject> owner;
    // The log's tag of the screen.
    QString logTag;
    // One short message over the screen.
    std::function<void(const QString& text)> toast;
    // Empty: the screen shows while `owner` lives.
    std::function<bool()> showing = {};
    // Shows `text` with "撤销", which runs `undo`. Empty: the screen offers no undo.
    std::function<void(const QString& text, std::function<void()> undo)> offerUndo = {};
    // Runs after a failure was told, e.g. to show again what is stored.
    std::function<void()> afterFailure = {};
};

// A stored edit's way back, offered on the site: the text shown with "撤销", and what its tap runs.
struct AnnotationUndo {
    QString text;
    std::function<void()> restore;
};

// One edit: where it is made, its name in the log, and what it says.
struct AnnotationEdit {
    static inline const QString kSaveFailedText = QStringLiteral("保存失败，请重试");

    AnnotationEditSite site;
    // Logged on failure as "<operation> failed (<subject>)".
    QString operation;
    QString subject;
    // Told when the write fails.
    QString failureText = kSaveFailedText;
    // Set: a failure meant for the user is told as this text followed by its message.
    std::optional<QString> userFacingPrefix = std::nullopt;
    // Told once stored; empty: nothing.
    QString doneText = {};
    // Offered once stored.
    std::optional<AnnotationUndo> undo = std::nullopt;
    // A highlight update that finds no live highlight fails (the screen showed one); otherwise
    // updateHighlight counts it as done and changeHighlight as no edit.
    bool goneIsFailure = false;
};

// Every screen's annotation writes: the AnnotationStore's write, then a failure logged and told (the
// store stays as it was), or the success told and its undo offered. The store announces each stored
// write to the library's change listeners; the screen reloads what it shows itself.
class AnnotationEditor {
public:
    explicit AnnotationEditor(AnnotationStore& store);
    AnnotationEditor(const AnnotationEditor&) = delete;
    AnnotationEditor& operator=(const AnnotationEditor&) = delete;

    // True once stored.
    [[nodiscard]] QCoro::Task<bool> addHighlight(QString articleId, Highlight highlight, AnnotationEdit edit);
    [[nodiscard]] QCoro::Task<bool> updateHighlight(Highlight highlight, AnnotationEdit edit);
    // Reads the article's highlight `highlightId` and stores what `change` makes of it. None when
    // the write failed, or when the highlight is gone or `change` gives none (nothing is told then).
    [[nodiscard]] QCoro::Task<std::optional<Highlight>>
    changeHighlight(QString articleId, QString highlightId,
                    std::function<std::optional<Highlight>(const Highlight&)> change, AnnotationEdit edit);
    [[nodiscard]] QCoro::Task<bool> removeHighlight(QString highlightId, AnnotationEdit edit);
    // The stored note, or none when the write failed.
    [[nodiscard]] QCoro::Task<std::optional<ArticleNote>> addArticleNote(QString articleId, QString content,
                                                                         AnnotationEdit edit);
    [[nodiscard]] QCoro::Task<bool> updateArticleNote(QString noteId, QString content, AnnotationEdit edit);
    [[nodiscard]] QCoro::Task<bool> deleteArticleNote(QString noteId, AnnotationEdit edit);

private:
    // Awaits `writing`; a failure is logged and told. True once stored.
    QCoro::Task<bool> attempt(QCoro::Task<> writing, const AnnotationEdit& edit);
    void tellStored(const AnnotationEdit& edit);
    // Both of the above.
    QCoro::Task<bool> run(QCoro::Task<> writing, AnnotationEdit edit);

    AnnotationStore& store_;
};
