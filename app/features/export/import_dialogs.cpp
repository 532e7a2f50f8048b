/*
 * Hands both choices to the shared file_pickers helpers with a fixed Chinese text each and returns
 * their answer unchanged.
 */
#include "app/features/export/import_dialogs.h"

#include "account/src/utils/file_pickers.h"

using namespace Qt::StringLiterals;

QStringList QtImportDialogs::chooseFiles(QWidget* parent)
{
    return file_pickers::openFiles(parent, u"选择文件"_s);
}

QString QtImportDialogs::chooseDirectory(QWidget* parent)
{
    return file_pickers::existingFolder(parent, u"选择文件夹"_s);
}
