#pragma once

#include <QtGlobal>
#include <functional>
#include <optional>

// How far this process's resident memory rose above where it stood while `work` ran, in bytes
// (Linux: the peak is reset through /proc/self/clear_refs first). None where the peak cannot be
// reset, so a test that needs it can skip.
std::optional<qint64> residentGrowthDuring(const std::function<void()>& work);
