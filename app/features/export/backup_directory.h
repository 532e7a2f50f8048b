#pragma once

#include "app/features/export/import_dialogs.h"

#include <QString>
#include <optional>

// A folder the user granted for backups or imports: flavor "path" with a directory path as
// handle (the desktop's only kind), or "saf" with a host's identifier.
struct BackupDirectoryChoice {
    QString flavor;
    QString handle;
};

// The platform's folder picker; nullopt when the user cancels.
std::optional<BackupDirectoryChoice> pickBackupDirectory(ImportDialogs& dialogs, QWidget* parent);
