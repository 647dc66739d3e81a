/*
 * Feeds a tally hand-made values with explicit times in microseconds, so no clock or device is
 * involved. Each value equals the moment of its change, which lets the tally tell which change
 * arrived and how late. Both tests report a value before the window, open it, feed arrivals, close
 * it and then compare the figures.
 */
#include "bench/soak_tally.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace {

using benchsupport::TSoakFigures;
using benchsupport::TSoakTally;

// One item changing every 1000 us at whole thousands; late beyond 500 us. The window runs from 500 to 5500, so
// the changes at 1000 to 5000 are its five.
TSoakTally OneItem() {
    return TSoakTally(
        1, [](size_t, double moment) { return static_cast<int64_t>(std::floor(moment / 1000)); },
        [](size_t, int64_t step) { return static_cast<double>(step) * 1000; }, 500);
}

struct TCase {
    const char* Name;
    std::vector<std::pair<double, double>> Values;  // value (the change's moment), arrival
    uint64_t Delivered, Repeated, Backwards, Late;
};

TEST(SoakTally, CountsEachChangeOfTheWindowOnceAndTheMissingOnesAsLost) {
    // A second 1000 arriving at 1600 counts as Repeated only, though it is 600 us old; 2000
    // arriving at 2600 is both Delivered and Late. An older value after a newer one is Backwards
    // and not Delivered, hence 4 of 5.
    const std::vector<TCase> cases = {
        {"every change", {{1000, 1100}, {2000, 2100}, {3000, 3100}, {4000, 4100}, {5000, 5100}}, 5, 0, 0, 0},
        {"one skipped", {{1000, 1100}, {2000, 2100}, {4000, 4100}, {5000, 5100}}, 4, 0, 0, 0},
        {"the last never came", {{1000, 1100}, {2000, 2100}, {3000, 3100}, {4000, 4100}}, 4, 0, 0, 0},
        {"one twice", {{1000, 1100}, {1000, 1600}, {2000, 2100}, {3000, 3100}, {4000, 4100}, {5000, 5100}}, 5, 1, 0, 0},
        {"one late", {{1000, 1100}, {2000, 2600}, {3000, 3100}, {4000, 4100}, {5000, 5100}}, 5, 0, 0, 1},
        {"an older one after a newer",
         {{2000, 2100}, {1000, 2200}, {3000, 3100}, {4000, 4100}, {5000, 5100}},
         4,
         0,
         1,
         0},
        {"one after the window, arriving in the grace",
         {{1000, 1100}, {2000, 2100}, {3000, 3100}, {4000, 4100}, {5000, 5100}, {6000, 6100}},
         5,
         0,
         0,
         0},
    };
    for (const TCase& c : cases) {
        TSoakTally tally = OneItem();
        tally.Value(0, 0, 100);  // the report at the start, before the window
        tally.Open(500);
        for (size_t i = 0; i < c.Values.size(); ++i) {
            // Only the 6100 arrival gets here, so that case closes the window twice with the same
            // moment, and the second call must not change the figures.
            if (c.Values[i].second > 5500) tally.Close(5500);
            tally.Value(0, c.Values[i].first, c.Values[i].second);
        }
        tally.Close(5500);
        TSoakFigures f = tally.Figures();
        EXPECT_EQ(f.Expected, 5u) << c.Name;
        EXPECT_EQ(f.Delivered, c.Delivered) << c.Name;
        EXPECT_EQ(f.Repeated, c.Repeated) << c.Name;
        EXPECT_EQ(f.Backwards, c.Backwards) << c.Name;
        EXPECT_EQ(f.Late, c.Late) << c.Name;
    }
}

TEST(SoakTally, ItemsOutsideTheTableAreBadAndTheLatenciesGiveTheirPercentiles) {
    // The huge lateness limit keeps these long latencies from mattering as late.
    TSoakTally tally = TSoakTally(
        1, [](size_t, double moment) { return static_cast<int64_t>(std::floor(moment / 1000)); },
        [](size_t, int64_t step) { return static_cast<double>(step) * 1000; }, 1e9);
    tally.Value(0, 0, 0);
    tally.Open(500);
    for (int k = 1; k <= 100; ++k) tally.Value(0, k * 1000.0, k * 1000.0 + k * 1000.0);  // latency k ms
    // The table holds one item, so index 1 is the first outside it.
    tally.Value(1, 1000, 1100);
    tally.Close(100500);
    EXPECT_EQ(tally.Figures().Bad, 1u);
    // Samples lie 1000 us apart, so a tolerance of 100 accepts only the 51st of the 100.
    EXPECT_NEAR(tally.Latencies().Percentile(0.5), 51000, 100);
    EXPECT_NEAR(tally.Latencies().Percentile(0.99), 100000, 100);
    EXPECT_EQ(tally.Latencies().MaxUs(), 100000);
}

}  // namespace
