#pragma once

#include "account/src/cloud/transport/storage_unavailable.h"
#include "account/src/network/http_response.h"

class QUrl;

// A reply that is not the storage speaking: a network's sign-in page (a hotel's or an office's
// portal), a redirect to another address, or a document other than the one the storage answers
// with. It is never read as a folder, a listing or a file.
class ForeignReplyError : public StorageUnavailableError {
public:
    enum class Kind {
        // An HTML page.
        WebPage,
        // A redirect to another site.
        RedirectElsewhere,
        // A redirect to another address of the same host (scheme or port).
        RedirectSameHost,
        // Some other document.
        OtherDocument,
    };

    explicit ForeignReplyError(Kind kind);
    Kind kind() const { return kind_; }

private:
    Kind kind_;
};

// Whether a reply is a web page: an HTML content type, or a body that opens as an HTML document.
bool isWebPage(const HttpResponse& reply);

// Throws ForeignReplyError when `reply` to a request of `url` is a redirect the client did not
// follow (a 3xx status naming a Location).
void rejectRedirect(const QUrl& url, const HttpResponse& reply);

// The error of a reply that should have been the storage's own document and is not: a web page,
// or another document.
ForeignReplyError foreignReplyOf(const HttpResponse& reply);
