#pragma once

#include <QString>

// The form of an address that a log record may hold: the user info ("user:password@") and every
// query, fragment or path parameter whose name marks a credential (token, password, session,
// signature, key…) are dropped; everything else stays byte for byte. A text that is no URL gets the
// same treatment of whatever looks like a query.
QString urlWithoutCredentials(const QString& url);
