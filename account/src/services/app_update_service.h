#pragma once

#include "account/src/models/app_version_config.h"

#include <QCoro/QCoroTask>
#include <QString>
#include <QUrl>
#include <functional>

// Opens the download of a newer version in the system browser. Only http and https addresses
// with a host are opened: the address comes from the server.
class AppUpdateService {
public:
    // Hands an address to the platform; false when it could not.
    using UrlOpener = std::function<bool(const QUrl&)>;

    // By default the desktop's browser.
    explicit AppUpdateService(UrlOpener opener = {});

    // Fails with UserFacingError "无效的下载地址" for an address that does not parse as a web
    // address.
    [[nodiscard]] QCoro::Task<> openInBrowser(QString url);

private:
    UrlOpener opener_;
};

// Opens `version`'s download (the market address, else the package address); nothing for an
// empty one.
[[nodiscard]] QCoro::Task<> startUpdateFlow(AppUpdateService& service, AppVersionConfig version);
