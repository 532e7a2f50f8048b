#pragma once

#include "account/src/network/api_error.h"

#include <QString>

// The checks the sign-in and reset screens share.

// An address worth asking the server about: not empty and holding "@" (after trimming).
inline bool isPlausibleEmail(const QString& trimmed)
{
    return !trimmed.isEmpty() && trimmed.contains(u'@');
}

// A password shorter than six characters (counted as characters, not UTF-16 units).
inline bool isShortPassword(const QString& password)
{
    return password.toUcs4().size() < 6;
}

// Failures of the way to the server rather than answers of it.
inline bool isTransportFailure(const ApiError& error)
{
    return error.type() == ApiErrorType::Timeout || error.type() == ApiErrorType::Network ||
           error.type() == ApiErrorType::Server;
}
