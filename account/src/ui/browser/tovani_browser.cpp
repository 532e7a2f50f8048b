/*
 * Checks an address given as text and passes it to the desktop's URL handler, or refuses it with a
 * warning. open() parses the text strictly for the decision, while loggedAddress() separately
 * derives the form for the log, so both outcomes write the same shortened text. isOpenable()
 * decides by scheme and hands mail links to isContactMailLink(), which compares them with the
 * contact configured at that moment.
 */
#include "account/src/ui/browser/tovani_browser.h"

#include "account/src/config/lumora_account_config.h"
#include "account/src/log/caught_exception.h"
#include "account/src/log/unified_log.h"
#include "account/tovani_account.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>
#include <QUrlQuery>

using namespace Qt::StringLiterals;

namespace {

const QString kTag = u"TovaniBrowser"_s;

QString contactEmail()
{
    const TovaniAccountConfig* config = TovaniAccount::config();
    const QString configured = config ? config->makerProfile.contactEmail.trimmed() : QString();
    // No config, or a contact of blanks only, falls back to lumoraContactEmail().
    return configured.isEmpty() ? lumoraContactEmail() : configured;
}

// A mail link to the contact alone: a query may add a subject or a body, never another recipient.
bool isContactMailLink(const QUrl& url)
{
    // The whole path must equal the contact, so a comma-separated list of recipients does not
    // match.
    if (url.path().compare(contactEmail(), Qt::CaseInsensitive) != 0)
        return false;
    for (const auto& [name, value] : QUrlQuery(url).queryItems()) {
        const QString key = name.toLower();
        if (key == u"to"_s || key == u"cc"_s || key == u"bcc"_s)
            return false;
    }
    return true;
}

bool isOpenable(const QUrl& url)
{
    if (!url.isValid())
        return false;
    const QString scheme = url.scheme().toLower();
    // An address such as "https:/page" parses but names no host, so it is refused.
    if (scheme == u"http"_s || scheme == u"https"_s)
        return !url.host().isEmpty();
    return scheme == u"mailto"_s && isContactMailLink(url);
}

// The address as a log record holds it: query, fragment and user info dropped, also from text
// that is no valid address.
QString loggedAddress(const QString& text)
{
    const QUrl tolerant(text, QUrl::TolerantMode);
    if (tolerant.isValid())
        return tolerant.adjusted(QUrl::RemoveUserInfo | QUrl::RemoveQuery | QUrl::RemoveFragment).toString();
    QString cut = text.section(u'?', 0, 0).section(u'#', 0, 0);
    const qsizetype at = cut.lastIndexOf(u'@');
    const qsizetype authority = cut.indexOf(u"//"_s);
    // Cuts from after the slashes through the last at sign: in "//ab@host" authority is 0 and at
    // is 4, so three characters go and "//host" is left.
    if (authority >= 0 && at > authority)
        cut.remove(authority + 2, at - authority - 1);
    return cut;
}

} // namespace

void TovaniBrowser::open(QWidget* /*context*/, const QString& url, const QString& /*title*/)
{
    const QString trimmed = url.trimmed();
    if (trimmed.isEmpty())
        return;
    const QUrl parsed(trimmed, QUrl::StrictMode);
    const QString shown = loggedAddress(trimmed);
    if (!isOpenable(parsed)) {
        UnifiedLog::warn(kTag, u"open external refused: url="_s + shown);
        return;
    }
    UnifiedLog::info(kTag, u"open external: url="_s + shown + u", isExternal=false, desktop=true"_s);
    try {
        if (!QDesktopServices::openUrl(parsed))
            UnifiedLog::warn(kTag, u"open external not handled: url="_s + shown);
    } catch (...) {
        logCaught(kTag, u"open external error: url="_s + shown);
    }
}
