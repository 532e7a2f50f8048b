#pragma once

#include "account/src/services/cloud_credential.h"

#include <QString>
#include <stdexcept>

// A call with an argument it cannot use: the argument's name and a Chinese message.
class CloudArgumentError : public std::invalid_argument {
public:
    CloudArgumentError(QString argumentName, const QString& message)
        : std::invalid_argument(message.toStdString())
        , argumentName_(std::move(argumentName))
        , message_(message)
    {}

    const QString& argumentName() const { return argumentName_; }
    const QString& message() const { return message_; }

private:
    QString argumentName_;
    QString message_;
};

// The app's folder in the user's storage.
namespace TovaniCloudPaths {

// "Tv" + the app code with every character but ASCII letters and digits removed, its first
// character upper-cased ("content" → "TvContent"). Throws CloudArgumentError ("appCode") when
// nothing is left of the code.
QString appDirNameFor(const QString& appCode);
// The folder name of this app: "TvContent".
QString appDirName();
// "/" + appDirName().
QString webdavWorkDir();
// The work folder of the sync engines: "" for Baidu Pan (its transport works in its app folder),
// else webdavWorkDir(); the credential's "workDir" field is not read.
QString workDirFor(const CloudCredential& credential);

} // namespace TovaniCloudPaths

// The work folder of the connection test and the snapshot push: the credential's "workDir"
// trimmed (webdavWorkDir() when absent or empty), without leading and trailing "/", behind one "/".
QString cloudWorkDir(const CloudCredential& credential);
