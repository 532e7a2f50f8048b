#include "main_window.h"

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    resize(kInitialSize);
    // Closing this window ends the program, also when a dialog of the app is still open.
    setAttribute(Qt::WA_QuitOnClose, true);
}
