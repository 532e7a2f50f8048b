#pragma once

#include "account/src/config/tovani_account_config.h"
#include "account/src/services/changelog.h"

#include <QCoro/QCoroTask>
#include <optional>

class Preferences;

// Reads a version's changelog from the changelog files the app carries ("assets/set/v<version>.json")
// and hands the installed version's changelog out once per build number.
class ChangelogService {
public:
    static inline const QString kLastVersionKey = QStringLiteral("tvk_changelog_last_version_code");

    // `assetRoot` is where the "assets/" folder lives: the app's resources by default.
    explicit ChangelogService(Preferences& preferences, QString assetRoot = QStringLiteral(":/"));

    static QString assetPath(const QString& version);

    // None for an empty version, a missing file or one that cannot be read (logged).
    [[nodiscard]] QCoro::Task<std::optional<Changelog>> load(QString version);
    [[nodiscard]] QCoro::Task<std::optional<Changelog>> loadCurrent(TovaniAccountConfig config);
    // The current changelog when it was not handed out for this build number yet; a changelog
    // that cannot be found is tried again at the next start.
    [[nodiscard]] QCoro::Task<std::optional<Changelog>> loadOnUpgrade(TovaniAccountConfig config);

private:
    Changelog read(const QString& path) const;

    Preferences& preferences_;
    QString assetRoot_;
};
