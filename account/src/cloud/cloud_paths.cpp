/*
 * Derives the folder paths used in the user's storage. One path comes from the app code alone; the
 * other starts from the credential's own field and falls back to the first when that is blank.
 */
#include "account/src/cloud/cloud_paths.h"

#include "account/src/config/lumora_account_config.h"

using namespace Qt::StringLiterals;

namespace {

bool isAsciiLetterOrDigit(QChar c)
{
    // Compared by range because QChar::isLetterOrNumber also accepts letters outside ASCII, such
    // as 中.
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

} // namespace

QString TovaniCloudPaths::appDirNameFor(const QString& appCode)
{
    QString kept;
    for (const QChar c : appCode) {
        if (isAsciiLetterOrDigit(c))
            kept.append(c);
    }
    if (kept.isEmpty())
        throw CloudArgumentError(u"appCode"_s, u"App 短名不能为空"_s);
    kept[0] = kept[0].toUpper();
    return u"Tv"_s + kept;
}

QString TovaniCloudPaths::appDirName()
{
    return appDirNameFor(lumoraAppCode());
}

QString TovaniCloudPaths::webdavWorkDir()
{
    return u'/' + appDirName();
}

QString TovaniCloudPaths::workDirFor(const CloudCredential& credential)
{
    return credential.type() == u"baidu"_s ? QString() : webdavWorkDir();
}

QString cloudWorkDir(const CloudCredential& credential)
{
    QString dir = credential["workDir"].value_or(QString()).trimmed();
    if (dir.isEmpty())
        dir = TovaniCloudPaths::webdavWorkDir();
    qsizetype start = 0;
    qsizetype end = dir.size();
    while (start < end && dir[start] == u'/')
        ++start;
    while (end > start && dir[end - 1] == u'/')
        --end;
    // " /a/b/ " gives "/a/b"; a value of slashes only, such as "//", leaves start equal to end and
    // gives "/".
    return u'/' + dir.mid(start, end - start);
}
