#pragma once

#include "account/src/config/tovani_account_config.h"

#include <QCoro/QCoroTask>

class ShareService;

// Recommends the app to others: its share text goes to the clipboard (the desktop's share) and
// "share_app" is logged. A failure is logged as "调起系统分享失败" and goes no further.
[[nodiscard]] QCoro::Task<> presentShareAppSheet(TovaniAccountConfig config, ShareService& share);
