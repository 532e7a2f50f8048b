#pragma once

#include "app/features/library/parse_result.h"

#include <QCoro/QCoroTask>
#include <QString>

// Reads a web page on this machine and extracts its article: the parse road where no parse server
// is set. The app's root hands in the one that loads pages in a hidden page of the site profile.
class PageReader {
public:
    virtual ~PageReader() = default;

    // Fails with ParseException only, its text a Chinese reason the user can act on.
    [[nodiscard]] virtual QCoro::Task<ParseResult> read(QString url) = 0;
};
