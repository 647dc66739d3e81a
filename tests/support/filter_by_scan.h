#pragma once
// The filter applied the slow and plain way, every node against every record, nodes in order: what the
// application must give, however it gets there.
#include <cstdint>
#include <string>

#include "configurator/core/tree_nodes.h"
#include "configurator/core/variables.h"

namespace testsupport {

inline void ApplyByScan(const configurator::TTreeNodes& filter, configurator::TVariableRecords& records) {
    auto names = [&](const std::string& type, int32_t node) {
        for (configurator::TVariable& v : records.Variables) {
            if (v.Level == 3 && v.BlockType == type && v.VariableName == filter[node].Text) {
                v.Visible = filter[node].State != configurator::kUnticked;
            }
        }
    };
    for (int32_t t = filter.FirstTop(); t != configurator::kNoNode; t = filter[t].Next) {
        for (configurator::TVariable& v : records.Variables) {
            if (v.Level == 2 && v.BlockType == filter[t].Text) v.Visible = filter[t].State != configurator::kUnticked;
        }
        for (int32_t c = filter[t].FirstChild; c != configurator::kNoNode; c = filter[c].Next) {
            names(filter[t].Text, c);
            for (int32_t m = filter[c].FirstChild; m != configurator::kNoNode; m = filter[m].Next) {
                names(filter[t].Text, m);
                for (int32_t s = filter[m].FirstChild; s != configurator::kNoNode; s = filter[s].Next)
                    names(filter[t].Text, s);
            }
        }
    }
}

}  // namespace testsupport
