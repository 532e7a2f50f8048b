#pragma once

#include "account/src/network/json_kit.h"
#include "app/features/library/parse_result.h"

#include <QString>

// The article of a Jike post read from Jike's public interface: `data` is the reply's post object.
// A repost carries the quoted post as a block quote.
ParseResult assembleJikeResult(const Json& data, bool repost);

// A post's creation time (epoch milliseconds, as a number or a decimal text) as local
// "yyyy-MM-dd HH:mm" with the year unpadded; "" when absent, not an integer or not above 0.
QString formatJikeTime(const Json* createdAt);
