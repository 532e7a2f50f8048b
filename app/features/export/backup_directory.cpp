/*
 * Asks the dialogs for a folder and wraps a non-empty answer as a choice of flavor "path".
 */
#include "app/features/export/backup_directory.h"

using namespace Qt::StringLiterals;

std::optional<BackupDirectoryChoice> pickBackupDirectory(ImportDialogs& dialogs, QWidget* parent)
{
    const QString chosen = dialogs.chooseDirectory(parent);
    if (chosen.isEmpty())
        return std::nullopt;
    return BackupDirectoryChoice{u"path"_s, chosen};
}
