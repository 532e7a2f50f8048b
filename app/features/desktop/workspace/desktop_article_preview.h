#pragma once

#include "app/features/desktop/workspace/desktop_workspace_seams.h"

class PaperThemeController;
class QLabel;
class QScrollArea;

// The reader column's view of an article with a body until the embedded reader is plugged in:
// where it comes from, its title and its excerpt, set for calm reading.
class DesktopArticlePreview : public DesktopEmbeddedReader {
    Q_OBJECT
public:
    DesktopArticlePreview(Article article, PaperThemeController& theme, QWidget* parent = nullptr);

    const Article& article() const { return article_; }
    // The line over the title: source, author and saved date.
    QString metaLine() const;
    QString excerptText() const;

    void setInspectorOpen(bool) override {}
    void setSidebarCollapsed(bool) override {}

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void rebuild();

    Article article_;
    PaperThemeController& theme_;
    QScrollArea* scroll_ = nullptr;
};
