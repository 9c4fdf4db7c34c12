#include "engine/base/instance_slot.h"

#include <algorithm>
#include <vector>

namespace raro {

namespace {
std::vector<void (*)()>& registered()
{
    static std::vector<void (*)()> ends;
    return ends;
}

// More ends than any process makes instances: a bound, should an end keep making new ones.
constexpr std::size_t kMaxEnds = 10000;
}

void detail::registerInstance(void (*end)())
{
    registered().push_back(end);
}

void detail::unregisterInstance(void (*end)())
{
    auto& ends = registered();
    ends.erase(std::remove(ends.begin(), ends.end(), end), ends.end());
}

void endProcessInstances()
{
    auto& ends = registered();
    for (std::size_t i = 0; i < kMaxEnds && !ends.empty(); ++i)
        ends.back()();
}

std::size_t liveProcessInstanceCount()
{
    return registered().size();
}

}
