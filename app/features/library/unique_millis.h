#pragma once

#include <QtGlobal>

// Epoch milliseconds that are never issued twice: the numbers of new ids and the time stamps of
// writes that must not collide. Strictly increasing within a run, even when the clock stands still
// or goes back. Used from the UI thread only.
class UniqueMillis {
public:
    // `nowMs` when it is above every value issued so far, else the last one plus 1.
    qint64 next(qint64 nowMs);
    // Counts `value` as issued (an id chosen above what next() gave), so no later value repeats it.
    void reserve(qint64 value);

private:
    qint64 last_ = 0;
};
