#pragma once

#include "app/features/thoughts/thoughts_list_model.h"

#include <QWidget>

class PaperThemeController;

// The two-part switch between "时间流" and "按文章": the chosen part is drawn raised, in the
// accent colour and bold; a click on the other part chooses it.
class ThoughtsViewSwitch final : public QWidget {
    Q_OBJECT
public:
    explicit ThoughtsViewSwitch(PaperThemeController& theme, QWidget* parent = nullptr);

    ThoughtsView view() const { return view_; }
    void setView(ThoughtsView view);
    // The part of `view`, in the switch's coordinates.
    QRect partRect(ThoughtsView view) const;
    QSize sizeHint() const override;

Q_SIGNALS:
    void viewChosen(ThoughtsView view);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    PaperThemeController& theme_;
    ThoughtsView view_ = ThoughtsView::Timeline;
};
