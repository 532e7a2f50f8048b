// Each arrow of this pair is allowed on its own; together they form a folder cycle.
#pragma once
#include "app/core/theme/palette.h"
