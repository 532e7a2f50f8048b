#include "account/src/log/log_url.h"

#include <gtest/gtest.h>

using namespace Qt::StringLiterals;

namespace {

TEST(UrlWithoutCredentials, DropsUserInfoAndCredentialParametersAndKeepsTheRestAsWritten)
{
    struct Row {
        QString url;
        QString logged;
    };
    const Row rows[] = {
        // User info, with or without a password, and with characters a password may hold.
        {u"https://user:pa%40ss@example.com/p?a=1"_s, u"https://example.com/p?a=1"_s},
        {u"https://user@example.com:8443"_s, u"https://example.com:8443"_s},
        {u"https://u:p?ss#w@example.com/p"_s, u"https://example.com/p"_s},
        {u"https://example.com/p?mail=a@b.com"_s, u"https://example.com/p?mail=a@b.com"_s},
        // Credential names in any case and spelling; the kept parameters keep order and bytes.
        {u"https://example.com/p?b=%3D%3D&TOKEN=x&a=1+2&Access-Token=y&c"_s,
         u"https://example.com/p?b=%3D%3D&a=1+2&c"_s},
        {u"https://example.com/p?sid=1&session=2&password=3&pwd=4&secret=5&key=6&api_key=7&auth=8&code=9"_s,
         u"https://example.com/p"_s},
        {u"https://example.com/p?csrf_token=1&JSESSIONID=2&X-Amz-Signature=3&X-Amz-Credential=4&sign=5&q=ok"_s,
         u"https://example.com/p?q=ok"_s},
        {u"https://example.com/p?%74oken=x&q=1"_s, u"https://example.com/p?q=1"_s},
        // Names that only resemble a credential stay.
        {u"https://example.com/p?author=a&keyword=b&sidebar=c&codec=d"_s,
         u"https://example.com/p?author=a&keyword=b&sidebar=c&codec=d"_s},
        // Fragments that carry parameters, directly or behind a route; plain fragments stay.
        {u"https://example.com/cb#access_token=x&token_type=bearer&state=s"_s,
         u"https://example.com/cb#state=s"_s},
        {u"https://example.com/app#/login?code=x"_s, u"https://example.com/app#/login"_s},
        {u"https://example.com/a?token=x#top"_s, u"https://example.com/a#top"_s},
        {u"https://example.com/a#"_s, u"https://example.com/a#"_s},
        // A session in a path parameter.
        {u"https://example.com/shop;jsessionid=AB12;v=2/item?x=1"_s,
         u"https://example.com/shop;v=2/item?x=1"_s},
        // Texts that are no URL are cleaned the same way as far as they look like one.
        {u"example.com/p?token=x&a=1"_s, u"example.com/p?a=1"_s},
        {u"  https://example.com/plain  "_s, u"https://example.com/plain"_s},
        {QString(), QString()},
    };
    for (const Row& row : rows)
        EXPECT_EQ(urlWithoutCredentials(row.url), row.logged) << row.url.toStdString();
}

} // namespace
