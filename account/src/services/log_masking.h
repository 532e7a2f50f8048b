#pragma once

#include <QString>
#include <exception>
#include <optional>

// An e-mail as logs may show it: "null" when absent or empty, "***" when the "@" is missing or
// among the first two characters, else the first character, "***" and the text from the "@" on.
QString maskEmail(const std::optional<QString>& email);
