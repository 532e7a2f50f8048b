#pragma once

#include "app/features/library/article.h"

#include <QWidget>

class PaperThemeController;
class QAbstractButton;

// What the reader column shows while no article is selected: the product's mark, an invitation to
// save a link, and the workspace's keys.
class DesktopEmptyReader : public QWidget {
    Q_OBJECT
public:
    explicit DesktopEmptyReader(PaperThemeController& theme, QWidget* parent = nullptr);

    QAbstractButton* addButton() const { return addButton_; }
    QStringList shortcutHints() const;

Q_SIGNALS:
    void addArticleRequested();

private:
    void rebuild();

    PaperThemeController& theme_;
    QWidget* content_ = nullptr;
    QAbstractButton* addButton_ = nullptr;
};

// What the reader column shows for an article without a local body: why, and the three ways on.
class DesktopDegradedArticlePane : public QWidget {
    Q_OBJECT
public:
    DesktopDegradedArticlePane(Article article, PaperThemeController& theme, QWidget* parent = nullptr);

    const Article& article() const { return article_; }
    // Null when the article has no URL.
    QAbstractButton* refetchButton() const { return refetch_; }
    QAbstractButton* openOriginalButton() const { return openOriginal_; }
    QAbstractButton* completeButton() const { return complete_; }

Q_SIGNALS:
    void refetchRequested(const Article& article);
    void openOriginalRequested(const Article& article);
    void completeManuallyRequested(const Article& article);

private:
    void rebuild();

    Article article_;
    PaperThemeController& theme_;
    QWidget* content_ = nullptr;
    QAbstractButton* refetch_ = nullptr;
    QAbstractButton* openOriginal_ = nullptr;
    QAbstractButton* complete_ = nullptr;
};
