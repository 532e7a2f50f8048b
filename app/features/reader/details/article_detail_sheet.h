#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"
#include "app/features/library/widgets/article_delete_sheet.h"
#include "app/features/reader/details/article_detail_facts.h"
#include "app/features/reader/options/reader_options.h"

#include <QCoro/QCoroTask>
#include <QMap>
#include <QPointer>
#include <functional>
#include <optional>

class AppToast;
class ArticleRepository;
class AnnotationStore;
class CollectionStore;
class QAbstractButton;
class QLabel;

// What the detail sheet shows; none of it changes while it is open.
struct ArticleDetailInputs {
    Article article;
    // The reader's effective options: only the skin is read.
    ReaderOptions options = {};
    int highlightCount = 0;
    // Every thought on every highlight and every article note.
    int noteCount = 0;
    // The article's collections, most recently joined first.
    QList<Collection> collections = {};
};

// What the sheet hands to the reader. The optional ones decide whether their buttons exist.
struct ArticleDetailCallbacks {
    // The stored state after a star or status change.
    std::function<void(bool starred)> onStarChanged = {};
    std::function<void(ArticleStatus status)> onStatusChanged = {};
    // A confirmed delete (recycle or purge), after the sheet has closed.
    std::function<void(ArticleDeleteDecision decision)> onDelete = {};
    // "阅读原文"; empty without a URL.
    std::function<void()> onOpenOriginal = {};
    std::function<void()> onEditContent = {};
    std::function<void()> onFindInText = {};
    // "分享"; empty hides the button.
    std::function<void()> onShare = {};
};

struct ArticleDetailServices {
    ArticleRepository* repository = nullptr;
    CollectionStore* collections = nullptr;
    // What a purge would lose, counted on the delete sheet.
    AnnotationStore* annotationStore = nullptr;
    AppToast* toast = nullptr;
};

// The reader's "文章详情与更多": everything the library knows about the open article (meta line,
// length and reading time counted off the UI thread, progress, annotations, disk use, source URL
// and the article's own link) and the article-level actions. Star, status and collections are
// stored here; the other actions go to the reader, most of them after the sheet has closed.
class ArticleDetailSheet final : public VaskSheetHost {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 640;
    static inline const QString kLogTag = QStringLiteral("ArticleDetailSheet");
    static inline const QString kHelpTitle = QStringLiteral("什么是Lumora链接？");

    ArticleDetailSheet(QWidget& context, ArticleDetailInputs inputs, ArticleDetailCallbacks callbacks,
                       ArticleDetailServices services);

    bool starred() const { return starred_; }
    ArticleStatus status() const { return status_; }
    bool statisticsLoading() const { return loading_; }
    const QList<Collection>& collections() const { return collections_; }
    // A statistic card's value and note by its label ("文章字数", "阅读进度", …).
    QString cardValue(const QString& label) const;
    QString cardNote(const QString& label) const;
    QString metaLine() const;

    [[nodiscard]] QCoro::Task<> toggleStar();
    [[nodiscard]] QCoro::Task<> toggleReadStatus();
    [[nodiscard]] QCoro::Task<> confirmDelete();
    [[nodiscard]] QCoro::Task<> openCollectionSheet();
    [[nodiscard]] QCoro::Task<> showSchemeLinkHelp();
    void copyUrl();
    void copySchemeLink();
    void copySchemeBareLink();
    // Closes the sheet, then runs `then` (find, edit, share).
    void closeThen(const std::function<void()>& then);

private:
    QWidget* buildBody();
    QWidget* buildHeader(QWidget* parent);
    QWidget* buildRow(const QString& objectName, const QString& text, bool monospace, QWidget* parent);
    QWidget* buildStatistics(QWidget* parent);
    QWidget* buildActionRow(QWidget* parent);
    void refresh();
    [[nodiscard]] QCoro::Task<> calcMetadata();
    [[nodiscard]] QCoro::Task<> loadCollections();
    void copyWithToast(const QString& text, const QString& toast);
    QColor ink() const;
    QColor accent() const;

    ArticleDetailInputs inputs_;
    ArticleDetailCallbacks callbacks_;
    ArticleDetailServices services_;
    bool starred_;
    ArticleStatus status_;
    std::optional<ArticleDetailStats> stats_;
    bool loading_ = true;
    QList<Collection> collections_;

    QMap<QString, QPointer<QLabel>> cardValues_;
    QMap<QString, QPointer<QLabel>> cardNotes_;
    QPointer<QLabel> meta_;
    QPointer<QAbstractButton> collectionButton_;
    QPointer<QAbstractButton> starButton_;
    QPointer<QAbstractButton> statusButton_;
};

// Opens the sheet over `context` and completes when it closes.
[[nodiscard]] QCoro::Task<> showArticleDetailSheet(QWidget& context, ArticleDetailInputs inputs,
                                                   ArticleDetailCallbacks callbacks,
                                                   ArticleDetailServices services);
