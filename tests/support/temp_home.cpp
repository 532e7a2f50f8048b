/*
 * Points a fixed set of environment variables at folders inside one temporary directory while the
 * object lives. Previous values are kept as optionals, so a variable that was not set is told
 * apart from an empty one and is unset again at the end.
 */
#include "tests/support/temp_home.h"

#include <QDir>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

// An empty path stands for the home itself.
const QList<QPair<QByteArray, QString>> kVariables = {
    {"HOME", u""_s},
    {"XDG_DATA_HOME", u".local/share"_s},
    {"XDG_CONFIG_HOME", u".config"_s},
    {"XDG_CACHE_HOME", u".cache"_s},
    {"TMPDIR", u"tmp"_s},
};

} // namespace

TempHome::TempHome()
{
    for (const auto& [name, relative] : kVariables) {
        saved_.insert(name, qEnvironmentVariableIsSet(name.constData())
                                ? std::optional<QByteArray>(qgetenv(name.constData()))
                                : std::nullopt);
        const QString folder = makeFolder(relative);
        qputenv(name.constData(), QFile::encodeName(folder));
    }
}

// Runs before `dir_` is destroyed, so the variables no longer point into the folder when it is
// removed.
TempHome::~TempHome()
{
    for (auto it = saved_.cbegin(); it != saved_.cend(); ++it) {
        if (it.value())
            qputenv(it.key().constData(), *it.value());
        else
            qunsetenv(it.key().constData());
    }
}

QString TempHome::appDataPath() const
{
    return QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
}

QString TempHome::makeFolder(const QString& relative) const
{
    const QString folder = relative.isEmpty() ? dir_.path() : QDir(dir_.path()).filePath(relative);
    QDir().mkpath(folder);
    return folder;
}
