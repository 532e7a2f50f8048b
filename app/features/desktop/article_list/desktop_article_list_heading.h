#pragma once

#include "app/core/theme/paper_theme.h"

#include <QString>
#include <QWidget>

class QToolButton;

// The top of the list pane: while the sidebar is collapsed a button that shows it again, the
// section's title, the number of listed articles, and the collection's description (at most two
// lines).
class DesktopArticleListHeading : public QWidget {
    Q_OBJECT

public:
    explicit DesktopArticleListHeading(QWidget* parent = nullptr);

    void setColors(const PaperThemeData& colors);
    void setContent(const QString& title, const QString& description, int count, bool sidebarCollapsed);

    QString title() const { return title_; }
    // The description as shown: trimmed; empty when blank.
    QString description() const { return description_; }
    QString countText() const;
    QToolButton* sidebarButton() const { return sidebarButton_; }

Q_SIGNALS:
    void toggleSidebarRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void relayout();
    // The description's lines (at most two) at the current width.
    QStringList descriptionLines() const;

    PaperThemeData colors_;
    QString title_;
    QString description_;
    int count_ = 0;
    QToolButton* sidebarButton_ = nullptr;
};
