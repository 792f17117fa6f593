#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "core/json.h"
#include "core/reclaimer.h"

namespace {

std::vector<Json> records(int count) {
    std::vector<Json> values;
    for (int i = 0; i < count; ++i)
        values.push_back(Json{{"station_entry_id", "entry-" + std::to_string(i)},
                              {"times", Json::array({"10:00:00", nullptr})},
                              {"nested", Json{{"track_id", "1"}}}});
    return values;
}

// A worker that ended once its queue ran dry, or that never told a waiter it
// was idle, would hang the second round or the wait.
TEST(Reclaimer, DestroysWhatEveryThreadHandsOverBeforeTheWaitReturns) {
    reclaimer::wait_idle();
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const double before = reclaimer::busy_seconds();
        std::vector<std::thread> senders;
        for (int t = 0; t < 3; ++t)
            senders.emplace_back([] {
                for (int batch = 0; batch < 20; ++batch)
                    reclaimer::dispose(records(200));
            });
        for (std::thread& sender : senders)
            sender.join();
        reclaimer::dispose({});
        reclaimer::wait_idle();
        EXPECT_GT(reclaimer::busy_seconds(), before);
    }
}

} // namespace
