/*
 * Keeps the path of one avatar picture in the preferences and removes the picture it replaces. A
 * save or clear reads the old path, changes the preference, deletes the old file if it may, then
 * raises a counter and signals it. Watchers told by that signal therefore read the new path.
 */
#include "account/src/services/avatar_store.h"

#include "account/src/log/unified_log.h"
#include "account/src/utils/clock.h"
#include "account/src/utils/preferences.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

using namespace Qt::StringLiterals;

namespace {

const QString kAvatarTag = u"AvatarStore"_s;

} // namespace

AvatarStore::AvatarStore(Preferences& preferences, const QString& appId, QString avatarsFolder, Clock& clock,
                         QObject* parent)
    : QObject(parent)
    , preferences_(preferences)
    , key_(u"tovani_account_avatar_path_"_s + appId)
    , folder_(std::move(avatarsFolder))
    , clock_(clock)
{}

QString AvatarStore::defaultFolder()
{
    return QDir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation)).filePath(u"avatars"_s);
}

QString AvatarStore::path() const
{
    return preferences_.getString(key_).value_or(QString());
}

void AvatarStore::save(const QString& path)
{
    // Read before the write, which would lose the old path. Saving the same path again deletes
    // nothing, as that file is still the current picture, but it does raise the version.
    const QString previous = this->path();
    preferences_.setString(key_, path);
    if (!previous.isEmpty() && previous != path)
        deleteReplaced(previous);
    raiseVersion();
}

void AvatarStore::clear()
{
    const QString previous = path();
    preferences_.remove(key_);
    if (!previous.isEmpty())
        deleteReplaced(previous);
    raiseVersion();
}

QString AvatarStore::newOutputFile() const
{
    if (!QDir().mkpath(folder_)) {
        UnifiedLog::warn(kAvatarTag, u"the avatars folder cannot be made"_s);
        return {};
    }
    return QDir(folder_).filePath(u"avatar_"_s + QString::number(clock_.nowMs()) + u".png"_s);
}

void AvatarStore::deleteReplaced(const QString& previous) const
{
    // Only a file directly in the avatars folder; the check resolves links and "..".
    const QString parent = QFileInfo(QFileInfo(previous).absolutePath()).canonicalFilePath();
    // canonicalFilePath gives an empty string for a path that does not exist; without the isEmpty
    // test a missing folder and a missing parent would compare equal.
    const QString folder = QFileInfo(folder_).canonicalFilePath();
    if (folder.isEmpty() || parent != folder) {
        UnifiedLog::warn(kAvatarTag, u"the replaced avatar lies outside the avatars folder; kept"_s);
        return;
    }
    // remove also fails when the file is already gone, which needs no warning.
    if (!QFile::remove(previous) && QFileInfo::exists(previous))
        UnifiedLog::warn(kAvatarTag, u"the replaced avatar could not be deleted"_s);
}

void AvatarStore::raiseVersion()
{
    // Raised before the signal, so a slot that asks version() sees the new number.
    ++version_;
    Q_EMIT versionChanged(version_);
}
