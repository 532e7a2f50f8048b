#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/article.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class AnnotationStore;

// What the user chose in a delete sheet; the caller does the deleting.
enum class ArticleDeleteDecision { cancel, recycle, purge };

struct ArticleDeleteSheetOptions {
    // The panel's background; the sheet kit's surface colour when none.
    std::optional<QColor> fillColor = std::nullopt;
    // The theme the whole sheet is drawn in; the surrounding one when none.
    std::optional<AppTheme> themeOverride = std::nullopt;
};

// Asks how to delete one article: into the recycle bin (the default), for good after a second
// step that says what will be lost, or not at all. Cancel when the sheet is closed without a
// choice (a click outside, Escape, the window going away). The highlights and notes that a purge
// would lose are counted in `annotationStore`.
[[nodiscard]] QCoro::Task<ArticleDeleteDecision>
showArticleDeleteSheet(QWidget* context, Article article, AnnotationStore& annotationStore,
                       ArticleDeleteSheetOptions options = {});

// Asks how to delete `count` articles at once, in the same two steps.
[[nodiscard]] QCoro::Task<ArticleDeleteDecision>
showBatchArticleDeleteSheet(QWidget* context, int count, ArticleDeleteSheetOptions options = {});

// Where the library's sheets stand: at the bottom of the window, rounded at the top.
VaskSheetFrame librarySheetFrame();
// The host the library's sheets open on over `context`: inside an open dialog of the kit, so that
// a sheet stands above that dialog; null without a window.
QWidget* librarySheetHost(QWidget* context);

// An open delete sheet: a panel at the bottom of the window with rounded top corners over a
// dimmed window, whose other widgets take no input meanwhile. The first step offers the recycle
// bin, a purge and cancel; the purge leads to a second step that says what will be lost.
class DeleteDecisionSheet : public VaskSheetHost {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 640;
    static constexpr qreal kRadius = 24;
    static constexpr double kMaxHeightRatio = 0.86;

    // The step shown now.
    bool purgeConfirm() const { return purgeConfirm_; }

protected:
    struct Step {
        QString title;
        QString subtitle;
        QString text;
        // The danger-filled action's label.
        QString confirm;
    };

    DeleteDecisionSheet(QWidget* host, VaskStyle style);

    virtual Step firstStep() const = 0;
    virtual Step purgeStep() const = 0;
    // Shows the step of now again, for texts that changed.
    void rebuild();

private:
    void enterPurgeConfirm();
    void leavePurgeConfirm();

    bool purgeConfirm_ = false;
};

class ArticleDeleteSheet : public DeleteDecisionSheet {
    Q_OBJECT

public:
    ArticleDeleteSheet(QWidget* host, Article article, VaskStyle style);

    // Unknown until both are counted.
    std::optional<int> highlightCount() const { return highlightCount_; }
    std::optional<int> thoughtCount() const { return thoughtCount_; }
    void setCounts(int highlights, int thoughts);

private:
    Step firstStep() const override;
    Step purgeStep() const override;

    Article article_;
    std::optional<int> highlightCount_;
    std::optional<int> thoughtCount_;
};

class BatchArticleDeleteSheet : public DeleteDecisionSheet {
    Q_OBJECT

public:
    BatchArticleDeleteSheet(QWidget* host, int count, VaskStyle style);

    int count() const { return count_; }

private:
    Step firstStep() const override;
    Step purgeStep() const override;

    int count_;
};

// The sheet kit's colours for a sheet drawn in `theme` over `fill`.
VaskStyle vaskStyleOf(const AppTheme& theme, const QColor& fill);
