#pragma once

#include "account/src/ui/hover_button.h"
#include "app/features/desktop/desktop_nav_section.h"
#include "app/features/library/article.h"
#include "app/features/library/collections/collection.h"
#include "app/ui/line_icons.h"

#include <QAbstractButton>
#include <QString>
#include <QWidget>
#include <optional>

class DesktopColorFade;
class DesktopIconButton;
class PaperThemeController;

// The parts of the sidebar's scrolling list. Each is drawn in the paper theme in force.

// A small heading over a group of entries.
class DesktopSectionHeader : public QWidget {
    Q_OBJECT
public:
    DesktopSectionHeader(QString text, PaperThemeController& theme, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    PaperThemeController& theme_;
};

// One navigation entry: icon, label and a trailing count or dot.
class DesktopNavTile : public HoverButton {
    Q_OBJECT
public:
    DesktopNavTile(DesktopNavSection section, QString label, LineIcon icon, PaperThemeController& theme,
                   QWidget* parent = nullptr);

    const DesktopNavSection& section() const { return section_; }
    QString label() const { return text(); }

    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    // None: no number. Emphasised counts are drawn in the accent colour.
    void setCount(std::optional<int> count, bool emphasised = false);
    std::optional<int> count() const { return count_; }
    bool isCountEmphasised() const { return emphasised_; }
    // The dot wins over a count.
    void setDot(bool dot);
    bool hasDot() const { return dot_; }

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;

private:
    void refreshBackground();

    DesktopNavSection section_;
    LineIcon icon_;
    PaperThemeController& theme_;
    DesktopColorFade* background_;
    bool selected_ = false;
    std::optional<int> count_;
    bool emphasised_ = false;
    bool dot_ = false;
};

// The row over the collections: a toggle of the group with its count, and the create button.
class DesktopCollectionsHeader : public QWidget {
    Q_OBJECT
public:
    DesktopCollectionsHeader(PaperThemeController& theme, QWidget* parent = nullptr);

    void setState(bool expanded, int count);
    bool isExpanded() const { return expanded_; }
    QAbstractButton* toggleArea() const { return toggle_; }
    DesktopIconButton* createButton() const { return create_; }

Q_SIGNALS:
    void toggleRequested();
    void createRequested();

private:
    void applyTheme();

    PaperThemeController& theme_;
    QAbstractButton* toggle_;
    DesktopIconButton* create_;
    bool expanded_ = true;
};

// One collection entry, and the drop target of dragged article rows.
class DesktopCollectionDropTile : public HoverButton {
    Q_OBJECT
public:
    DesktopCollectionDropTile(Collection collection, int articleCount, PaperThemeController& theme,
                              QWidget* parent = nullptr);

    const Collection& collection() const { return collection_; }
    int articleCount() const { return articleCount_; }
    bool isSelected() const { return selected_; }
    void setSelected(bool selected);
    bool isDragOver() const { return dragOver_; }

    QSize sizeHint() const override;

Q_SIGNALS:
    void articlesDropped(const QList<Article>& articles);
    void renameRequested();
    void deleteRequested();

protected:
    void paintEvent(QPaintEvent* event) override;
    void hoverChanged() override;
    void contextMenuEvent(QContextMenuEvent* event) override;
    void dragEnterEvent(QDragEnterEvent* event) override;
    void dragLeaveEvent(QDragLeaveEvent* event) override;
    void dropEvent(QDropEvent* event) override;

private:
    void setDragOver(bool dragOver);
    void refreshBackground();

    Collection collection_;
    int articleCount_;
    PaperThemeController& theme_;
    DesktopColorFade* background_;
    bool selected_ = false;
    bool dragOver_ = false;
};

// The height of one entry.
inline constexpr int kDesktopSidebarTileHeight = 36;
