// The string and interface enumerators, in process.
#include <gtest/gtest.h>

#include "opcserver/OpcEngineServer_Enumerators.h"
#include "platform/win/task_mem.h"
#include "tests/opcserver/OpcEngineComTestSupport.h"

using namespace opcserver;
using namespace opctest;
using platform::TComPtr;

namespace {

// Drives the string and interface enumerators directly, without a server, and checks position,
// results and ownership together. A helper supplies three strings, and another calls Next, copies
// the strings out and frees the originals as a client would. The position moves with Next and
// Skip, goes back with Reset and is carried into a Clone. For interfaces the reference counts show
// who owns what, and the last test covers counts too large for an array of pointers.
TComPtr<TStringsEnumerator> ThreeStrings() {
    TComPtr<TStringsEnumerator> e(new TStringsEnumerator);
    e->Strings = {L"Pump", L"Valve \x010C", L"Tank"};
    return e;
}

// Next(celt) as a client sees it: the strings and the result.
std::vector<std::wstring> NextStrings(IEnumString* e, ULONG celt, HRESULT& result) {
    // One slot more than asked for stays null as a guard, and it also gives a count of 0 a valid
    // array to pass.
    std::vector<LPOLESTR> slots(celt + 1, nullptr);
    ULONG fetched = 99;
    result = e->Next(celt, slots.data(), &fetched);
    std::vector<std::wstring> got;
    for (ULONG i = 0; i < fetched; ++i) {
        // The client owns each returned string; this frees it at the end of the turn, after the
        // copy below was made.
        platform::TTaskString owner(slots[i]);
        got.emplace_back(slots[i]);
    }
    EXPECT_EQ(slots[fetched], nullptr);  // nothing written past the fetched ones
    return got;
}

}  // namespace

TEST(StringsEnumerator, NextSkipResetAndCloneFollowThePosition) {
    auto e = ThreeStrings();
    HRESULT hr;
    EXPECT_EQ(NextStrings(e.get(), 2, hr), (std::vector<std::wstring>{L"Pump", L"Valve \x010C"}));
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(NextStrings(e.get(), 2, hr), (std::vector<std::wstring>{L"Tank"}));
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_TRUE(NextStrings(e.get(), 2, hr).empty());
    EXPECT_EQ(hr, S_FALSE);
    ASSERT_EQ(e->Reset(), S_OK);
    // Skipping past the end reports S_FALSE and stays at the end, so the next call finds nothing.
    EXPECT_EQ(e->Skip(5), S_FALSE);
    EXPECT_TRUE(NextStrings(e.get(), 1, hr).empty());
    ASSERT_EQ(e->Reset(), S_OK);
    NextStrings(e.get(), 1, hr);
    TComPtr<IEnumString> clone;
    // The clone starts at position 1 like its source. Both then return the second string, so
    // advancing one doesn't move the other.
    ASSERT_EQ(e->Clone(clone.Out()), S_OK);
    EXPECT_EQ(NextStrings(clone.get(), 1, hr), (std::vector<std::wstring>{L"Valve \x010C"}));
    EXPECT_EQ(NextStrings(e.get(), 1, hr), (std::vector<std::wstring>{L"Valve \x010C"}));
}

TEST(StringsEnumerator, SkipCountsNearTwoToTheThirtyTwoStopAtTheEnd) {
    for (ULONG skip : {0xFFFFFFFFu, 0xFFFFFFFEu, 0x80000000u}) {
        auto e = ThreeStrings();
        HRESULT hr;
        // The wrap needs a position other than 0: from 1, adding 0xFFFFFFFF in 32 bits gives 0 and
        // would start the list again.
        NextStrings(e.get(), 1, hr);
        EXPECT_EQ(e->Skip(skip), S_FALSE) << skip;
        EXPECT_TRUE(NextStrings(e.get(), 1, hr).empty()) << skip;
        EXPECT_EQ(hr, S_FALSE);
    }
    auto e = ThreeStrings();
    // Landing exactly on the end is a full skip and therefore S_OK, unlike going one further.
    EXPECT_EQ(e->Skip(3), S_OK);
    EXPECT_EQ(e->Skip(0), S_OK);
}

TEST(StringsEnumerator, EmptyEnumerator) {
    TComPtr<TStringsEnumerator> e(new TStringsEnumerator);
    HRESULT hr;
    EXPECT_TRUE(NextStrings(e.get(), 1, hr).empty());
    EXPECT_EQ(hr, S_FALSE);
    EXPECT_TRUE(NextStrings(e.get(), 0, hr).empty());
    EXPECT_EQ(hr, S_OK);
    EXPECT_EQ(e->Skip(0), S_OK);
    // A missing array is reported even though there is no string to write into it.
    EXPECT_EQ(e->Next(1, nullptr, nullptr), E_POINTER);
}

TEST(UnkEnumerator, CountsItsOwnAndTheClientsReferences) {
    TComPtr<TShutdownSink> a(new TShutdownSink), b(new TShutdownSink);
    TComPtr<TUnkEnumerator> e(new TUnkEnumerator);
    e->Add(a.get());
    e->Add(b.get());
    // One reference belongs to the test's pointer and one to the enumerator; the clone then adds a
    // third.
    EXPECT_EQ(RefCount(a.get()), 2u);
    TComPtr<IEnumUnknown> clone;
    ASSERT_EQ(e->Clone(clone.Out()), S_OK);
    EXPECT_EQ(RefCount(a.get()), 3u);
    IUnknown* got[3] = {nullptr, nullptr, nullptr};
    ULONG fetched = 0;
    EXPECT_EQ(e->Next(3, got, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 2u);
    EXPECT_EQ(got[0], static_cast<IUnknown*>(a.get()));
    EXPECT_EQ(got[2], nullptr);
    // Four holders now: the test, the enumerator, its clone and the entry in got. The two releases
    // below return the client's share.
    EXPECT_EQ(RefCount(a.get()), 4u);
    got[0]->Release();
    got[1]->Release();
    EXPECT_EQ(clone->Skip(0xFFFFFFFFu), S_FALSE);
    // Each enumerator gives up its references when it ends, whatever its position, which brings
    // both sinks back to 1.
    clone.Reset();
    e.Reset();
    EXPECT_EQ(RefCount(a.get()), 1u);
    EXPECT_EQ(RefCount(b.get()), 1u);
}

// What a stub hands the server for such a count: an array that wrapped to a few slots. None may be written.
TEST(Enumerators, NextRefusesCountsThatNoPointerArrayHolds) {
    TComPtr<TShutdownSink> sink(new TShutdownSink);
    TComPtr<TUnkEnumerator> unknowns(new TUnkEnumerator);
    // The same sink is added three times and counted each time, so with the test's own pointer it
    // stands at 4. The check after the loop would show any reference taken by a refused call.
    for (int i = 0; i < 3; ++i) unknowns->Add(sink.get());
    auto strings = ThreeStrings();
    void* const kUntouched = reinterpret_cast<void*>(0x5A5A5A5A);
    for (ULONG celt : {0x40000000u, 0x40000001u, 0x80000000u, 0xFFFFFFFFu}) {
        void* slots[4] = {kUntouched, kUntouched, kUntouched, kUntouched};  // room for all, so a fault shows
        ULONG fetched = 9;
        EXPECT_EQ(strings->Next(celt, reinterpret_cast<LPOLESTR*>(slots), &fetched), E_INVALIDARG) << std::hex << celt;
        EXPECT_EQ(fetched, 0u);
        fetched = 9;
        EXPECT_EQ(unknowns->Next(celt, reinterpret_cast<IUnknown**>(slots), &fetched), E_INVALIDARG);
        EXPECT_EQ(fetched, 0u);
        for (void* slot : slots) EXPECT_EQ(slot, kUntouched);
    }
    EXPECT_EQ(RefCount(sink.get()), 4u);
    // the refused calls moved nothing; the largest count that still fits hands out the rest
    LPOLESTR rest[4] = {};
    ULONG fetched = 0;
    // Four slots are enough here, because only the three remaining strings are written.
    EXPECT_EQ(strings->Next(0x3FFFFFFFu, rest, &fetched), S_FALSE);
    ASSERT_EQ(fetched, 3u);
    // Frees the strings but leaves their old addresses in the array, so only the unused last slot
    // is looked at afterwards.
    for (LPOLESTR s : rest) platform::TTaskString owner(s);
    EXPECT_EQ(rest[3], nullptr);
}
