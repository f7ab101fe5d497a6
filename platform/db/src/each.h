#pragma once
// Calling every member of a list that the calls may change (a listener that leaves it): from a
// copy, kept on the stack for the usual few, so a notification allocates nothing.
#include <algorithm>
#include <cstddef>
#include <vector>

namespace db::detail {

template <class T, class F>
void forEachOfCopy(const std::vector<T*>& items, F&& f) {
    constexpr std::size_t kOnStack = 4;
    T* few[kOnStack];
    std::vector<T*> many;
    T* const* list = few;
    const std::size_t n = items.size();
    if (n <= kOnStack)
        std::copy(items.begin(), items.end(), few);
    else
        list = (many = items).data();
    for (std::size_t i = 0; i < n; ++i) f(list[i]);
}

}  // namespace db::detail
