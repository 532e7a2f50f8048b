#pragma once

#include "app/core/theme/paper_theme_controller.h"
#include "app/features/library/highlight.h"
#include "app/features/sync/content_lifecycle.h"
#include "app/ui/app_toast.h"
#include "tests/app/features/library/repository_fixture.h"
#include "tests/app/features/sync/fake_sync_gateway.h"
#include "tests/support/wait_for.h"

#include <QStringList>
#include <QVBoxLayout>
#include <QWidget>

// A library in a temporary home written through the repository, and a window of phone width
// (390 × 844) to show a screen of the "我的" tab in.
class MineTabTest : public RepositoryTest {
protected:
    MineTabTest()
    {
        window_.resize(390, 844);
        auto* layout = new QVBoxLayout(&window_);
        layout->setContentsMargins(0, 0, 0, 0);
        window_.show();
    }

    // A live article saved `minutesAgo` before the clock's now.
    void addArticle(const QString& id, const QString& title, qint64 minutesAgo = 0)
    {
        ArticleRow row = liveRow(id, clock_.now().toMSecsSinceEpoch() - minutesAgo * 60'000);
        row.title = title;
        insert(row);
    }
    // A highlight made `minutesAgo` before now with thoughts of these texts (oldest first).
    Highlight addHighlight(const QString& id, const QString& articleId, const QString& quote,
                           qint64 minutesAgo, const QStringList& thoughts = {}, double percentage = 0.5)
    {
        const QDateTime at = clock_.now().addSecs(-60 * minutesAgo);
        Highlight highlight{
            .id = id, .articleId = articleId, .quote = quote, .percentage = percentage, .createdAt = at};
        for (int i = 0; i < thoughts.size(); ++i)
            highlight.notes.append({.id = id + QStringLiteral("-note-") + QString::number(i),
                                    .content = thoughts.at(i),
                                    .createdAt = at.addSecs(i + 1)});
        return await(annotationStore_.addHighlight(articleId, highlight));
    }
    ArticleNote addNote(const QString& id, const QString& articleId, const QString& content,
                        qint64 minutesAgo)
    {
        return await(
            annotationStore_.addArticleNote(articleId, content, id, clock_.now().addSecs(-60 * minutesAgo)));
    }
    // The text of the visible toast (its accessible name); empty when none shows.
    QString toastText() const
    {
        QWidget* capsule = toast_.visibleToast();
        return capsule ? capsule->accessibleName() : QString();
    }

    PaperThemeController theme_{preferences_};
    AppToast toast_{clock_};
    QWidget window_;
};
