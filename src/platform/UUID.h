#pragma once

#include <QString>
#include <functional>

// Random UUIDs in their canonical upper-case 8-4-4-4-12 text form.
namespace UUID {
QString make();
void setOverride(std::function<QString()> source); // empty function restores random UUIDs
}
