// The program's item server over a device list loaded from real files, and the item-definition helper.
#include <gtest/gtest.h>

#include <thread>

#include "bridge/server.h"
#include "bridge/write_thread.h"
#include "opcserver/OpcEngineServer_ItemDef.h"
#include "opcserver/OpcEngineServer_Namespace.h"
#include "opcserver/opc.h"
#include "platform/win/handle.h"
#include "tests/support/main_log_has.h"
#include "tests/support/recording_logger.h"
#include "tests/support/temp_folder.h"

using namespace opcserver;

namespace {

// Runs TVirlo80 inside the test process over devices loaded from ini files, and checks id lookup,
// cached reads, writes and the browse tree. Handles tie the parts together: the device index
// stands from bit 24 upwards and the variable index below it, so (1 << 24) + 1 is the second
// variable of device 1. Reads answer from the values kept in the devices, while writes go to
// writer threads that need the device's Lock. ResolveError turns the EOpcError of a failed lookup
// into a code that can be compared; Resolve serves the lookups that should succeed.
THResult ResolveError(TVirlo80& server, const std::string& id) {
    std::string extra;
    TAccessRights rights = 3;
    try {
        server.ResolveItemId(id, extra, rights);
    } catch (const EOpcError& e) {
        return e.ErrorCode;
    }
    return kS_OK;
}

// extra must come back unchanged. rights goes in as 3, so the 1 expected for a read-only variable
// has to come from the lookup. An EOpcError is not caught here and fails the test.
DWORD Resolve(TVirlo80& server, const std::string& id, TAccessRights& rights) {
    std::string extra = "kept";
    rights = 3;
    DWORD handle = server.ResolveItemId(id, extra, rights);
    EXPECT_EQ(extra, "kept");
    return handle;
}

// Two devices that are never opened: everything the item server does must work from the loaded lists alone.
// A device's Lock held by a thread of its own, as an exchange holds it, until Release or the end of the scope.
class TLockHeld {
public:
    // The thread takes the lock, signals taken_ and then sleeps until done_ is set. The lock is
    // let go when the lambda ends, so it is held for exactly as long as the thread waits.
    explicit TLockHeld(bridge::TDacto& device)
        : holder_([this, &device] {
              bridge::TLock lock = device.Lock();
              SetEvent(taken_.get());
              WaitForSingleObject(done_.get(), INFINITE);
          }) {}
    // Needed even if a test returns early: destroying a std::thread that is still joinable ends
    // the program.
    ~TLockHeld() { Release(); }
    // The thread works through this, so the object must not be copied away from it.
    TLockHeld(const TLockHeld&) = delete;
    TLockHeld& operator=(const TLockHeld&) = delete;

    // To be checked before a test relies on the lock, since the thread may not have run yet. The
    // wait gives up after ten seconds instead of hanging when the lock cannot be had.
    bool Taken() const { return WaitForSingleObject(taken_.get(), 10000) == WAIT_OBJECT_0; }
    // May be called twice, by the test and then by the destructor: setting a set event changes
    // nothing, and after the first join the thread is no longer joinable.
    void Release() {
        SetEvent(done_.get());
        if (holder_.joinable()) holder_.join();
    }

private:
    // Both events are manual reset: once set they stay set, so a wait that begins late, or is
    // repeated, still succeeds.
    platform::THandle taken_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    platform::THandle done_{CreateEventW(nullptr, TRUE, FALSE, nullptr)};
    std::thread holder_;  // last: it starts once the events exist
};

class Virlo80Devices : public ::testing::Test {
protected:
    // Writes two device files and the list that names them. Both devices are called Kotelna, so
    // their ids share one prefix and can clash. That is what the tests on lookup order and on the
    // browse tree build on.
    void SetUp() override {
        // Both devices share these six types. Konst tells how a value is read and OLEKonst how it
        // is announced, and the two may differ: Step and Flag both have Konst 0 but are announced
        // as 0 and 2, while RealAsWord is read like Real and announced like Step.
        const std::string types = testsupport::IniText({
            "[Typy]",       "Nazev#1=Step",  "Konst#1=0",    "OLEKonst#1=0",       "Nazev#2=Real",
            "Konst#2=1",    "OLEKonst#2=1",  "Nazev#3=Flag", "Konst#3=0",          "OLEKonst#3=2",
            "Nazev#4=Date", "Konst#4=5",     "OLEKonst#4=3", "Nazev#5=RealAsWord", "Konst#5=1",
            "OLEKonst#5=0", "Nazev#6=Delta", "Konst#6=3",    "OLEKonst#6=4",
        });
        // Variables are numbered from 1 in the file and from 0 in handles, so Nazev#2 is handle 1.
        // Cerpadlo occurs twice, as numbers 1 and 6. Pristup is "r" once, "r/w" once and otherwise
        // absent, which the lookup test expects to mean rights 3.
        const std::string a = dir_.Write("a.ini", testsupport::IniText({
                                                      "[Main]",
                                                      "ServerName=Kotelna",
                                                      "COMPort=9",
                                                      "PocetPromenych=6",
                                                      "PocetTypu=6",
                                                      "Verze=2",
                                                  }) + types +
                                                      testsupport::IniText({
                                                          "[Promene]",
                                                          "Nazev#1=Cerpadlo",
                                                          "DatovyTyp#1=Step",
                                                          "Adresovani#1=KLValue",
                                                          "Pristup#1=r",
                                                          "Nazev#2=Teplota",
                                                          "DatovyTyp#2=Real",
                                                          "Adresovani#2=KLValue",
                                                          "Pristup#2=r/w",
                                                          "Nazev#3=Chod",
                                                          "DatovyTyp#3=Flag",
                                                          "Adresovani#3=KLValue",
                                                          "Nazev#4=Datum",
                                                          "DatovyTyp#4=Date",
                                                          "Adresovani#4=KLValue",
                                                          "Nazev#5=Tlak",
                                                          "DatovyTyp#5=RealAsWord",
                                                          "Adresovani#5=KLValue",
                                                          "Nazev#6=Cerpadlo",
                                                          "DatovyTyp#6=Real",
                                                          "Adresovani#6=KLValue",
                                                      }));
        // Teplota repeats a name of the first device, here with the type Step in place of Real.
        // Pristup#2 is a capital "R", which does not count as read-only.
        const std::string b = dir_.Write("b.ini", testsupport::IniText({
                                                      "[Main]",
                                                      "ServerName=Kotelna",
                                                      "COMPort=10",
                                                      "PocetPromenych=3",
                                                      "PocetTypu=6",
                                                      "Verze=1",
                                                  }) + types +
                                                      testsupport::IniText({
                                                          "[Promene]",
                                                          "Nazev#1=Teplota",
                                                          "DatovyTyp#1=Step",
                                                          "Adresovani#1=KLValue",
                                                          "Nazev#2=Prutok",
                                                          "DatovyTyp#2=Real",
                                                          "Adresovani#2=PAValue",
                                                          "Pristup#2=R",
                                                          "Nazev#3=Doba",
                                                          "DatovyTyp#3=Delta",
                                                          "Adresovani#3=KLValue",
                                                      }));
        // The entries are numbered from 0, and their order gives the device index used in the
        // handles.
        const std::string list = dir_.Write("dactoserver.ini", testsupport::IniText({
                                                                   "[MAIN]",
                                                                   "PocetDacto=2",
                                                                   "ININame#0=" + a,
                                                                   "ININame#1=" + b,
                                                               }));
        devices_ = std::make_unique<bridge::TServer>(log_, list);
        // The handles in the tests are fixed numbers that assume both files were loaded.
        ASSERT_EQ(devices_->Devices.size(), 2u);
        server_->SetDevices(devices_.get());
    }
    // The server was given a plain pointer to the devices, so it is detached before they are
    // destroyed.
    void TearDown() override { server_->SetDevices(nullptr); }

    // Takes a handle apart into device and variable index, as the item server's own handles are
    // built.
    bridge::TVariable& Variable(DWORD handle) {
        return devices_->Devices[HandleDevice(handle)]->Variables[HandleVariable(handle)];
    }
    // Changes value and validity under ValueGuard, so that a reader holding the same guard sees
    // the two as a matching pair. It stands in for a finished controller read.
    void Store(DWORD handle, platform::TVariant value, bool valid) {
        bridge::TDacto& device = *devices_->Devices[HandleDevice(handle)];
        platform::TCsGuard guard(device.ValueGuard);
        Variable(handle).Value = std::move(value);
        Variable(handle).Valid = valid;
    }

    testsupport::TTempFolder dir_;
    testsupport::TRecordingLogger log_;
    std::unique_ptr<bridge::TServer> devices_;
    // Declared last and therefore destroyed first, before the devices it was pointed at.
    std::unique_ptr<TVirlo80> server_ = TOpcItemServer::Create<TVirlo80>();
};

}  // namespace

TEST(Virlo80, AsksForAHierarchicalSpaceOnly) {
    auto server = TOpcItemServer::Create<TVirlo80>();
    // Option numbers 0 to 15 are tried, and just HierarchicalSpace may answer true.
    for (unsigned option = 0; option < 16; ++option)
        EXPECT_EQ(server->HasOption(option), option == HierarchicalSpace) << option;
    std::string progId;
    server->GetProgIdName(kVirlo80Version, progId);
    // This is the part after the program name: clients create the object as
    // dactoserver.TVirlo80.1.
    EXPECT_EQ(progId, "TVirlo80.1");
    EXPECT_EQ(server->GetMinUpdateRate(), 20u);
}

TEST(Virlo80, WithoutDevicesNoItemIdResolvesAndReadsAreOutOfService) {
    auto server = TOpcItemServer::Create<TVirlo80>();
    EXPECT_EQ(ResolveError(*server, "Kotelna.Teplota"), OPC_E_INVALIDITEMID);
    WORD quality = OPC_QUALITY_GOOD;
    platform::TVariant value = platform::TVariant::I4(5);
    // A read has no error code to return, so a handle without a device shows in the quality alone,
    // and the value passed in must keep its type and content.
    server->ReadItemValue(0, quality, value);
    EXPECT_EQ(quality, OPC_QUALITY_OUT_OF_SERVICE);
    EXPECT_EQ(value.vt(), VT_I4);
    EXPECT_EQ(V_I4(&value.get()), 5);
    // A write has no quality to report through, so the same missing device becomes an exception.
    // ADD_FAILURE catches the case in which nothing is thrown.
    try {
        server->WriteItemValue(0, platform::TVariant::I4(1).get());
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, OPC_E_INVALIDHANDLE);
    }
}

TEST_F(Virlo80Devices, IdsResolveToTheFirstVariableInDeviceThenVariableOrder) {
    // Handles follow from the position in the files: Doba is the third variable of device 1, so (1
    // << 24) + 2 = 16777218. Where a name occurs more than once, the lowest device and then the
    // lowest variable wins.
    struct {
        const char* Id;
        DWORD Handle;
        TAccessRights Rights;
    } cases[] = {
        {"Kotelna.Cerpadlo", 0, 1},  // the second "Cerpadlo" of device 0 is never named
        {"Kotelna.Teplota", 1, 3},   // device 1 has one too
        {"Kotelna.Datum", 3, 3},
        {"Kotelna.Prutok", (1u << 24) + 1, 3},  // "R" is not "r"
        {"Kotelna.Doba", (1u << 24) + 2, 3},
    };
    for (const auto& c : cases) {
        TAccessRights rights = 0;
        EXPECT_EQ(Resolve(*server_, c.Id, rights), c.Handle) << c.Id;
        EXPECT_EQ(rights, c.Rights) << c.Id;
    }
    // An id has to match in full: wrong case, a trailing space, the device or the variable name
    // alone and an empty id are all refused.
    for (const char* id : {"kotelna.teplota", "Kotelna.Teplota ", "Kotelna", "Teplota", ""})
        EXPECT_EQ(ResolveError(*server_, id), OPC_E_INVALIDITEMID) << id;
}

TEST_F(Virlo80Devices, NoIdResolvesOnceTheDevicesAreGone) {
    server_->SetDevices(nullptr);
    EXPECT_EQ(ResolveError(*server_, "Kotelna.Teplota"), OPC_E_INVALIDITEMID);
    WORD quality = OPC_QUALITY_GOOD;
    platform::TVariant value;
    // Handle 1 was valid until the devices were taken away, so a client that still holds it gets
    // out of service and not a stale value.
    server_->ReadItemValue(1, quality, value);
    EXPECT_EQ(quality, OPC_QUALITY_OUT_OF_SERVICE);
}

TEST_F(Virlo80Devices, UnreadVariablesGiveTheTypeTheirReadsWillHaveAndNotConnected) {
    struct {
        DWORD Handle;
        VARTYPE Type;
    } cases[] = {
        {0, VT_I4},               // STEP as WORD
        {1, VT_R8},               // REAL as FLOAT
        {2, VT_BOOL},             // STEP as Binary
        {3, VT_BSTR},             // DATE as String
        {4, VT_R8},               // REAL announced as WORD: its initial value is an integer
        {(1u << 24) + 2, VT_I4},  // DELTATIME is never decoded: its initial value stands
    };
    for (const auto& c : cases) {
        // quality starts as good, so the expected result has to be written by the call.
        WORD quality = OPC_QUALITY_GOOD;
        platform::TVariant value;
        server_->ReadItemValue(c.Handle, quality, value);
        EXPECT_EQ(quality, OPC_QUALITY_NOT_CONNECTED) << c.Handle;
        EXPECT_EQ(value.vt(), c.Type) << c.Handle;
    }
}

TEST_F(Virlo80Devices, ReadsGiveTheCachedValueWithTheQualityOfItsLastRead) {
    const DWORD teplota = 1;
    // Handle 1 is Teplota of the first device, read as Real.
    Store(teplota, platform::TVariant::R8(12.7), true);
    WORD quality = OPC_QUALITY_GOOD;
    platform::TVariant value;
    server_->ReadItemValue(teplota, quality, value);
    EXPECT_EQ(quality, OPC_QUALITY_GOOD);
    ASSERT_EQ(value.vt(), VT_R8);
    EXPECT_EQ(V_R8(&value.get()), 12.7);

    // a failed read or a closed port keeps the last value
    Store(teplota, platform::TVariant::R8(12.7), false);
    server_->ReadItemValue(teplota, quality, value);
    EXPECT_EQ(quality, OPC_QUALITY_NOT_CONNECTED);
    EXPECT_EQ(V_R8(&value.get()), 12.7);

    // Each handle lies just past a limit: 6 follows the six variables of device 0, (1 << 24) + 3
    // the three of device 1, and 2 << 24 names a third device. The last one has every bit set.
    for (DWORD outside : {DWORD(6), DWORD((1u << 24) + 3), DWORD(2u << 24), DWORD(0xFFFFFFFF)}) {
        quality = OPC_QUALITY_GOOD;
        platform::TVariant untouched = platform::TVariant::I4(-3);
        server_->ReadItemValue(outside, quality, untouched);
        EXPECT_EQ(quality, OPC_QUALITY_OUT_OF_SERVICE) << outside;
        EXPECT_EQ(V_I4(&untouched.get()), -3) << outside;
    }
}

TEST_F(Virlo80Devices, AReadNeverWaitsForTheDeviceLock) {
    // a controller exchange in progress holds the lock for as long as the answer takes
    TLockHeld exchange(*devices_->Devices[0]);
    ASSERT_TRUE(exchange.Taken());
    WORD quality = OPC_QUALITY_GOOD;
    platform::TVariant value;
    // If the read waited for Lock, it would not return, because the lock is released on the line
    // after it.
    server_->ReadItemValue(1, quality, value);
    exchange.Release();
    EXPECT_EQ(quality, OPC_QUALITY_NOT_CONNECTED);
}

TEST_F(Virlo80Devices, AWriteGoesToAWriterThreadOfTheNamedVariable) {
    bridge::TDacto& device = *devices_->Devices[1];
    // The call returns without an error even though the port is closed: starting the write is all
    // it reports, and the exchange fails later in the writer.
    server_->WriteItemValue((1u << 24) + 1, platform::TVariant::R8(3.5).get());
    // The log entry comes from another thread, so the writers must have finished before the log is
    // searched.
    device.WaitForWriters();
    // the port was never opened: the writer reports its failed exchange under the variable's name
    EXPECT_TRUE(testsupport::MainHas(log_, "Kotelna.Prutok"));
    // A handle that names no variable is refused in the call itself, not later by a writer.
    for (DWORD outside : {DWORD(6), DWORD((1u << 24) + 3), DWORD(2u << 24)}) {
        try {
            server_->WriteItemValue(outside, platform::TVariant::I4(1).get());
            ADD_FAILURE() << outside;
        } catch (const EOpcError& e) {
            EXPECT_EQ(e.ErrorCode, OPC_E_INVALIDHANDLE);
        }
    }
}

// A device whose queue of writes is full refuses the next one: that item's write fails.
TEST_F(Virlo80Devices, AWriteTheDeviceRefusesFailsTheItem) {
    bridge::TDacto& device = *devices_->Devices[1];
    // an exchange that does not end holds the lock, so the writes pile up behind it
    TLockHeld exchange(device);
    ASSERT_TRUE(exchange.Taken());
    size_t accepted = 0;
    try {
        // Fills the queue exactly to its limit. The try stands around the whole loop, so accepted
        // tells at which write an early refusal came.
        for (; accepted < bridge::kMaxQueuedWrites; ++accepted)
            server_->WriteItemValue((1u << 24) + 1, platform::TVariant::R8(3.5).get());
    } catch (const EOpcError& e) {
        ADD_FAILURE() << "write " << accepted << " refused with " << std::hex << e.ErrorCode;
    }
    try {
        // One write beyond the limit: the refusal must reach the caller as E_FAIL, since no writer
        // will carry this value out.
        server_->WriteItemValue((1u << 24) + 1, platform::TVariant::R8(3.5).get());
        ADD_FAILURE() << "the refused write was reported as started";
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, E_FAIL);
    }
    // The order matters: the writers need the lock, so waiting for them while it is still held
    // would not end.
    exchange.Release();
    device.WaitForWriters();
    EXPECT_TRUE(testsupport::MainHas(log_, "Zapis odmitnut, prilis mnoho cekajicich zapisu : Kotelna.Prutok"));
}

TEST_F(Virlo80Devices, TheBrowseTreeStopsAtTheSecondVariableOfAnId) {
    TItemIdList* position = nullptr;
    try {
        // Cerpadlo occurs twice in the first device and Teplota in both, and a tree cannot hold
        // two leaves under one id. Looking up an id copes with such repeats by taking the first,
        // but building the tree fails.
        server_->EnsureNamespace(position);
        ADD_FAILURE();
    } catch (const EOpcError& e) {
        EXPECT_EQ(e.ErrorCode, OPC_E_INVALIDITEMID);
    }
}

TEST_F(Virlo80Devices, TheBrowseTreeHoldsEveryVariableWithItsRightsAndBrowseType) {
    server_->SetDevices(nullptr);
    // The second device alone has no repeated names, so the tree can be built from it.
    const std::string list = dir_.Write("one.ini", testsupport::IniText({
                                                       "[MAIN]",
                                                       "PocetDacto=1",
                                                       "ININame#0=" + dir_.Path() + "b.ini",
                                                   }));
    bridge::TServer one(log_, list);
    server_->SetDevices(&one);
    TItemIdList* position = nullptr;
    server_->EnsureNamespace(position);
    ASSERT_TRUE(server_->BrowseRoot);
    // The types follow what OLEKonst announces, not what a read returns: Teplota is a Step and
    // appears as VT_UI2, although an unread Step gives VT_I4, and Doba appears as VT_UI4 where its
    // unread value is VT_I4.
    struct {
        const char* Id;
        TAccessRights Rights;
        VARTYPE Type;
    } cases[] = {
        {"Kotelna.Teplota", 3, VT_UI2},
        {"Kotelna.Prutok", 3, VT_R8},
        {"Kotelna.Doba", 3, VT_UI4},
    };
    for (const auto& c : cases) {
        // The cast gives null for a missing node and for a node that is not a leaf, so one check
        // covers both.
        auto* leaf = dynamic_cast<TNamespaceItem*>(server_->FindNode(*server_->BrowseRoot, c.Id));
        ASSERT_TRUE(leaf) << c.Id;
        EXPECT_EQ(leaf->AccessRights, c.Rights) << c.Id;
        EXPECT_EQ(leaf->LeafType, c.Type) << c.Id;
    }
    // The three variables share the prefix Kotelna, so the root has a single branch.
    EXPECT_EQ(server_->BrowseRoot->ChildCount(), 1);
    // one is destroyed at the end of this body, before TearDown runs, so the server has to let go
    // of it here.
    server_->SetDevices(nullptr);
}

TEST(ItemIdFromDef, TakesTheIdAndIgnoresTheAccessPath) {
    OPCITEMDEF def{};
    // The fields of OPCITEMDEF are pointers to writable text, hence arrays and not literals.
    wchar_t path[] = L"ignored";
    wchar_t id[] = L"Dacto1.Cerpadlo";
    def.szAccessPath = path;
    def.szItemID = id;
    EXPECT_EQ(ItemIdFromDef(def), "Dacto1.Cerpadlo");
    // A null pointer and an empty text both count as no id and give the same error.
    for (wchar_t* empty : {static_cast<wchar_t*>(nullptr), const_cast<wchar_t*>(L"")}) {
        def.szItemID = empty;
        try {
            ItemIdFromDef(def);
            ADD_FAILURE();
        } catch (const EOpcError& e) {
            EXPECT_EQ(e.ErrorCode, OPC_E_INVALIDITEMID);
        }
    }
}
