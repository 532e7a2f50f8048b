#pragma once

#include <QString>

class QWidget;

// The account library's one way to open an address outside the app. On the desktop every address
// goes to the system: web pages to the default browser, mail links to the mail program. Addresses
// come from servers and configurations, so only http, https and mailto are handed on; anything
// else is refused and logged.
class TovaniBrowser {
public:
    // `context` is the calling screen and `title` a page title; the desktop opener uses neither.
    // Never throws.
    static void open(QWidget* context, const QString& url, const QString& title = {});
};
