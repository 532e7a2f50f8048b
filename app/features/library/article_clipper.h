#pragma once

#include "app/features/library/parse_result.h"

#include <QCoro/QCoroTask>
#include <QString>

// The road that reads pages of the sites needing a signed-in session (in a hidden web view of the
// user's own session) in place of the parse service. The saving code asks canClip of every URL it
// fetches; with no clipper set every URL goes to the parse service.
class ArticleClipper {
public:
    virtual ~ArticleClipper() = default;

    // Decided from the URL alone, without waiting.
    virtual bool canClip(const QString& url) const = 0;
    // Fails with a UserFacingError (WebClipException) when the page cannot be read.
    [[nodiscard]] virtual QCoro::Task<ParseResult> clip(QString url) = 0;
};
