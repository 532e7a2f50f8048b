// A core header that reaches up into a feature: the arrow the checker must report.
#pragma once
#include "app/features/reader/page.h"
