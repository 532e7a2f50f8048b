#pragma once

#include <QMainWindow>

// The one top-level window. The host gives it its first frame and the native window behind it,
// made once for the whole run; the app library later sets the final size, minimum, position and
// title and puts its root view inside.
class MainWindow : public QMainWindow {
    Q_OBJECT
public:
    explicit MainWindow(QWidget* parent = nullptr);

    static constexpr QSize kInitialSize{1280, 820};
};
