/*
 * Checks the log's stamp against the user's own Windows formats, then drives TServerLog on real
 * files in a temporary folder. A message goes in through Main or Paket, is stamped and appended to
 * that call's file, and a Main line also waits in a queue that TakeViewLines empties. The tests
 * read the files back and compare them with the messages and with what the queue gave. The last
 * test does so with eight writers and one reader running together, so file and queue have to agree
 * on the order of lines.
 */
#include "bridge/server_log.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <thread>

#include "bridge/log_stamp.h"
#include "tests/support/log_files.h"
#include "tests/support/temp_folder.h"

using testsupport::FileExists;
using testsupport::FileLines;
using testsupport::ReadFileBytes;

namespace {

using testsupport::TTempFolder;

// The expected text is asked from Windows with the user's locale, so the test holds under whatever
// regional settings it runs.
std::string DateOf(const SYSTEMTIME& t) {
    char text[128];
    GetDateFormatA(LOCALE_USER_DEFAULT, DATE_SHORTDATE, &t, nullptr, text, sizeof text);
    return text;
}

std::string TimeOf(const SYSTEMTIME& t) {
    char text[128];
    GetTimeFormatA(LOCALE_USER_DEFAULT, 0, &t, nullptr, text, sizeof text);
    return text;
}

// The time is left out when hour, minute and second are all zero. Milliseconds do not count:
// 0:00:00.500 gives the date alone, while 0:00:01 gives date and time.
TEST(LogStamp, UserFormatsAndNoTimeAtMidnight) {
    SYSTEMTIME t{};
    t.wYear = 2026;
    t.wMonth = 12;
    t.wDay = 21;
    t.wDayOfWeek = 1;
    struct Case {
        WORD hour, minute, second, milliseconds;
        bool with_time;
    };
    const Case cases[] = {{0, 0, 0, 0, false}, {0, 0, 0, 500, false}, {0, 0, 1, 0, true},
                          {0, 1, 0, 0, true},  {12, 0, 0, 0, true},   {23, 59, 59, 999, true}};
    for (const Case& c : cases) {
        t.wHour = c.hour;
        t.wMinute = c.minute;
        t.wSecond = c.second;
        t.wMilliseconds = c.milliseconds;
        std::string expected = c.with_time ? DateOf(t) + " " + TimeOf(t) : DateOf(t);
        EXPECT_EQ(bridge::FormatLogStamp(t), expected) << c.hour << ":" << c.minute << ":" << c.second;
    }
    // Two empty texts would compare equal too, so the date has to be shown to hold something.
    EXPECT_FALSE(DateOf(t).empty());
}

TEST(ServerLog, FilesAreCreatedSeparatelyAndOnlyAppended) {
    TTempFolder folder;
    {
        // The scope destroys this log before the second one opens the same folder, as a restart of
        // the program would.
        bridge::TServerLog log(folder.Path());
        // Constructing the log creates nothing; a file appears with the first line written to it.
        EXPECT_FALSE(FileExists(log.MainPath()));
        log.Main("first");
        EXPECT_TRUE(FileExists(log.MainPath()));
        EXPECT_FALSE(FileExists(log.PaketPath()));
        log.Paket("frame");
        EXPECT_TRUE(FileExists(log.PaketPath()));
        log.Main("second  ");
        // An empty message still makes a line, its stamp followed by " : ". The trailing blanks of
        // the message before it are kept as well.
        log.Main("");
    }
    bridge::TServerLog restarted(folder.Path());  // a later start of the program
    restarted.Main("third");

    auto main_lines = FileLines(ReadFileBytes(folder.Path() + "dacto_log.txt"));
    ASSERT_EQ(main_lines.size(), 4u);
    const char* const suffixes[] = {" : first", " : second  ", " : ", " : third"};
    for (size_t i = 0; i < main_lines.size(); ++i) {
        const std::string& line = main_lines[i];
        // Without this check a line shorter than its suffix would make the subtraction below wrap
        // around, and substr would throw instead of reporting the line.
        ASSERT_GE(line.size(), std::string(suffixes[i]).size());
        EXPECT_EQ(line.substr(line.size() - std::string(suffixes[i]).size()), suffixes[i]) << line;
    }
    auto paket = ReadFileBytes(folder.Path() + "paket_log.txt");
    ASSERT_EQ(FileLines(paket).size(), 1u);
    // " : frame\r\n" is ten characters: three for the separator, five for the word and two for the
    // line end.
    EXPECT_EQ(paket.substr(paket.size() - 10), " : frame\r\n");
    EXPECT_EQ(ReadFileBytes(folder.Path() + "dacto_log.txt").back(), '\n');
}

TEST(ServerLog, LineIsStampOfTheCallAndMessage) {
    TTempFolder folder;
    bridge::TServerLog log(folder.Path());
    // The clock may move on to the next second during the call, so stamps are taken on both sides
    // and the line may carry either.
    std::string before = bridge::LocalLogStamp();
    log.Main("*** Nove spusteni programu ***");
    std::string after = bridge::LocalLogStamp();
    auto lines = FileLines(ReadFileBytes(log.MainPath()));
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_TRUE(lines[0] == before + " : *** Nove spusteni programu ***" ||
                lines[0] == after + " : *** Nove spusteni programu ***")
        << lines[0];
    auto view = log.TakeViewLines();
    ASSERT_EQ(view.size(), 1u);
    // The view gets the very text written to the file, stamp included.
    EXPECT_EQ(view[0], lines[0]);
}

TEST(ServerLog, FileHeldByAnotherProgramLosesOnlyThoseLines) {
    TTempFolder folder;
    bridge::TServerLog log(folder.Path());
    log.Main("before");
    // Share mode 0 shuts out other opens until CloseHandle. It also fails if the file is already
    // open, so the assertion below shows that the log keeps no handle between calls.
    HANDLE holder =
        CreateFileA(log.MainPath().c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(holder, INVALID_HANDLE_VALUE);
    log.Main("while held");
    CloseHandle(holder);
    log.Main("after");
    auto lines = FileLines(ReadFileBytes(log.MainPath()));
    // The line refused by the held file is not written later; "after" follows "before" directly.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[0].find(" : before"), std::string::npos);
    EXPECT_NE(lines[1].find(" : after"), std::string::npos);
    auto view = log.TakeViewLines();  // the view keeps every line
    ASSERT_EQ(view.size(), 3u);
    EXPECT_NE(view[1].find(" : while held"), std::string::npos);
}

// Main answers true when the view has to be woken. Further lines answer false while that wake is
// still to be served, and TakeViewLines starts a new batch.
TEST(ServerLog, OneWakePerBatchOfViewLines) {
    TTempFolder folder;
    bridge::TServerLog log(folder.Path());
    EXPECT_TRUE(log.Main("a"));
    EXPECT_FALSE(log.Main("b"));
    EXPECT_EQ(log.TakeViewLines().size(), 2u);
    EXPECT_TRUE(log.Main("c"));
    // "c" is still queued here, yet "d" asks for a wake again, because the earlier one was
    // reported as lost.
    log.WakeLost();
    EXPECT_TRUE(log.Main("d"));
    for (int i = 0; i < 500; ++i) log.Main("flood " + std::to_string(i));
    auto view = log.TakeViewLines();  // only what the view could show waits for it
    // By now "c", "d" and 500 flood lines, 502 in all, have been queued since the last take. The
    // result is cut to kViewLines and ends with the newest line, so the oldest ones gave way.
    ASSERT_EQ(view.size(), bridge::TServerLog::kViewLines);
    EXPECT_NE(view.back().find(" : flood 499"), std::string::npos);
}

// Parses "<stamp> : T<thread> L<line> <payload>"; false when the line is not whole.
bool ParseThreadLine(const std::string& line, int& thread, int& index) {
    // The search starts at the separator because the stamp before it varies in length with the
    // locale.
    size_t at = line.find(" : T");
    if (at == std::string::npos) return false;
    char payload[64] = {};
    // The width 63 leaves room in the buffer for the terminating zero.
    if (std::sscanf(line.c_str() + at, " : T%d L%d %63s", &thread, &index, payload) != 3) return false;
    // A line cut short or mixed with another thread's would not show exactly forty x's here.
    return std::string(payload) == std::string(40, 'x');
}

TEST(ServerLog, LinesFromManyThreadsArriveWholeAndInOrder) {
    TTempFolder folder;
    bridge::TServerLog log(folder.Path());
    constexpr int kThreads = 8;
    constexpr int kLines = 300;
    std::atomic<bool> done{false};
    // Filled by the viewer thread alone and read here only after its join, so it needs no lock.
    std::vector<std::string> viewed;
    std::thread viewer([&] {  // takes lines as the main thread would, while the writers run
        while (!done) {
            for (auto& line : log.TakeViewLines()) viewed.push_back(std::move(line));
            std::this_thread::yield();
        }
        // Lines may arrive between the last take and the end of the loop. The writers have
        // finished before done is set, so this take gets the rest.
        for (auto& line : log.TakeViewLines()) viewed.push_back(std::move(line));
    });
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t)
        writers.emplace_back([&log, t] {
            for (int i = 0; i < kLines; ++i) {
                std::string message = "T" + std::to_string(t) + " L" + std::to_string(i) + " " + std::string(40, 'x');
                // Odd indexes go to both files, which mixes the two kinds of write within one
                // thread. That makes 150 lines per thread and 8 * 150 = 1200 in the second file.
                if (i % 2) log.Paket(message);
                log.Main(message);
            }
        });
    for (auto& w : writers) w.join();
    done = true;
    viewer.join();

    auto lines = FileLines(ReadFileBytes(log.MainPath()));
    ASSERT_EQ(lines.size(), static_cast<size_t>(kThreads * kLines));
    // Holds the index expected next from each thread. Threads may interleave freely, but within
    // one thread the indexes must run 0, 1, 2 without a gap or a repeat.
    std::vector<int> next(kThreads, 0);
    for (const auto& line : lines) {
        int thread = -1, index = -1;
        ASSERT_TRUE(ParseThreadLine(line, thread, index)) << line;
        ASSERT_TRUE(thread >= 0 && thread < kThreads);
        EXPECT_EQ(index, next[thread]) << line;
        next[thread] = index + 1;
    }
    EXPECT_EQ(FileLines(ReadFileBytes(log.PaketPath())).size(), static_cast<size_t>(kThreads * kLines / 2));

    // the view saw the file's lines in the file's order, ending with its last line
    ASSERT_FALSE(viewed.empty());
    EXPECT_EQ(viewed.back(), lines.back());
    // The queue is bounded, so the viewer may have missed lines and the two lists need not be
    // equal. The position in the file's lines only moves forward, so a viewed line that came early
    // or twice runs off the end. Thread and index make each line unique.
    size_t at = 0;
    for (const auto& line : viewed) {
        while (at < lines.size() && lines[at] != line) ++at;
        ASSERT_LT(at, lines.size()) << "out of order: " << line;
        ++at;
    }
}

}  // namespace
