#pragma once

#include "account/src/ui/vask_sheet_host.h"
#include "account/src/ui/vask_style.h"
#include "app/core/theme/app_theme.h"
#include "app/features/library/article.h"

#include <QColor>
#include <QCoro/QCoroTask>
#include <QWidget>
#include <optional>

class ArticleRepository;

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
// would lose are counted in `repository`.
[[nodiscard]] QCoro::Task<ArticleDeleteDecision>
showArticleDeleteSheet(QWidget* context, Article article, ArticleRepository& repository,
                       ArticleDeleteSheetOptions options = {});

// The open sheet: a panel at the bottom of the window with rounded top corners over a dimmed
// window, whose other widgets take no input meanwhile.
class ArticleDeleteSheet : public VaskSheetHost {
    Q_OBJECT

public:
    static constexpr int kMaxWidth = 640;
    static constexpr qreal kRadius = 24;
    static constexpr double kMaxHeightRatio = 0.86;

    ArticleDeleteSheet(QWidget* host, Article article, VaskStyle style);

    // The step shown now.
    bool purgeConfirm() const { return purgeConfirm_; }
    // Unknown until both are counted.
    std::optional<int> highlightCount() const { return highlightCount_; }
    std::optional<int> thoughtCount() const { return thoughtCount_; }
    void setCounts(int highlights, int thoughts);

private:
    void rebuild();
    void enterPurgeConfirm();
    void leavePurgeConfirm();
    QString purgeText() const;

    Article article_;
    bool purgeConfirm_ = false;
    std::optional<int> highlightCount_;
    std::optional<int> thoughtCount_;
};

// The sheet kit's colours for a sheet drawn in `theme` over `fill`.
VaskStyle vaskStyleOf(const AppTheme& theme, const QColor& fill);
