#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"
#include "app/features/reader/options/reader_options.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QWidget>
#include <chrono>
#include <optional>

struct AnnotationEdit;
class AnnotationEditor;
class AppToast;
class AnnotationStore;
class Clock;
class ReaderCardButton;
class QScrollArea;
class QVBoxLayout;
class ReaderSnackBar;

// What the notes screen is opened with: the article, the reader's effective options (only the
// skin is read) and the reader's highlights as they are at that moment.
struct ArticleNotesInputs {
    Article article;
    ReaderOptions options = {};
    QList<Highlight> highlights = {};
};

// What it writes through; everything outlives it.
struct ArticleNotesServices {
    AnnotationStore* annotationStore = nullptr;
    AnnotationEditor* annotations = nullptr;
    AppToast* toast = nullptr;
    Clock* clock = nullptr;
};

// "笔记与批注": everything written on one article on one page over the reader, in its skin: the
// notes on the whole article ("我的想法") and every highlight in reading order with its thoughts
// ("划线"). Both kinds are written, edited, copied and deleted here; "复制全部笔记" copies them as
// one Markdown text. It closes with the position of a tapped highlight, or with nothing.
// A write that fails says "保存失败，请重试", shows what is stored and offers the typed text again.
class ArticleNotesScreen final : public QWidget {
    Q_OBJECT
public:
    // The highlight cards built at once; the rest follow a batch per event-loop turn, each batch
    // as many cards as fit in its time (a card with a long thought costs many short ones), so
    // scrolling and clicks between batches keep answering.
    static constexpr int kFirstCards = 12;
    static constexpr std::chrono::milliseconds kCardBatchTime{8};
    static constexpr std::chrono::milliseconds kDeletedNoteSnack{1000};

    ArticleNotesScreen(ArticleNotesInputs inputs, ArticleNotesServices services, QWidget* parent = nullptr);
    ~ArticleNotesScreen() override;

    const QList<Highlight>& highlights() const { return highlights_; }
    const QList<ArticleNote>& articleNotes() const { return notes_; }
    bool loading() const { return loading_; }
    bool closed() const { return closed_; }
    // Every highlight card exists (the later ones are built after the first screen).
    bool allCardsBuilt() const;
    ReaderCardButton* copyAllButton() const { return copyAll_; }
    ReaderSnackBar* snackBar() const { return snackBar_; }
    // The texts shown, top to bottom, for tests and screenshots.
    QStringList shownTexts() const;

    [[nodiscard]] QCoro::Task<> createArticleNote();
    [[nodiscard]] QCoro::Task<> editArticleNote(ArticleNote note);
    [[nodiscard]] QCoro::Task<> deleteArticleNote(ArticleNote note);
    [[nodiscard]] QCoro::Task<> createHighlightNote(QString highlightId);
    [[nodiscard]] QCoro::Task<> editHighlightNote(QString highlightId, HighlightNote note);
    [[nodiscard]] QCoro::Task<> deleteHighlightNote(QString highlightId, HighlightNote note);
    void copyText(const QString& text, const QString& toast);
    void copyAllNotesMarkdown();
    // The highlights and then the article notes read again (the refresh button).
    [[nodiscard]] QCoro::Task<> reloadAll();
    [[nodiscard]] QCoro::Task<> reloadArticleNotes();
    // Leaves with the position to jump to, or with nothing.
    void leave(std::optional<double> percentage);

Q_SIGNALS:
    void closeRequested(std::optional<double> percentage);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QWidget* buildTitleBar();
    void rebuildList();
    void buildArticleNotesSection(QVBoxLayout* column, QWidget* parent);
    void buildHighlightsHeader(QVBoxLayout* column, QWidget* parent);
    QWidget* makeArticleNoteCard(const ArticleNote& note, QWidget* parent);
    QWidget* makeHighlightCard(const Highlight& highlight, QWidget* parent);
    QWidget* makeThoughtBubble(const Highlight& highlight, const HighlightNote& note, QWidget* parent);
    QWidget* makeEmptyBox(const QString& text, bool withEditIcon, std::function<void()> onTap,
                          QWidget* parent);
    void buildMoreCards(quint64 generation);
    void refreshCopyAll();
    QColor ink() const;
    QColor accent() const;
    // The note input sheet in the screen's colours; the text as typed, or none.
    QCoro::Task<std::optional<QString>> askForNote(QString quote, QString initialText, QString confirmLabel);
    QCoro::Task<bool> confirmDelete(QString message);
    // Stores the highlight with `change` applied to a copy of its notes; false when not stored.
    QCoro::Task<bool> storeHighlightNotes(QString highlightId,
                                          std::function<bool(QList<HighlightNote>&)> change);
    // A write of the screen: a failure says "保存失败，请重试" while the screen shows.
    AnnotationEdit annotationEdit(const QString& operation);
    QString titleQuote() const;

    ArticleNotesInputs inputs_;
    ArticleNotesServices services_;
    QList<Highlight> highlights_;
    QList<ArticleNote> notes_;
    bool loading_ = true;
    bool closed_ = false;

    ReaderCardButton* copyAll_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QPointer<QWidget> list_;
    QVBoxLayout* cardsColumn_ = nullptr;
    QWidget* cardsParent_ = nullptr;
    int cardsBuilt_ = 0;
    // Each list build has its own number; later batches of an older one are dropped.
    quint64 listGeneration_ = 0;
    ReaderSnackBar* snackBar_ = nullptr;
};

// Pushes the screen as a page over the window of `context` and completes once it closed, with the
// position of the tapped highlight or nothing.
[[nodiscard]] QCoro::Task<std::optional<double>>
openArticleNotesScreen(QWidget* context, ArticleNotesInputs inputs, ArticleNotesServices services);
