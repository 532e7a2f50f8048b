#pragma once

#include <QtGlobal>

// A fraction (0.29) shown as whole percent. Both forms take the product as the decimal figure it
// stands for: 0.29 × 100 lands at 28.999… and 0.285 × 100 at 28.499… in binary, yet they read 29.
// A value that is not finite gives 0.

// Truncated towards zero: 0.999 gives 99, 0.29 gives 29.
qint64 truncatedPercent(double fraction);
// Rounded to the nearest whole, halves away from zero: 0.375 gives 38, 0.285 gives 29.
qint64 roundedPercent(double fraction);
