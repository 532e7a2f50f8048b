#pragma once

#include <QWidget>

// Holds the app shell's place until the shell is built: the page colour of the paper theme in
// force, edge to edge.
class PaperPlaceholderView : public QWidget {
    Q_OBJECT
public:
    explicit PaperPlaceholderView(QWidget* parent = nullptr);
};
