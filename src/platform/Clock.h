#pragma once

#include <QDateTime>
#include <functional>

// The wall clock. Tests replace it to pin "now"; app code always asks here.
namespace Clock {
QDateTime now(); // UTC, millisecond precision
void setOverride(std::function<QDateTime()> source); // empty function restores the real clock
}
