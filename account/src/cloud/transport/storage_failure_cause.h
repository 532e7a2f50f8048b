#pragma once

#include <QString>
#include <exception>
#include <optional>

// Why a storage request failed, in words the user can act on (Chinese): a storage that is busy
// (503) or asks for fewer requests (429), a missing file (404), a refused password (401, 403), a
// full storage (507), a reply that is unreadable or not the storage's at all, a pause the storage
// asked for. None for a failure without such a cause (another status, a broken connection, a
// local error): each caller says that in its own words.
std::optional<QString> storageFailureCause(const std::exception_ptr& failure);
