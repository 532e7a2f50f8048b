/*
 * Derives page addresses and share texts from the raw fields of a TovaniAccountConfig. Page
 * addresses come from a template into which fill puts the app code; the resolved texts prefer the
 * app's own trimmed value and otherwise fall back to other fields. Results are computed on each
 * call, so a changed field takes effect at once.
 */
#include "account/src/config/tovani_account_config.h"

using namespace Qt::StringLiterals;

namespace {

QString fill(QString pageTemplate, const QString& appCode)
{
    // The template arrives by value because replace edits in place, which leaves the config's
    // field untouched. Every occurrence is replaced, and a template without the marker comes back
    // as it was.
    return pageTemplate.replace(u"{app}"_s, appCode);
}

} // namespace

QString TovaniAccountConfig::agreementUrl() const
{
    return fill(agreementUrlTemplate, appCode);
}

QString TovaniAccountConfig::privacyUrl() const
{
    return fill(privacyUrlTemplate, appCode);
}

QString TovaniAccountConfig::docsUrl() const
{
    return fill(helpUrlTemplate, appCode);
}

QString TovaniAccountConfig::changelogUrl() const
{
    return fill(changelogUrlTemplate, appCode);
}

QString TovaniAccountConfig::resolvedShareAppUrl() const
{
    const QString url = shareUrl.trimmed();
    return url.isEmpty() ? docsUrl() : url;
}

QString TovaniAccountConfig::resolvedShareSlogan() const
{
    // Trimming comes before the test, so a slogan of blanks alone counts as unset.
    if (const QString own = shareSlogan.trimmed(); !own.isEmpty())
        return own;
    if (const QString general = slogan.trimmed(); !general.isEmpty())
        return general;
    return u"一款用心打磨的小工具"_s;
}

QString TovaniAccountConfig::resolvedShareText() const
{
    // The app's own text is used whole: no name, slogan or address is added to it.
    if (const QString own = shareText.trimmed(); !own.isEmpty())
        return own;
    return u"我在用 "_s + productName + u"："_s + resolvedShareSlogan() + u"\n\n📱 "_s + productName +
           u"（"_s + branding.madeByLine + u"）："_s + resolvedShareAppUrl() + u"\n🧰 "_s + makerToolsLine +
           u"："_s + makerSiteUrl;
}

QString TovaniAccountConfig::resolvedWechatGroupRemark() const
{
    const QString remark = makerProfile.wechatGroupRemark.trimmed();
    return remark.isEmpty() ? productName : remark;
}
