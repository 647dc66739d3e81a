/*
 * Checks how a filter tree is stored in two text files: one holds a line per node, indented by
 * depth, the other two numbers per node, its state and its expanded flag. ReadFilterTree must run
 * first, because ReadFilterStates only fills in nodes that exist, in tree order. SaveFilterFiles
 * and LoadFilterFiles join both steps on disk, with StateFilePath deriving the second name from
 * the first. Results are compared as TreeLines text, where "[2]" is the state, "+" means expanded
 * and a node without a box has no brackets.
 */
#include "configurator/core/filter_files.h"

#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/tree_dump.h"

namespace configurator {
namespace {

using Lines = std::vector<std::string>;
using testsupport::TreeLines;

// EXPECT rather than ASSERT, because ASSERT cannot be used in a function that returns a value.
TTreeNodes TreeOf(const std::string& text) {
    TTreeNodes filter;
    std::string message;
    EXPECT_TRUE(ReadFilterTree(text, filter, message)) << message;
    return filter;
}

TEST(FilterFilesTest, TreeLinesTakeTheirDepthFromLeadingTabsAndBlanks) {
    struct {
        // A std::string, not a char pointer, so that the case with a NUL keeps its full 12 bytes.
        std::string text;
        Lines tree;
    } cases[] = {
        {"", {}},
        {"\r\n", {""}},
        {"A", {"A"}},
        {"A\r\n\tB\r\n\t\tC\r\nD\r\n", {"A", "  B", "    C", "D"}},
        {"A\n\tB\r \tC\rD\r\n\r\n", {"A", "  B", "    C", "D", ""}},
        {"\t\tA\r\n\tB\r\nC\r\n", {"A", "  B", "C"}},  // the first line is a top node whatever its depth
        {"A\r\n\tB\r\n\t\tC\r\n\t\t\tD\r\n\tE\r\n", {"A", "  B", "    C", "      D", "  E"}},
        {"A\r\n\tB x\t \r\n\r\n\tC", {"A", "  B x\t ", "", "  C"}},
        {std::string("A\r\n\tB\0\r\n\tC\r\n", 12), {"A", "  B"}},  // a NUL ends the text
    };
    // A line becomes a child of the nearest earlier line that is less deep. In the last but one
    // case the empty line is itself a top node, so C with its one tab hangs below it and not below
    // A.
    for (const auto& c : cases) EXPECT_EQ(TreeLines(TreeOf(c.text)), c.tree) << c.text;
}

TEST(FilterFilesTest, ALineTwoLevelsTooDeepStopsTheRead) {
    TTreeNodes filter;
    std::string message;
    // Three tabs and a blank make depth 4, while a line after B (depth 1) may be at most 2. The
    // message quotes the text without its indent, and E is not read although it would fit.
    EXPECT_FALSE(ReadFilterTree("A\r\n\tB\r\n\t\t\t C D\r\nE\r\n", filter, message));
    EXPECT_EQ(message, "Invalid level (4) for item \"C D\"");
    EXPECT_EQ(TreeLines(filter), (Lines{"A", "  B"}));
}

TEST(FilterFilesTest, StatesAndFlagsReadNodeByNode) {
    const std::string tree = "A\r\n\tB\r\nC\r\n";
    struct {
        std::string text;
        bool ok;
        Lines tree;
    } cases[] = {
        {"2\r\n1\r\n1\r\n0\r\n-1\r\n0\r\n", true, {"A [2] +", "  B [1]", "C"}},
        {"2\n1\n1\n0\n7\n1\n", true, {"A [2] +", "  B [1]", "C [7] +"}},
        {"2\r1\r1\r0\r-1\r0\r", true, {"A [2] +", "  B [1]", "C"}},
        {"  \t2 rest of line\r\n\r\n\r\n 5\r\n+3 x\r\n0\r\n", true, {"A [2] +", "  B [3]", "C [0]"}},
        {"2147483647\r\n-2\r\n-2147483648\r\n1\r\n", true, {"A [2147483647] +", "  B [-2147483648] +", "C [0]"}},
        {"", true, {"A [0]", "  B [0]", "C [0]"}},
        {"4\r\n1\r\n", true, {"A [4] +", "  B [0]", "C [0]"}},
        {"4\r\n", true, {"A [4]", "  B [0]", "C [0]"}},
        {std::string("2\0"
                     "1\r\n1\r\n0\r\n2\r\n",
                     13),
         true,
         {"A [2] +", "  B [0] +", "C [0]"}},
        {"2\r\n1\r\nx\r\n0\r\n", false, {"A [2] +", "  B", "C"}},
        {"2\r\n1x\r\n", false, {"A [2]", "  B", "C"}},
        {"2\r\n1\r\n2147483648\r\n", false, {"A [2] +", "  B", "C"}},
        {"-2147483649\r\n", false, {"A", "  B", "C"}},
        {"99999999999999999999\r\n", false, {"A", "  B", "C"}},
        {"-\r\n", false, {"A", "  B", "C"}},
        {"$10\r\n", false, {"A", "  B", "C"}},
        {"1\r\n1\r\n1\r\n4294967297\r\n", false, {"A [1] +", "  B [1]", "C"}},
    };
    // A missing number at the end of the text reads as 0, but a malformed or out of range one
    // stops the read and keeps what was stored so far: "2, 1x" leaves A with state 2 and no flag.
    // 4294967297 must fail rather than wrap to 1. In the NUL case the rest of the first line is
    // dropped, so the numbers are 2, 1, 0, 2; its literal is split because "\01" would be a single
    // octal escape.
    for (const auto& c : cases) {
        TTreeNodes filter = TreeOf(tree);
        std::string message;
        EXPECT_EQ(ReadFilterStates(c.text, filter, message), c.ok) << c.text;
        EXPECT_EQ(message, c.ok ? "" : kInvalidNumericInput) << c.text;
        EXPECT_EQ(TreeLines(filter), c.tree) << c.text;
    }
}

TEST(FilterFilesTest, TheStateFileIsNeverTheTreeFile) {
    struct {
        const char* tree;
        const char* state;
    } cases[] = {
        {"C:\\f\\plant.fil", "C:\\f\\plant.fit"},
        {"plant.FIL", "plant.FIt"},
        {"plant", "plantt"},
        {"plant.fit", "plant.fitt"},
        {"plant.FIT", "plant.FITt"},
        {"t", "tt"},
        {"x", "t"},
    };
    for (const auto& c : cases) {
        // The last character is replaced by "t", and where the name already ends in "t" or "T" one
        // is appended instead. Upper case counts too, since plant.FIT and plant.FIt are one file
        // where file names ignore case.
        std::string state = StateFilePath(c.tree);
        EXPECT_EQ(state, c.state) << c.tree;
        EXPECT_NE(state, c.tree);
    }
}

class FilterFilesOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        // The test name in the path keeps tests that run side by side out of each other's folder.
        folder_ = std::filesystem::temp_directory_path() /
                  ("filter_files_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Path(const std::string& name) { return (folder_ / name).string(); }
    std::string Write(const std::string& name, const std::string& bytes) {
        // Binary mode keeps the line ends byte for byte, and the temporary stream is closed at the
        // end of the statement, before a caller reads the file.
        std::ofstream(Path(name), std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Read(const std::string& name) {
        // A file that cannot be opened reads as an empty string.
        std::ifstream in(Path(name), std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    }
    std::filesystem::path folder_;
};

TEST_F(FilterFilesOnDisk, SavedAndLoadedGivesBackTextsDepthsStatesAndFlags) {
    // The second pass writes its tree over the state file of the first, so the passes must stay
    // independent of what is already on disk.
    for (const char* name : {"plant.fil", "plant.fit", "PLANT.FIT"}) {
        TTreeNodes filter;
        int32_t a = filter.Add(kNoNode, "PID", kTicked);
        filter[a].Expanded = true;
        int32_t s = filter.Add(a, "S", INT32_MIN);
        filter.Add(s, std::string(5000, 'L'), INT32_MAX);  // longer than a tree view shows
        int32_t leaf = filter.Add(a, "x\ty", 0);
        filter[leaf].Expanded = true;  // a leaf cannot be expanded in a tree view, but its flag stays
        filter.Add(kNoNode, "", 3);
        filter.Add(kNoNode, " b", kNoBox);  // its blank counts as depth when read
        ASSERT_EQ(SaveFilterFiles(Path(name), filter), "");
        EXPECT_EQ(Read(name), "PID\r\n\tS\r\n\t\t" + std::string(5000, 'L') + "\r\n\tx\ty\r\n\r\n b\r\n") << name;
        // Starts with a node of its own to show that loading replaces the tree instead of adding
        // to it.
        TTreeNodes loaded;
        loaded.Add(kNoNode, "replaced", kTicked);
        ASSERT_EQ(LoadFilterFiles(Path(name), loaded), "");
        EXPECT_EQ(TreeLines(loaded),
                  (Lines{"PID [2] +", "  S [-2147483648]", "    " + std::string(5000, 'L') + " [2147483647]",
                         "  x\ty [0] +", " [3]", "  b"}))
            << name;
    }
    // Pairs of state and flag in tree order: PID 2 and 1, S INT32_MIN and 0, the long text
    // INT32_MAX and 0, then the leaf with 0 and 1.
    EXPECT_EQ(Read("plant.fitt"), "2\r\n1\r\n-2147483648\r\n0\r\n2147483647\r\n0\r\n0\r\n1\r\n3\r\n0\r\n-1\r\n0\r\n");
}

TEST_F(FilterFilesOnDisk, AnEmptyFilterWritesEmptyFiles) {
    ASSERT_EQ(SaveFilterFiles(Path("e.fil"), TTreeNodes()), "");
    EXPECT_EQ(Read("e.fil"), "");
    EXPECT_EQ(Read("e.fit"), "");
    TTreeNodes loaded;
    loaded.Add(kNoNode, "replaced", kTicked);
    EXPECT_EQ(LoadFilterFiles(Path("e.fil"), loaded), "");
    EXPECT_EQ(loaded.Count(), 0);
}

TEST_F(FilterFilesOnDisk, FailuresLeaveWhatWasDoneBefore) {
    TTreeNodes filter;
    filter.Add(kNoNode, "kept", kTicked);
    std::string missing = Path("none.fil");
    // The tree file is opened before the filter is cleared, so a wrong path costs the user
    // nothing.
    EXPECT_EQ(LoadFilterFiles(missing, filter), "Cannot open file " + missing);
    EXPECT_EQ(TreeLines(filter), Lines{"kept [2]"});

    std::string noFolder = Path("no\\such/folder.fil");
    EXPECT_EQ(SaveFilterFiles(noFolder, filter), "Cannot create file " + noFolder);

    Write("lone.fil", "A\r\n\tB\r\n");
    // From here on the tree file can be read, so the old filter is gone even though the call
    // fails; the new nodes simply have no boxes.
    EXPECT_EQ(LoadFilterFiles(Path("lone.fil"), filter), kFileNotFound);
    EXPECT_EQ(TreeLines(filter), (Lines{"A", "  B"}));

    Write("bad.fil", "A\r\n\t\tB\r\n");
    Write("bad.fit", "2\r\n1\r\n");
    // A stays without a box although bad.fit holds a state for it: a failed tree read ends the
    // load before the states.
    EXPECT_EQ(LoadFilterFiles(Path("bad.fil"), filter), "Invalid level (2) for item \"B\"");
    EXPECT_EQ(TreeLines(filter), Lines{"A"});

    Write("text.fil", "A\r\nB\r\n");
    Write("text.fit", "2\r\n1\r\nno\r\n");
    EXPECT_EQ(LoadFilterFiles(Path("text.fil"), filter), kInvalidNumericInput);
    EXPECT_EQ(TreeLines(filter), (Lines{"A [2] +", "B"}));

    // the state file's place taken by a folder
    Write("dir.fil", "A\r\n");
    std::filesystem::create_directory(Path("dir.fit"));
    // The wording is left open, because platforms differ in whether opening a folder or reading
    // from it is what fails.
    EXPECT_NE(LoadFilterFiles(Path("dir.fil"), filter), "");
    EXPECT_EQ(TreeLines(filter), Lines{"A"});
}

}  // namespace
}  // namespace configurator
