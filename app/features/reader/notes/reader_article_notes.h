#pragma once

#include "app/features/library/article_note.h"
#include "app/features/reader/reader_page_messages.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>

class ReaderHost;

// The reader's notes on the whole article (读后记): the list the page shows, and writing, editing
// and deleting them through the note input sheet. Every text typed goes through the sheet; blank
// text stores nothing. A store that fails says "保存失败，请重试", shows again what is stored and
// offers the typed text again.
class ReaderArticleNotes final : public QObject {
    Q_OBJECT
public:
    explicit ReaderArticleNotes(ReaderHost& host);

    const QList<ArticleNote>& notes() const { return notes_; }
    // The notes as read with the page's annotations.
    void setNotes(QList<ArticleNote> notes) { notes_ = std::move(notes); }

    // The capsule's "写想法" and the page's "add" card: a note on the whole article.
    [[nodiscard]] QCoro::Task<> writeArticleNote();
    [[nodiscard]] QCoro::Task<> editArticleNote(ArticleNote note);
    // Removes the note and offers "撤销" for 5 s, which writes it again.
    [[nodiscard]] QCoro::Task<> deleteArticleNoteWithUndo(ArticleNote note);
    // Stores `text`, a blank line and "#AI导读" as an article note, shows the notes again and says
    // "已将 AI 导读存入读后记". False when it was not stored ("保存失败，请重试" is shown).
    [[nodiscard]] QCoro::Task<bool> saveOutlineAsNote(QString text);
    // The notes to the page.
    void syncArticleNotesToWebView();
    // A tap on the page's article notes card: "add", "copy", "edit" and "delete" are handled here;
    // false for a tap on the card's body, which opens the notes screen.
    bool handleCardTap(const ReaderNoteCardTap& tap);

private:
    QString articleQuote() const;
    QCoro::Task<bool> storeArticleNote(QString text);
    QCoro::Task<bool> storeArticleNoteEdit(ArticleNote note, QString text);
    QCoro::Task<> undoArticleNoteDelete(ArticleNote note);
    // The article notes read again, or, when they cannot be, `made` in front of those shown.
    QCoro::Task<> showArticleNotesWith(ArticleNote made);

    ReaderHost& host_;
    QList<ArticleNote> notes_;
};
