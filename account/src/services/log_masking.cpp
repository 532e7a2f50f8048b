/*
 * Shortens an e-mail for log lines: "anna@host" has its "@" at index 4 and becomes "a***@host",
 * while "a@host" becomes "***".
 */
#include "account/src/services/log_masking.h"

#include "account/src/log/unified_log.h"

using namespace Qt::StringLiterals;

QString maskEmail(const std::optional<QString>& email)
{
    if (!email || email->isEmpty())
        return u"null"_s;
    const qsizetype at = email->indexOf(u'@');
    if (at < 2)
        return u"***"_s;
    return email->left(1) + u"***"_s + email->mid(at);
}
