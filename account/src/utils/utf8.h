#pragma once

#include <QString>
#include <string>

// Text that leaves Qt for std::string (JSON values, C libraries) is UTF-8. Going back,
// QString::fromStdString reads UTF-8 as well.
inline std::string utf8(const QString& text)
{
    return text.toStdString();
}
