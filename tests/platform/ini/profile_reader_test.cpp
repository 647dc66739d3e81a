// A whole section read once must give every key exactly what the platform's single-key read gives.
#include <windows.h>

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini/profile_reader.h"
#include "tests/support/temp_folder.h"

namespace platform {
namespace {

using namespace std::string_literals;
using testsupport::TTempFolder;

// The reference side of the comparison: asks Windows for one key and turns its "default returned"
// answer into an empty optional. The file needs a full path, since Windows looks for a bare name
// in its own directory.
std::optional<std::string> SingleKeyRead(const std::string& file, const std::string& section, const std::string& key) {
    // A default no test value equals, so a missing key can be told from an empty one. The literal
    // is split because "\x01absent" would take the a and b as further hex digits.
    static const char kAbsent[] =
        "\x01"
        "absent"
        "\x01";
    // The size sets the cut the section read has to reproduce: at most 2047 characters and a
    // terminator.
    std::vector<char> buffer(2048);
    DWORD n = GetPrivateProfileStringA(section.c_str(), key.c_str(), kAbsent, buffer.data(),
                                       static_cast<DWORD>(buffer.size()), file.c_str());
    // n is the number of characters copied, without the terminator.
    std::string value(buffer.data(), n);
    if (value == kAbsent) return std::nullopt;
    return value;
}

struct TFileCase {
    const char* name;
    // A std::string rather than a char pointer, because one case has a zero byte inside a line.
    std::string bytes;
    std::vector<std::string> sections;
    // Each key is asked for in each of the case's sections, so many pairs are expected to be
    // absent on both sides.
    std::vector<std::string> keys;
};

// The file contents are raw bytes with explicit line ends, since lone \n and \r, control
// characters and bytes above 0x7f are part of what is compared. No expected values are listed: the
// platform's own answer is the expectation, so a new case needs only bytes, sections and keys.
std::vector<TFileCase> Cases() {
    std::string longA(2100, 'A');
    std::string fill;
    // Lines of up to 32 bytes, such as Nazev#12000=value number 12000 with its line end, add up to
    // roughly 360 KB. A second Nazev#1 is appended after them, so the first one must still win
    // across the whole section.
    for (int i = 1; i <= 12000; ++i) {
        fill += "Nazev#" + std::to_string(i) + "=value number " + std::to_string(i) + "\r\n";
    }
    // The s suffix is essential where the text contains \0: without it the file would end at the x
    // of "x\0y=nul".
    return {
        {"blanks and quotes",
         "[main]\r\n  Key1 = value one  \r\nKEY2=\"quoted\"\r\nkey3=\" spaced quoted \"\r\nkey4=\"unbalanced\r\n"
         "key5=tail\"\r\nkey6='single'\r\nkey7=\"a\"b\"\r\nkey8='mixed\"\r\nkey9=\"\"\r\nkey10=\"\r\n"
         "tab\t=\tv\t\r\nvt=\x0bv\x0b\r\nnb=\xa0v\xa0\r\nk4 = a   b \r\nkey11=a ; not a comment\r\n"
         "ansi=\x8a\x9a\xe8\xf8\xfd\xe1\xed\xe9 \x80\xff\r\n"s,
         {"MAIN", "Main", "main"},
         {"Key1", "key1", "KEY1", "key2", "key3", "key4", "key5", "key6", "key7", "key8", "key9", "key10", "tab", "vt",
          "nb", "k4", "key11", "ansi", "missing"}},
        {"repeated keys, bare keys, empty values, comments",
         "; leading comment\r\n[MAIN]\r\ndup=first\r\nDUP=second\r\nbare\r\nbare=later\r\nempty=\r\nempty=later\r\n"
         "; Hidden=1\r\n  ;Hidden2=1\r\n#hash=2\r\neq==x=y\r\nsp ace = 1\r\n\r\n\r\nafter=blank lines\r\n"s,
         {"MAIN"},
         {"dup", "bare", "empty", "Hidden", "Hidden2", "#hash", "eq", "sp ace", "after", "missing"}},
        {"long values",
         "[MAIN]\r\nlong=" + longA + "\r\nexact=" + std::string(2047, 'x') + "\r\nover=" + std::string(2048, 'y') +
             "\r\nq2046=\"" + std::string(2046, 'b') + "\"\r\nq2047=\"" + std::string(2047, 'c') + "\"\r\nq2048=\"" +
             std::string(2048, 'd') + "\"\r\nq5000='" + std::string(5000, 'e') + "'\r\n",
         {"MAIN"},
         {"long", "exact", "over", "q2046", "q2047", "q2048", "q5000"}},
        {"sections: repeated, padded, odd lines",
         "stray=0\r\n[ MAIN ]\r\na=1\r\n[Typy] junk\r\nb=2\r\n[Promene\r\nc=3\r\n[MAIN]\r\na=second\r\nlater=1\r\n"
         "  [S5]\r\nd=4\r\n[S6]\nlf=1\nlf2=2\rcr=3\rcr2=4\r\n[S8]\r\nx\0y=nul\r\nafter=1\r\n"s,
         {"MAIN", "Typy", "Promene", "S5", "S6", "S8", "missing"},
         {"a", "b", "c", "[Promene", "later", "d", "lf", "lf2", "cr", "cr2", "x", "y", "after", "stray"}},
        {"a section larger than the first buffer",
         "[Promene]\r\n" + fill + "Nazev#1=repeated\r\n",
         {"Promene"},
         {"Nazev#1", "Nazev#6000", "Nazev#11999", "nazev#12000", "Nazev#12001"}},
        {"an empty file", "", {"MAIN"}, {"PocetDacto"}},
    };
}

TEST(ProfileReaderTest, SectionReadMatchesSingleKeyReads) {
    TTempFolder dir;
    std::vector<std::string> reported;
    const TProfileReport log = [&reported](const std::string& line) { reported.push_back(line); };
    int file = 0;
    for (const TFileCase& c : Cases()) {
        // A fresh file name for each case keeps one case's contents from being read for another.
        std::string path = dir.Write("case" + std::to_string(file++) + ".ini", c.bytes);
        for (const std::string& section : c.sections) {
            // Read once per section and then queried for all keys, which is the use being compared
            // with separate single-key reads.
            TIniSection read = ReadProfileSection(path, section.c_str(), log);
            for (const std::string& key : c.keys) {
                // a comment line is a key of its own to the single-key read, and no key of our files starts with ';'
                SCOPED_TRACE(std::string(c.name) + " [" + section + "] " + key);
                EXPECT_EQ(read.Value(key), SingleKeyRead(path, section, key));
            }
        }
    }
    // Missing sections, the empty file and the section that outgrows the first buffer are all
    // ordinary results and must not be reported.
    EXPECT_TRUE(reported.empty());
}

TEST(ProfileReaderTest, SectionBeyondTheLimitKeepsTheWholeLinesThatFit) {
    TTempFolder dir;
    std::vector<std::string> reported;
    const TProfileReport log = [&reported](const std::string& line) { reported.push_back(line); };
    std::string text = "[MAIN]\r\n";
    // Each line is 15 characters, such as key0=0123456789, and takes 16 bytes with its zero.
    for (int i = 0; i < 10; ++i) text += "key" + std::to_string(i) + "=0123456789\r\n";
    std::string path = dir.Write("big.ini", text);
    // 64 bytes hold three lines of 16 and the start of a fourth, which the platform cuts
    TIniSection read = ReadProfileSection(path, "MAIN", log, 64);
    // Four whole lines and the list's closing zero would need 65 bytes, one more than the limit,
    // so only three can be kept.
    EXPECT_EQ(read.LineCount(), 3u);
    EXPECT_EQ(read.Value("key2"), std::optional<std::string_view>("0123456789"));
    // The cut line is dropped as a whole; keeping it would pass off a shortened value as the real
    // one.
    EXPECT_EQ(read.Value("key3"), std::nullopt);
    // Must be an ASSERT, as the next line reads the first entry.
    ASSERT_EQ(reported.size(), 1u);
    EXPECT_NE(reported[0].find(path), std::string::npos);
    // The same file under the default limit gives all ten lines, so the loss above comes from the
    // limit of 64 alone.
    EXPECT_EQ(ReadProfileSection(path, "MAIN", log).LineCount(), 10u);
}

// A source that cannot be read counts as a section without lines, not as an exception, so callers
// fall through to their defaults.
TEST(ProfileReaderTest, MissingFileAndEmptyPathGiveAnEmptySection) {
    TTempFolder dir;
    std::vector<std::string> reported;
    const TProfileReport log = [&reported](const std::string& line) { reported.push_back(line); };
    EXPECT_EQ(ReadProfileSection(dir.Path() + "none.ini", "MAIN", log).LineCount(), 0u);
    EXPECT_EQ(ReadProfileSection("", "MAIN", log).LineCount(), 0u);
    EXPECT_EQ(ReadProfileSection(dir.Path(), "MAIN", log).LineCount(), 0u);  // a folder, not a file
}

struct TFileState {
    std::string bytes;
    FILETIME written = {};
    bool exists = false;
};

TFileState StateOf(const std::string& path) {
    TFileState state;
    WIN32_FILE_ATTRIBUTE_DATA data;
    state.exists = GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &data) != 0;
    if (!state.exists) return state;
    state.written = data.ftLastWriteTime;
    std::ifstream in(path, std::ios::binary);
    state.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return state;
}

// Letting go of the platform's copy, at once for a small file and beside the caller for a large one, writes
// nothing, creates nothing, and the next read gives what the first gave.
TEST(ProfileReaderTest, ReleaseLeavesTheFilesAsTheyAreAndTheNextReadAlike) {
    TTempFolder dir;
    const TProfileReport ignore = [](const std::string&) {};
    std::string large = "[Promene]\r\n";
    for (int i = 1; i <= 40000; ++i) large += "Nazev#" + std::to_string(i) + "=value " + std::to_string(i) + "\r\n";
    const std::string readOnly = dir.Write("readonly.ini", "[MAIN]\r\nKey=ro\r\n");
    ASSERT_TRUE(SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_READONLY));
    struct {
        std::string path;
        const char* section;
        const char* key;
        const char* value;  // none for a missing file
    } cases[] = {
        {dir.Write("small.ini", "[MAIN]\r\nKey = small \r\n"), "MAIN", "key", "small"},
        {dir.Write("large.ini", large), "Promene", "Nazev#39999", "value 39999"},
        {readOnly, "MAIN", "Key", "ro"},
        {dir.Path() + "missing.ini", "MAIN", "Key", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        const TFileState before = StateOf(c.path);
        for (int round = 0; round < 2; ++round) {
            TIniSection read = ReadProfileSection(c.path, c.section, ignore);
            const auto expected = c.value ? std::optional<std::string_view>(c.value) : std::nullopt;
            EXPECT_EQ(read.Value(c.key), expected);
            for (size_t bytes : {size_t(0), size_t(64) << 20}) TProfileRelease release(c.path, bytes);
        }
        const TFileState after = StateOf(c.path);
        EXPECT_EQ(after.exists, before.exists);
        EXPECT_EQ(after.bytes, before.bytes);
        EXPECT_EQ(CompareFileTime(&after.written, &before.written), 0);
    }
    SetFileAttributesA(readOnly.c_str(), FILE_ATTRIBUTE_NORMAL);
}

}  // namespace
}  // namespace platform
