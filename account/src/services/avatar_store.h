#pragma once

#include <QObject>
#include <QString>

class Clock;
class Preferences;

// The user's avatar, kept on this device only: the path of the current picture in the preferences
// ("tovani_account_avatar_path_<app id>") and a counter that every save and clear raises, which
// every shown avatar watches. Pictures are "avatar_<epoch ms>.png" files in one avatars folder;
// the store deletes a replaced picture, but only one inside that folder, since the path comes from
// the preferences file, which anything may have edited.
class AvatarStore : public QObject {
    Q_OBJECT

public:
    AvatarStore(Preferences& preferences, const QString& appId, QString avatarsFolder, Clock& clock,
                QObject* parent = nullptr);

    // "<application-support>/avatars".
    static QString defaultFolder();

    // The stored path, "" when none.
    QString path() const;
    // Makes `path` the current avatar; the previous picture goes when the path changed.
    void save(const QString& path);
    // Forgets the current avatar and deletes its picture; raises the version even without one.
    void clear();
    // The path of a new picture file in the avatars folder (the folder is made, the file is not).
    // Empty when the folder cannot be made.
    QString newOutputFile() const;

    int version() const { return version_; }
    const QString& folder() const { return folder_; }
    const QString& preferenceKey() const { return key_; }

Q_SIGNALS:
    void versionChanged(int version);

private:
    void deleteReplaced(const QString& previous) const;
    void raiseVersion();

    Preferences& preferences_;
    QString key_;
    QString folder_;
    Clock& clock_;
    int version_ = 0;
};
