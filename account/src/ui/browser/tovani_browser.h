#pragma once

#include <QString>

class QWidget;

// The account library's one way to open an address outside the app. On the desktop every address
// goes to the system: web pages to the default browser, the mail link to the mail program.
// Addresses come from servers and configurations, so only http and https addresses and a mailto
// link to the maker's own contact address are handed on; anything else is refused and logged.
// Log records carry the address without its user info, query and fragment.
class TovaniBrowser {
public:
    // `context` is the calling screen and `title` a page title; the desktop opener uses neither.
    // A blank address does nothing. Never throws.
    static void open(QWidget* context, const QString& url, const QString& title = {});
};
