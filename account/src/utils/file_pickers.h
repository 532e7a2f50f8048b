#pragma once

#include <QSize>
#include <QString>
#include <QStringList>

class QFileDialog;
class QWidget;

// The file and folder pickers every screen opens. They start in the folder the user last picked
// from while it still exists, else the home folder (never a folder that is not there, which would
// leave the dialog in the program's working directory), and open large enough for their columns.
namespace file_pickers {

QString startFolder();
// Where the next picker starts: the folder of `picked`, a file or folder the user chose.
void remember(const QString& picked);
// A picker's size over `parent`'s window: roomy, but within the screen it is on.
QSize sizeFor(const QWidget* parent);
// Sets a dialog the caller opens itself up as the functions below do: it starts in startFolder().
void prepare(QFileDialog& dialog, const QWidget* parent);

// Blocking pickers (their own event loop, as the platform's are); empty when cancelled.
QString openFile(QWidget* parent, const QString& title, const QString& filter = {});
QStringList openFiles(QWidget* parent, const QString& title, const QString& filter = {});
QString existingFolder(QWidget* parent, const QString& title);
QString saveFile(QWidget* parent, const QString& title, const QString& suggestedName);

} // namespace file_pickers
