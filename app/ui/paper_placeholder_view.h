#pragma once

#include <QWidget>

// The root view until the app shell is built: the warm paper of the default theme, edge to edge.
class PaperPlaceholderView : public QWidget {
    Q_OBJECT
public:
    static constexpr QRgb kWarmPaper = 0xFFF9F7F2;

    explicit PaperPlaceholderView(QWidget* parent = nullptr);
};
