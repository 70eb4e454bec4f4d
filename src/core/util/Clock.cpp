/*
 * Supplies the process-wide Clock: SystemClock returns one shared object, made on the first call,
 * that reads std::chrono's steady clock for intervals and its system clock for dates.
 */
#include "core/util/Clock.h"

#include <chrono>

namespace {

class MachineClock final : public Clock
{
public:
    std::int64_t SteadyMs() const override
    {
        using namespace std::chrono;
        return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
    }

    std::int64_t WallSeconds() const override
    {
        using namespace std::chrono;
        return duration_cast<seconds>(system_clock::now().time_since_epoch()).count();
    }
};

} // namespace

Clock& SystemClock()
{
    static MachineClock clock;
    return clock;
}
