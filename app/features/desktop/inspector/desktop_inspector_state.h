#pragma once

#include "app/features/library/article.h"
#include "app/features/library/article_note.h"
#include "app/features/library/highlight.h"
#include "app/features/library/library_change_subscription.h"

#include <QCoro/QCoroTask>
#include <QList>
#include <QObject>
#include <QString>
#include <functional>
#include <memory>
#include <optional>

struct AnnotationEdit;
class AnnotationEditor;
class AiChatStream;
class AiService;
class AnnotationStore;
class ArticleRepository;
class SettingsController;

// The inspector's tabs, in the order the header shows them.
enum class InspectorTab { Annotations, AiThreads, Outline };

// What the inspector reaches outside itself. Everything outlives it.
struct DesktopInspectorLinks {
    ArticleRepository* repository = nullptr;
    AnnotationStore* annotationStore = nullptr;
    // The annotation writes, over the same store.
    AnnotationEditor* annotations = nullptr;
    SettingsController* settings = nullptr;
    const AiService* ai = nullptr;
    // Scrolls the reader to a fraction 0..1.
    std::function<void(double fraction)> jumpToPercent;
    // The inspector added or removed an annotation: the reader redraws its marks.
    std::function<void()> annotationsChanged;
    // One short message for the user.
    std::function<void(const QString& text)> toast;
    // Opens the AI settings sheet.
    std::function<void()> openAiSettings;
};

// What the inspector shows for one article and every change it makes: the highlights (by position)
// and article notes (newest first), note writes and deletes, and the outline streamed from the
// user's AI service. It follows the repository's changes and the settings. A load for an article
// no longer shown, or overtaken by a newer load, is dropped; at most one outline streams, and
// another request, another article or the end of the state stops it. A failed write the user
// started is logged and told with one toast.
class DesktopInspectorState final : public QObject {
    Q_OBJECT
public:
    static inline const QString kWriteFailedText = QStringLiteral("操作失败，请重试");
    static inline const QString kNoBodyText = QStringLiteral("当前文章暂无本地正文，无法生成导读");
    static inline const QString kBodyUnreadableText = QStringLiteral("读取本地正文失败，请重试");
    static inline const QString kOutlineNoteHeading = QStringLiteral("【AI 全文导读】");
    static inline const QString kOutlineSavedText = QStringLiteral("导读已存入本篇读后记");

    // Subscribes to the repository's changes and loads.
    DesktopInspectorState(Article article, DesktopInspectorLinks links, QObject* parent = nullptr);
    ~DesktopInspectorState() override;

    const Article& article() const { return article_; }
    const QList<Highlight>& highlights() const { return highlights_; }
    const QList<ArticleNote>& notes() const { return notes_; }
    // The highlights that carry an AI thread, in position order.
    QList<Highlight> explainedHighlights() const;
    bool loading() const { return loading_; }
    bool saving() const { return saving_; }

    // The stored AI key, trimmed, is not empty.
    bool hasAiKey() const;
    const QString& outline() const { return outline_; }
    bool generating() const { return generating_; }
    const std::optional<QString>& outlineError() const { return outlineError_; }

    // Stops the outline, empties it and loads for `article`.
    void setArticle(Article article);
    // Reads the article's annotations again; the last one started wins.
    [[nodiscard]] QCoro::Task<> load();

    // A trimmed, non-empty note while none is being saved; true once stored.
    [[nodiscard]] QCoro::Task<bool> addNote(QString text);
    [[nodiscard]] QCoro::Task<bool> removeHighlight(QString highlightId);
    [[nodiscard]] QCoro::Task<bool> deleteNote(QString noteId);
    void jumpTo(const Highlight& highlight) const;

    // Without a key opens the AI settings; otherwise reads the body and streams a new outline.
    [[nodiscard]] QCoro::Task<> generateOutline();
    // Keeps the outline as an article note; true once stored.
    [[nodiscard]] QCoro::Task<bool> saveOutlineAsNote();

Q_SIGNALS:
    // The lists, the loading or the saving flag changed.
    void annotationsUpdated();
    // The outline, its error, the generating flag or the AI key changed.
    void outlineUpdated();

private:
    void startLoad();
    // A write of the inspector: a failure is logged and told with kWriteFailedText.
    AnnotationEdit annotationEdit(const QString& operation);
    // Awaits a started write; once stored, loads again and tells the reader. True when stored.
    QCoro::Task<bool> runWrite(QCoro::Task<bool> writing);
    void dropStream();
    void showOutlineError(const QString& text);

    Article article_;
    DesktopInspectorLinks links_;
    std::optional<LibraryChangeSubscription> changes_;
    QList<Highlight> highlights_;
    QList<ArticleNote> notes_;
    bool loading_ = true;
    bool saving_ = false;
    quint64 loadsStarted_ = 0;

    QString outline_;
    bool generating_ = false;
    std::optional<QString> outlineError_;
    std::unique_ptr<AiChatStream> stream_;
    // Each outline request and each article change counts up, so an older request stops.
    quint64 outlineRequests_ = 0;
};
