/*
 * Feeds ADR texts to the reader and compares the grid that results. ReadAdrText turns bytes into
 * rows, nacti_adr does the same from a file and tells an unreadable file from a malformed one, and
 * ImportAdr goes on to build the records and types from the grid. The cases in memory fix the line
 * format, and those on disk show what is left of an earlier import when the next one succeeds or
 * fails.
 */
#include "configurator/core/adr_file.h"
#include "configurator/core/adr_import.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace configurator {
namespace {

using namespace std::string_literals;

// A grid row written as its ten cells joined by "|", trailing empty cells left out.
std::string Cells(const TAdrRow& row) {
    // Trimming from the right turns a wholly empty row into "", which is how the cases write the
    // blank row.
    size_t used = kAdrColumns;
    while (used > 0 && row[used - 1].empty()) --used;
    std::string text;
    for (size_t c = 0; c < used; ++c) text += (c ? "|" : "") + row[c];
    return text;
}

// The rows are given for refused texts too, because a failed read also changes the grid: it leaves
// one blank row.
struct TAdrCase {
    const char* name;
    std::string bytes;
    bool read;
    std::vector<std::string> rows;  // the grid's rows afterwards
};

// Rows begin at the first line that starts with "{". The TABs before a text choose its column,
// counted from 0, so "\t\tv\tREAL" puts v in column 2 and REAL in column 3. The last column, the
// size, is filled on a variable line only after KLValue in exactly that spelling. An empty line is
// allowed before the "{" but makes the text malformed after it.
const std::vector<TAdrCase>& Cases() {
    static const std::vector<TAdrCase> cases = {
        {"header lines, empty ones included, are skipped",
         "title\r\n\r\n {not yet\r\n{P\tignored\r\n\tB:T\r\n",
         true,
         {"{P", "|B:T"}},
        {"a variable line fills its columns",
         "{\n\t\tv\tREAL\t0\t100\tr/w\tPAValue\t$1F\textra\n",
         true,
         {"{", "||v|REAL|0|100|r/w|PAValue|$1F"}},
        {"KLValue takes the size",
         "{\n\t\tv\tSTEP\t\t\tr\tKLValue\t12\t2\tmore\n",
         true,
         {"{", "||v|STEP|||r|KLValue|12|2"}},
        {"KLValue in other case takes no size",
         "{\n\t\tv\tSTEP\t\t\tr\tklvalue\t12\t2\n",
         true,
         {"{", "||v|STEP|||r|klvalue|12"}},
        {"KLValue ending after the address",
         "{\n\t\tv\tSTEP\t\t\tr\tKLValue\t12\n",
         true,
         {"{", "||v|STEP|||r|KLValue|12"}},
        {"a variable with only its name is a structure", "{\n\t\ts\n\t\ts.a\tSTEP\n", true, {"{", "||s", "||s.a|STEP"}},
        {"partition and block lines keep only their first field",
         "{\nP\tx\ty\n\tB:PID\tz\n",
         true,
         {"{", "P", "|B:PID"}},
        {"three to nine TABs fill that column only",
         "{\n\t\t\tt\tu\n\t\t\t\t\t\t\t\t\tn\n",
         true,
         {"{", "|||t", "|||||||||n"}},
        {"ten TABs keep nothing", "{\n\t\t\t\t\t\t\t\t\t\tten\n", true, {"{", ""}},
        {"a CR inside a line is dropped", "{\r\nP\ra\r\n\t\tv\r\rw\tST\rEP\r\n", true, {"{", "Pa", "||vw|STEP"}},
        {"the last line counts without a line end", "{\nP", true, {"{", "P"}},
        {"Ctrl+Z ends the file", "{\nP\n\x1a junk\n\n\n"s, true, {"{", "P"}},
        {"Ctrl+Z right after the { line", "{\n\x1a"s, true, {"{"}},
        {"a { line that is the last line gives no row", "head\r\n{P\r\n", true, {""}},
        {"a { line at the very end gives no row", "head\r\n{", true, {""}},
        {"no { line", "a\r\nb\r\n", false, {""}},
        {"an empty file", "", false, {""}},
        {"a blank line after the last data line", "{\r\nP\r\n\r\n", false, {""}},
        {"a line of TABs only", "{\r\n\t\t\r\nP\r\n", false, {""}},
        {"a { after a blank does not end the header", " {\r\n", false, {""}},
        {"a zero byte is text", "{\n\t\tv\0w\tSTEP\n"s, true, {"{", "||v\0w|STEP"s}},
    };
    return cases;
}

TEST(AdrFileTest, LinesBecomeGridRows) {
    for (const TAdrCase& c : Cases()) {
        SCOPED_TRACE(c.name);
        TAdrGrid grid;
        // Every cell is filled beforehand, so one that the reader fails to clear or replace shows
        // up as "old".
        grid.Rows.assign(3, TAdrRow{"old", "old", "old", "old", "old", "old", "old", "old", "old", "old"});
        EXPECT_EQ(ReadAdrText(c.bytes, grid), c.read);
        std::vector<std::string> rows;
        for (const TAdrRow& row : grid.Rows) rows.push_back(Cells(row));
        EXPECT_EQ(rows, c.rows);
    }
}

TEST(AdrFileTest, TheHookRunsOncePerDataLine) {
    TAdrGrid grid;
    int lines = 0;
    ASSERT_TRUE(ReadAdrText(
        "h\n{\nP\n\tB\n", grid, [](void* n) { ++*static_cast<int*>(n); }, &lines));
    // The "{" line counts along with P and B, which makes three; the header line "h" does not.
    EXPECT_EQ(lines, 3);
}

// Each test works in a folder that carries its own name, so files called a.adr in two tests do not
// meet.
class AdrFileOnDisk : public ::testing::Test {
protected:
    void SetUp() override {
        folder_ = std::filesystem::temp_directory_path() /
                  ("adr_file_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(folder_);
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }
    std::string Write(const std::string& name, const std::string& bytes) {
        std::string path = (folder_ / name).string();
        // Binary mode keeps "\n" and Ctrl+Z as they are given. The temporary stream is closed at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << bytes;
        return path;
    }
    std::filesystem::path folder_;
};

// A file that cannot be opened leaves the grid alone, unlike a malformed one, which replaces it
// with a blank row.
TEST_F(AdrFileOnDisk, AMissingFileLeavesTheGridAsItWas) {
    TAdrGrid grid;
    grid.Rows.assign(2, TAdrRow{"kept"});
    EXPECT_EQ(nacti_adr((folder_ / "none.adr").string(), grid), TAdrRead::CannotOpen);
    EXPECT_EQ(grid.Rows.size(), 2u);
    EXPECT_EQ(grid.Rows[1][0], "kept");
}

TEST_F(AdrFileOnDisk, ASecondFileReplacesEveryRow) {
    TAdrGrid grid;
    // The first file is larger in both directions, three rows and all ten columns, so rows or
    // cells left over would show after the second.
    ASSERT_EQ(nacti_adr(Write("a.adr", "{\n\t\tv\tSTEP\t0\t9\tr\tKLValue\t1\t2\n\t\tw\tREAL\n"), grid), TAdrRead::Read);
    ASSERT_EQ(nacti_adr(Write("b.adr", "{\n\t\tv\n"), grid), TAdrRead::Read);
    ASSERT_EQ(grid.Rows.size(), 2u);
    EXPECT_EQ(Cells(grid.Rows[1]), "||v");
    // Even a text without any "{" line clears the rows of the file read before it.
    EXPECT_EQ(nacti_adr(Write("c.adr", "no header\n"), grid), TAdrRead::Malformed);
    ASSERT_EQ(grid.Rows.size(), 1u);
    EXPECT_EQ(Cells(grid.Rows[0]), "");
}

TEST_F(AdrFileOnDisk, AMalformedFileLeavesOneBlankRowWithItsRecordAndKeepsTheTypes) {
    TImportedList list;
    ASSERT_TRUE(ImportAdr(Write("a.adr", "{\nP\n\t\tv\tREAL\t\t\tr\tKLValue\t1\n\t\tw\tSTEP\n"), list));
    // The "{" line gets a record as well: {, P, v and w make four.
    EXPECT_EQ(list.Records.VariableCount(), 4);
    ASSERT_EQ(list.Types.Count(), 2u);
    // The empty line after P makes this file malformed. Grid and records then shrink to a single
    // blank row, while the type table from the first import stays.
    EXPECT_FALSE(ImportAdr(Write("b.adr", "{\nP\n\n"), list));
    ASSERT_EQ(list.Grid.Rows.size(), 1u);
    ASSERT_EQ(list.Records.VariableCount(), 1);
    EXPECT_EQ(list.Records.Variables[0].Level, 3);
    // An original name is three parts joined by "$", so a row with all parts empty gives "$$".
    EXPECT_EQ(list.Records.Variables[0].OriginalName, "$$");
    EXPECT_EQ(list.Types.Count(), 2u);
}

}  // namespace
}  // namespace configurator
