// Import of a large address list, save and open of its device file, as the configurator does them.
#include <windows.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "configurator/core/adr_import.h"
#include "configurator/core/device_file.h"
#include "configurator/device_files.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace configurator;

// Seconds on the performance counter. Its zero point is arbitrary, so only the difference of two
// readings means anything.
double Now() {
    LARGE_INTEGER f, t;
    QueryPerformanceFrequency(&f);
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(f.QuadPart);
}

// Partitions of 20 blocks of 50 variables each, with the types and addressing kinds of a real list.
std::string AdrText(int variables) {
    const char* types[] = {"STEP", "REAL", "Binary", "TIME", "DELTATIME", "xEnm", "deg_C", "DATE"};
    std::string text = "address list\r\n{Header\r\n";
    for (int v = 0; v < variables; ++v) {
        // Depth is given by tabs: none for a partition, one for a block, two for a variable.
        // Headings come before the variable that starts them, so v = 1000 first writes Part1, then
        // Block20, then var.1000.
        if (v % 1000 == 0) text += "Part" + std::to_string(v / 1000) + "\r\n";
        if (v % 50 == 0) text += "\tBlock" + std::to_string(v / 50) + ":PID\r\n";
        // Every third variable is a KLValue and carries one more column, the 2 at the end of its
        // line; the others are PAValue and stop at the address.
        bool kl = v % 3 == 0;
        text += "\t\tvar." + std::to_string(v) + ":x\t" + types[v % 8] + "\t0\t100\tr/w\t" +
                (kl ? "KLValue" : "PAValue") + "\t" + std::to_string(v % 65536) + (kl ? "\t2" : "") + "\r\n";
    }
    return text;
}

struct TFigures {
    double import, save, resave, open;
    int exported;
};

// One full pass: import, choose, save, change one name, save again, then open over a second
// import. The run number is part of the .ini name, so the first save of each run meets no file
// from an earlier run.
TFigures Run(const testsupport::TTempFolder& folder, int variables, int run) {
    std::string adr = folder.Write("list" + std::to_string(variables) + ".adr", AdrText(variables));
    std::string ini = folder.Path() + "device" + std::to_string(variables) + "_" + std::to_string(run) + ".ini";
    TFigures f{};
    TImportedList list;
    double t0 = Now();
    if (!ImportAdr(adr, list)) std::printf("import failed\n");
    double t1 = Now();
    // Runs after t1 is taken, so the save figure includes this pass over the records.
    for (TVariable& v : list.Records.Variables) v.Selected = v.Level == 3;
    std::string message = SaveDeviceFile(ini, TDeviceSettings(), list.Types, list.Records);
    double t2 = Now();
    if (!message.empty()) std::printf("save failed: %s\n", message.c_str());
    // the usual case: the same file saved again, every old line looked at
    list.Records.Variables[3].Name = "renamed";
    double r0 = Now();
    message = SaveDeviceFile(ini, TDeviceSettings(), list.Types, list.Records);
    double r1 = Now();
    if (!message.empty()) std::printf("save failed: %s\n", message.c_str());
    TImportedList opened;
    // The file is opened onto a newly imported list, which has none of the choices made above.
    // This import ends before t3 and is not part of the open figure.
    ImportAdr(adr, opened);
    double t3 = Now();
    auto sections = ReadDeviceFile(ini, message);
    TDeviceSettings settings;
    if (sections) {
        ApplyDeviceFile(sections->Main, sections->Types, sections->Variables, settings, opened.Types, opened.Records);
    }
    double t4 = Now();
    f.import = t1 - t0;
    f.save = t2 - t1;
    f.resave = r1 - r0;
    f.open = t4 - t3;
    // Counts the variables chosen after the open, which shows how many choices came back from the
    // file.
    for (const TVariable& v : opened.Records.Variables) f.exported += v.Selected ? 1 : 0;
    return f;
}

// Each figure gets its own minimum, so import and save may come from different runs. At least one
// run is needed, because all[0] is the starting value.
TFigures Best(const testsupport::TTempFolder& folder, int variables, int runs) {
    std::vector<TFigures> all;
    for (int r = 0; r < runs; ++r) all.push_back(Run(folder, variables, r));
    // the shortest run: the machine's other load only ever adds time
    auto best = [&](double TFigures::*field) {
        double shortest = all[0].*field;
        for (const TFigures& f : all) shortest = std::min(shortest, f.*field);
        return shortest;
    };
    return TFigures{best(&TFigures::import), best(&TFigures::save), best(&TFigures::resave), best(&TFigures::open),
                    all[0].exported};
}

}  // namespace

int main() {
    testsupport::TTempFolder folder;
    const int runs = 7;
    TFigures half = Best(folder, 25000, runs);
    TFigures full = Best(folder, 50000, runs);
    for (const auto& [n, f] : {std::pair<int, TFigures>{25000, half}, {50000, full}}) {
        std::printf(
            "%d variable lines, best of %d: import %.3f s, save %.3f s, save over it %.3f s, open %.3f s (%d chosen "
            "again)\n",
            n, runs, f.import, f.save, f.resave, f.open, f.exported);
    }
    // Twice the variables should take about twice the time: 0.40 s and 0.84 s would print x2.10,
    // within the goal, while a quadratic cost would come near x4.
    std::printf(
        "save time from 25000 to 50000: new file x%.2f, over the old one x%.2f (goal at most 2.2, each under "
        "2 s)\n",
        full.save / half.save, full.resave / half.resave);
    return 0;
}
