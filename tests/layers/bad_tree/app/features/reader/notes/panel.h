// Two subfolders of one feature that include each other: the cycle the checker must report.
#pragma once
#include "app/features/reader/share/card.h"
