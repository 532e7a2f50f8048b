#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "app/features/reader/share/article_share_card.h"
#include "app/features/reader/share/share_format.h"

#include <QCoro/QCoroTask>
#include <QPointer>

class AppToast;
class ArticleShareCardView;
class QAbstractButton;
class QScrollArea;
class ReaderSkin;
class ShareService;
class ToggleSwitch;

// What the share sheet shows: the open article, its body, its highlights and notes as the reader
// holds them, and the reader's skin as drawn (which picks the sheet's brightness and first theme).
struct ArticleShareInputs {
    Article article;
    QString markdown;
    QList<Highlight> highlights;
    QList<ArticleNote> articleNotes;
    const ReaderSkin* skin = nullptr;
};

// What the sheet works with; everything outlives it.
struct ArticleShareServices {
    ShareService* share = nullptr;
    AppToast* toast = nullptr;
    // Where card images are written; empty: the app's private temporary folder.
    QString tempDir;
};

// The card preview: the whole card at its own width, painted from one layout made per change.
class ArticleShareCardView final : public QWidget {
    Q_OBJECT
public:
    explicit ArticleShareCardView(QWidget* parent = nullptr);

    void setCard(ArticleShareCard card);
    const ArticleShareCard& card() const { return card_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    ArticleShareCard card_;
    std::unique_ptr<ShareCardLayout> layout_;
};

// "分享整篇内容": the article as a long image card of its highlights or its whole text, in one of
// four themes with or without the user's thoughts, or as its title and link. A card is painted
// off the UI thread into a PNG in the temporary folder and handed to the share service.
class ArticleShareSheet final : public VaskSheetHost {
    Q_OBJECT
public:
    static constexpr int kMaxWidth = 600;
    static constexpr int kPreviewHeight = 290;
    static inline const QString kFailedToast = QStringLiteral("导出失败，请重试");
    static inline const QString kUrlCopiedToast = QStringLiteral("已复制原文链接");
    static inline const QString kBusyLabel = QStringLiteral("生成长图中...");

    ArticleShareSheet(QWidget& context, ArticleShareInputs inputs, ArticleShareServices services);

    ShareFormat format() const { return format_; }
    ShareCardTheme theme() const { return theme_; }
    bool includeNotes() const { return includeNotes_; }
    bool busy() const { return busy_; }
    // The card as the preview shows it now.
    ArticleShareCard currentCard() const;

    void setFormat(ShareFormat format);
    void setTheme(ShareCardTheme theme);
    void setIncludeNotes(bool include);
    // The main button: shares the card or the link; nothing while a share runs.
    [[nodiscard]] QCoro::Task<> shareCurrent();
    // "复制链接": the URL to the clipboard; nothing without one.
    void copyUrl();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    QWidget* buildBody();
    void refresh();
    [[nodiscard]] QCoro::Task<> shareCard(ArticleShareCard card, QString fileName);

    ArticleShareInputs inputs_;
    ArticleShareServices services_;
    bool dark_ = false;
    ShareFormat format_ = ShareFormat::digest;
    ShareCardTheme theme_ = ShareCardTheme::paperWhite;
    bool includeNotes_ = true;
    bool busy_ = false;

    QPointer<QWidget> formatTabs_;
    QPointer<QWidget> linkPreview_;
    QPointer<QScrollArea> cardPreview_;
    QPointer<ArticleShareCardView> cardView_;
    QPointer<QWidget> controlsRow_;
    QList<QPointer<QAbstractButton>> swatches_;
    QPointer<ToggleSwitch> notesSwitch_;
    QPointer<QAbstractButton> copyButton_;
    QPointer<QAbstractButton> mainButton_;
};

// Opens the sheet over `context` and completes when it closes.
[[nodiscard]] QCoro::Task<> showArticleShareSheet(QWidget& context, ArticleShareInputs inputs,
                                                  ArticleShareServices services);
