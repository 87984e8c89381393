// Steps every element of a list and drops the ones that ended, in one pass.
#pragma once

#include <cstddef>
#include <utility>
#include <vector>

namespace NimbetUI
{
// Calls `step` on every element in order; an element for which it returns false is dropped. The others
// keep their order, and each moves at most once: erasing the ended ones one at a time would move the whole
// rest of the list for each. `step` must not depend on the other elements.
template <typename T, typename Step>
void stepAndDrop(std::vector<T>& items, Step&& step)
{
    std::size_t kept = 0;
    for (std::size_t i = 0; i < items.size(); ++i)
    {
        if (! step(items[i]))
            continue;
        if (kept != i)
            items[kept] = std::move(items[i]);
        ++kept;
    }
    items.erase(items.begin() + (std::ptrdiff_t) kept, items.end());
}
} // namespace NimbetUI
