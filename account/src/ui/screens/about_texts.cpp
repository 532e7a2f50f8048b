/*
 * Composes plain strings for the about and feedback screens from the values passed in; the
 * functions keep no state and leave out a part whose value is missing.
 */
#include "account/src/ui/screens/about_texts.h"

#include "account/src/utils/user_facing_error.h"

#include <QDateTime>
#include <QUrl>

using namespace Qt::StringLiterals;

QString aboutVersionLine(const QString& version, int code)
{
    // A code of 0 or below counts as no build number, so it adds nothing here and leads to the
    // empty result further down.
    if (!version.isEmpty())
        return u"版本 "_s + version + (code > 0 ? u"（构建 "_s + QString::number(code) + u"）"_s : QString());
    if (code > 0)
        return u"构建 "_s + QString::number(code);
    return {};
}

QString accountDeletionFailureText(const std::exception& failure)
{
    // A cast on a pointer yields null for other exception types instead of throwing. A message of
    // blanks trims to empty and falls through to the general text.
    if (const auto* shown = dynamic_cast<const UserFacingError*>(&failure)) {
        const QString message = shown->message().trimmed();
        if (!message.isEmpty())
            return message;
    }
    return u"注销失败，请稍后重试"_s;
}

QString feedbackMailAddress(const TovaniAccountConfig& config)
{
    // Encoding keeps a "&" in the product name from ending the subject: "A&B" becomes "A%26B".
    const QString subject = QString::fromLatin1(QUrl::toPercentEncoding(config.productName + u"意见反馈"_s));
    const QString body =
        QString::fromLatin1(QUrl::toPercentEncoding(u"请详细描述你的问题或建议，我会尽快回复。"_s));
    return u"mailto:"_s + config.makerProfile.contactEmail + u"?subject="_s + subject + u"&body="_s + body;
}

QList<QPair<QString, QString>> feedbackLogHeader(const TovaniAccountConfig& config)
{
    QList<QPair<QString, QString>> header{{u"应用"_s, config.productName}};
    if (!config.appVersion.isEmpty() || config.requestVersion > 0) {
        QString version = config.appVersion;
        if (config.requestVersion > 0)
            version += u" ("_s + QString::number(config.requestVersion) + u')';
        header.append({u"应用版本"_s, version});
    }
    return header;
}

QString feedbackTimeText(qint64 createdAtMs)
{
    // Without this, a time of 0 would show as a date in 1970.
    if (createdAtMs < 1)
        return {};
    return QDateTime::fromMSecsSinceEpoch(createdAtMs).toLocalTime().toString(u"yyyy-MM-dd HH:mm"_s);
}
