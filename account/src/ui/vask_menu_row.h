#pragma once

#include "account/src/ui/hover_button.h"
#include "account/src/ui/vask_style.h"

#include <QIcon>
#include <QString>
#include <functional>
#include <optional>

class VaskText;

// A row of an action menu that responds to clicks over its whole width: icon, label and an
// optional one-line subtitle. A danger row takes the error colour.
class VaskMenuRow : public HoverButton {
    Q_OBJECT

public:
    VaskMenuRow(QIcon icon, QString label, std::optional<QString> subtitle, std::function<void()> onTap,
                bool danger = false, QWidget* parent = nullptr);

    bool danger() const { return danger_; }
    QColor contentColor() const { return content_; }

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    VaskStyle style_;
    QString label_;
    std::optional<QString> subtitle_;
    bool danger_;
    QColor content_;
};
