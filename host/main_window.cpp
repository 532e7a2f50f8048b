#include "main_window.h"

#include <QQuickWidget>

MainWindow::MainWindow(QWidget* parent)
    : QMainWindow(parent)
{
    resize(kInitialSize);
    // Closing this window ends the program, also when a dialog of the app is still open.
    setAttribute(Qt::WA_QuitOnClose, true);
    // The reader's web view draws through a Qt Quick widget, which needs the window's surface to
    // be the one Qt Quick renders with (OpenGL where the platform has it). Qt picks the surface when
    // the native window is made, from the widgets inside at that moment: made now with a Qt Quick
    // widget inside, the window never has to be torn down and made again when the first view arrives.
    {
        QQuickWidget surfaceChooser(this);
        surfaceChooser.hide();
        create();
    }
}
