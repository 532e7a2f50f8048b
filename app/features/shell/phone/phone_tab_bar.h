#pragma once

#include "app/core/theme/paper_theme.h"

#include <QPointer>
#include <QWidget>

class ThoughtsBadge;
class PaperThemeController;
class QVariantAnimation;

// The phone layout's bottom bar: 文章, 合集 and 我的, each an icon and label in a pill; the chosen
// one in the accent colour. 我的 carries a dot while the thoughts badge counts new thoughts.
class PhoneTabBar : public QWidget {
    Q_OBJECT
public:
    static constexpr int kHeight = 64;
    static constexpr int kTabs = 3;

    PhoneTabBar(PaperThemeController& theme, ThoughtsBadge* badge, QWidget* parent = nullptr);

    int current() const { return current_; }
    void setCurrent(int index);
    bool dotShown() const;
    static QString label(int index);
    // The centre of a tab, for clicks in tests.
    QPoint tabCentre(int index) const;

    QSize sizeHint() const override;

Q_SIGNALS:
    void tabClicked(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    QRectF tabRect(int index) const;

    PaperThemeController& theme_;
    QPointer<ThoughtsBadge> badge_;
    int current_ = 0;
    int previous_ = 0;
    QVariantAnimation* pill_;
    QVariantAnimation* dot_;
    bool dotWasShown_ = false;
};
