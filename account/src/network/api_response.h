#pragma once

#include "account/src/network/json_kit.h"

#include <QString>
#include <functional>
#include <optional>

// The account server's reply envelope: `code` (600 is success, -1 when unreadable), `msg` and
// the converted `data`.
template <typename T>
struct ApiResponse {
    int code = -1;
    QString msg;
    std::optional<T> data;

    bool succeeded() const { return code == 600; }

    // `convert` sees `data` only when it is present and not null; what it throws passes on.
    static ApiResponse fromJson(const Json& object, const std::function<T(const Json&)>& convert)
    {
        ApiResponse response;
        response.code = static_cast<int>(jsonInt(jsonField(object, "code"), -1));
        response.msg = jsonString(jsonField(object, "msg"));
        const Json* data = jsonField(object, "data");
        if (data != nullptr && !data->is_null())
            response.data = convert(*data);
        return response;
    }
};
