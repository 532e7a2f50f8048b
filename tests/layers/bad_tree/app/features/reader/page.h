// A feature that includes a lower feature: allowed, so it must not be reported.
#pragma once
#include "app/features/library/article.h"
#include "app/features/reader/share/card.h"
