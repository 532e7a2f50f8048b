#pragma once

#include <QByteArray>
#include <QHash>
#include <QString>
#include <QTemporaryDir>
#include <optional>

// A fresh home for one test: HOME, the XDG folders and TMPDIR point into a temporary folder that
// is removed afterwards, and the previous values come back.
class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    QString path() const { return dir_.path(); }
    // QStandardPaths' AppDataLocation under this home (test mode), where the app keeps its data.
    QString appDataPath() const;
    // A folder of this home, created on demand.
    QString makeFolder(const QString& relative) const;

private:
    QTemporaryDir dir_;
    QHash<QByteArray, std::optional<QByteArray>> saved_;
};
