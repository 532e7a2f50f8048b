#pragma once

#include <QString>
#include <QWidget>
#include <functional>

class PaperThemeController;
class QHBoxLayout;
class QLabel;
class QToolButton;

// The bar on top of a library screen: its title, an optional small subtitle under it, actions at
// the right end and, when the screen was pushed, a back arrow. It follows the paper theme.
class ScreenAppBar : public QWidget {
    Q_OBJECT
public:
    ScreenAppBar(PaperThemeController& theme, const QString& title, QWidget* parent = nullptr);

    QString title() const;
    QString subtitle() const;
    void setSubtitle(const QString& subtitle);
    // Shows the back arrow, which runs `onBack`; empty hides it.
    void setOnBack(std::function<void()> onBack);
    QToolButton* backButton() const { return back_; }
    // Puts `action` at the right end, after the ones added before.
    void addAction(QWidget* action);

private:
    void applyTheme();

    PaperThemeController& theme_;
    QToolButton* back_ = nullptr;
    QLabel* title_ = nullptr;
    QLabel* subtitle_ = nullptr;
    QHBoxLayout* actions_ = nullptr;
    std::function<void()> onBack_;
};
