#pragma once

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/thoughts/thoughts_screen.h"
#include "tests/app/features/library/repository_fixture.h"

#include <QStringList>
#include <QWidget>
#include <memory>

// One opening of the reader as the thoughts screen asked for it.
struct ReaderOpening {
    QString articleId;
    std::optional<double> anchor;
};

// A library in a temporary home with articles, highlights and notes written through the
// repository, and a window to show the thoughts screen in.
class ThoughtsTest : public RepositoryTest {
protected:
    ThoughtsTest();
    ~ThoughtsTest() override;

    // A live article saved `minutesAgo` before the clock's now.
    void addArticle(const QString& id, const QString& title, int minutesAgo = 0);
    // A highlight made `minutesAgo` before now, with thoughts of these texts (oldest first).
    Highlight addHighlight(const QString& id, const QString& articleId, const QString& quote, int minutesAgo,
                           const QStringList& thoughts = {}, double percentage = 0.5,
                           HighlightColor color = HighlightColor::Blue);
    ArticleNote addNote(const QString& id, const QString& articleId, const QString& content, int minutesAgo);
    std::optional<Highlight> storedHighlight(const QString& articleId, const QString& id);

    // A screen in the window, once its first load has shown.
    ThoughtsScreen& openScreen();
    // Waits until the screen shows `count` items.
    bool waitForItems(int count);

    PaperThemeController theme_{preferences_};
    QWidget window_;
    QStringList toasts_;
    QList<ReaderOpening> openings_;
    std::unique_ptr<ThoughtsScreen> screen_;
};
