#pragma once

// Markdown shaped to keep a parser busy, made in the test instead of kept as files.

#include <QString>

namespace hostile_markdown {

// A table of `columns` × `rows` one-letter cells under a header of as many columns; with `prefix`
// before every line (a quote: "> "). 12,000 columns make about 24 KB a row.
inline QString wideTable(int columns, int rows, const QString& prefix = {})
{
    QString row = prefix + QStringLiteral("|");
    QString delimiter = prefix + QStringLiteral("|");
    for (int c = 0; c < columns; ++c) {
        row += QStringLiteral("a|");
        delimiter += QStringLiteral("-|");
    }
    row += u'\n';
    delimiter += u'\n';
    QString table;
    table.reserve(row.size() * (rows + 2));
    table += row;
    table += delimiter;
    for (int r = 0; r < rows; ++r)
        table += row;
    return table;
}

// About 720 KB and about 3 MB of one table with 12,000 columns.
inline QString wideTable720k()
{
    return wideTable(12'000, 28);
}
inline QString wideTable3m()
{
    return wideTable(12'000, 123);
}

// `depth` quotes inside each other on one line, then a word.
inline QString nestedQuotes(int depth = 200'000)
{
    return QString(depth, u'>') + QStringLiteral(" deep\n");
}

} // namespace hostile_markdown
