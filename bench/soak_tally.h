#pragma once
// What one soak client makes of the values that reach it, without any platform call. Each item changes once per
// period at a known moment and is read as the moment of its last change, so a value names its change. A change of
// the measured window [from, to] counts as delivered when a callback carries it; one that never arrives (the next
// one came instead, or nothing came before the end) counts as lost. With a period of at least twice the update rate
// every change stands through at least one tick, so a lost change is one the server never reported.
#include <algorithm>
#include <cstdint>
#include <functional>
#include <vector>

namespace benchsupport {

// Latencies in steps of 0.1 ms up to a minute; longer ones share the last bucket, the longest is kept exactly.
class TLatencyHistogram {
public:
    void Add(double microseconds) {
        double bucket = std::max(0.0, microseconds / kStepUs);
        counts_[std::min(counts_.size() - 1, static_cast<size_t>(bucket))]++;
        ++total_;
        maxUs_ = std::max(maxUs_, microseconds);
    }
    // The latency under which the share of all values lies; 0 without values.
    double Percentile(double share) const {
        if (total_ == 0) return 0;
        uint64_t wanted = std::min(total_ - 1, static_cast<uint64_t>(share * static_cast<double>(total_)));
        uint64_t seen = 0;
        for (size_t i = 0; i < counts_.size(); ++i) {
            seen += counts_[i];
            if (seen > wanted) return (static_cast<double>(i) + 0.5) * kStepUs;
        }
        return maxUs_;
    }
    double MaxUs() const { return maxUs_; }

private:
    static constexpr double kStepUs = 100;
    std::vector<uint32_t> counts_ = std::vector<uint32_t>(600000);
    uint64_t total_ = 0;
    double maxUs_ = 0;
};

struct TSoakFigures {
    uint64_t Expected = 0;   // changes of the window, over all items
    uint64_t Delivered = 0;  // of those, the ones a callback carried
    uint64_t Repeated = 0;   // values that arrived again after the first time, refreshes aside
    uint64_t Backwards = 0;  // values older than one already seen
    uint64_t Bad = 0;        // item errors, other types, qualities other than good
    uint64_t Late = 0;       // delivered later than the bound after their change
    uint64_t Callbacks = 0;  // in the window
};

class TSoakTally {
public:
    // stepOf(item, moment) is the number of the item's last change at the moment, momentOf(item, step) that change's
    // moment; lateUs the bound of an on-time delivery.
    TSoakTally(size_t items, std::function<int64_t(size_t, double)> stepOf,
               std::function<double(size_t, int64_t)> momentOf, double lateUs)
        : stepOf_(std::move(stepOf)), momentOf_(std::move(momentOf)), lateUs_(lateUs), last_(items, kNone) {}

    // The window opens: changes after this moment count.
    void Open(double moment) {
        open_ = true;
        from_ = moment;
    }
    // The window closes at the moment; changes after it no longer count, those before may still arrive.
    void Close(double moment) {
        closed_ = true;
        to_ = moment;
    }

    void Callback() {
        if (open_ && !closed_) ++figures_.Callbacks;
    }
    void Bad() { ++figures_.Bad; }

    // A good value of the item, arriving at the moment.
    void Value(size_t item, double value, double arrival) {
        if (item >= last_.size()) {
            ++figures_.Bad;
            return;
        }
        int64_t step = stepOf_(item, value + 0.5);
        int64_t& last = last_[item];
        if (last == kNone || !open_) {
            if (step <= last || last == kNone) ++startReports_;
            last = std::max(last, step);
            return;
        }
        if (step == last) {
            ++figures_.Repeated;
            return;
        }
        if (step < last) {
            ++figures_.Backwards;
            return;
        }
        last = step;
        double moment = momentOf_(item, step);
        if (moment <= from_ || (closed_ && moment > to_)) return;
        ++figures_.Delivered;
        double latency = arrival - moment;
        latencies_.Add(latency);
        if (latency > lateUs_) ++figures_.Late;
    }

    // After Close and a grace for the last changes to arrive.
    TSoakFigures Figures() const {
        TSoakFigures figures = figures_;
        figures.Expected = 0;
        for (size_t item = 0; item < last_.size(); ++item)
            figures.Expected += static_cast<uint64_t>(stepOf_(item, to_) - stepOf_(item, from_));
        return figures;
    }
    const TLatencyHistogram& Latencies() const { return latencies_; }
    // Values before the window that were an item's first or came again: the reports of a group's start (the refresh
    // of a new sink, the first tick after activation), which the window must not see.
    uint64_t StartReports() const { return startReports_; }

private:
    static constexpr int64_t kNone = INT64_MIN;
    std::function<int64_t(size_t, double)> stepOf_;
    std::function<double(size_t, int64_t)> momentOf_;
    double lateUs_;
    std::vector<int64_t> last_;
    bool open_ = false;
    bool closed_ = false;
    double from_ = 0;
    double to_ = 0;
    TSoakFigures figures_;
    uint64_t startReports_ = 0;
    TLatencyHistogram latencies_;
};

}  // namespace benchsupport
