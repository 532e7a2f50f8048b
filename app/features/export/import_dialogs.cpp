#include "app/features/export/import_dialogs.h"

#include <QFileDialog>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

QStringList QtImportDialogs::chooseFiles(QWidget* parent)
{
    return QFileDialog::getOpenFileNames(parent, u"选择文件"_s,
                                         QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}

QString QtImportDialogs::chooseDirectory(QWidget* parent)
{
    return QFileDialog::getExistingDirectory(
        parent, u"选择文件夹"_s, QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
}
