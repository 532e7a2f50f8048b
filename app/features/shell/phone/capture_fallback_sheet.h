#pragma once

#include "app/features/library/article.h"

#include <QCoro/QCoroTask>

class QWidget;

// Offers the in-app browser for a saved article whose body was not fetched: true when the user
// chose it; any other close is false.
[[nodiscard]] QCoro::Task<bool> showCaptureFallbackSheet(QWidget* context, Article article);
