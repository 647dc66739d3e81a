// The data object's advise pair and IAdviseSink::OnDataChange with an HGLOBAL medium, across the process boundary
// through the system's own OLE marshalling.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "platform/win/com_ptr.h"
#include "tests/opcclient/probe_ids.h"
#include "tests/support/advise_sink.h"
#include "tests/support/com_test_fixture.h"
#include "tests/support/opc_client.h"
#include "tests/support/pump_until.h"

using platform::TComPtr;

namespace {

// One OnDataChange call as plain values. The format's ptd is copied as a bare pointer, so once the
// call is over it may be compared with null but not followed.
struct TDelivery {
    FORMATETC format;
    DWORD tymed;
    bool releaserSet;
    std::vector<BYTE> bytes;
};

// Copies what each call brings: the block is the caller's and gone when the call returns.
class TRecordingSink final : public testsupport::TAdviseSink {
public:
    // The sink lives in the test's single-threaded apartment, so calls arrive on the test's own
    // thread while it pumps messages, and deliveries needs no lock.
    STDMETHODIMP_(void) OnDataChange(FORMATETC* pFormatetc, STGMEDIUM* pStgmed) override {
        TDelivery d = {};
        if (pFormatetc) d.format = *pFormatetc;
        if (pStgmed) {
            d.tymed = pStgmed->tymed;
            d.releaserSet = pStgmed->pUnkForRelease != nullptr;
            // hGlobal shares a union with the handles of other media, so tymed has to be checked
            // first.
            if (pStgmed->tymed == TYMED_HGLOBAL && pStgmed->hGlobal) {
                // GlobalSize may give more than was asked for at allocation, which is why the test
                // below expects at least OPC_PROBE_STREAM_SIZE bytes.
                SIZE_T size = GlobalSize(pStgmed->hGlobal);
                const BYTE* p = static_cast<const BYTE*>(GlobalLock(pStgmed->hGlobal));
                if (p) {
                    d.bytes.assign(p, p + size);
                    GlobalUnlock(pStgmed->hGlobal);
                }
            }
        }
        // Recorded even when a pointer was null or the block could not be locked; the zeroed
        // fields then fail the expectations.
        deliveries.push_back(d);
    }

    std::vector<TDelivery> deliveries;
};

// Holds one group of the probe server by its IDataObject. The base's com_ outlives both pointers,
// so they are released while COM is still initialised.
class AdviseSinkTest : public opcclient::TComTest {
protected:
    void SetUp() override {
        ASSERT_EQ(S_OK, opcclient::CreateLocalServer(OPC_PROBE_PROGID, server_));
        OPCHANDLE serverGroup = 0;
        DWORD revisedRate = 0;
        TComPtr<IUnknown> group;
        ASSERT_EQ(S_OK, server_->AddGroup(L"da1", TRUE, 500, 1, nullptr, nullptr, 0, &serverGroup, &revisedRate,
                                          IID_IUnknown, group.Out()));
        ASSERT_EQ(S_OK, group.As(data_));
    }

    static FORMATETC Format(CLIPFORMAT format, DWORD tymed = TYMED_HGLOBAL) {
        // An lindex of -1 stands for the whole data of the aspect.
        return FORMATETC{format, nullptr, DVASPECT_CONTENT, -1, tymed};
    }

    TComPtr<IOPCServer> server_;
    TComPtr<IDataObject> data_;
};

TEST_F(AdviseSinkTest, HGlobalBlockReachesTheSinkByteForByte) {
    const CLIPFORMAT formats[] = {
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATA")),
        static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATATIME")),
    };
    TComPtr<TRecordingSink> sink(new TRecordingSink);
    std::vector<DWORD> connections;
    for (CLIPFORMAT format : formats) {
        ASSERT_NE(0, format);
        FORMATETC f = Format(format);
        DWORD connection = 0;
        // ADVF_PRIMEFIRST asks for the current data without waiting for a change, so the test need
        // not cause one.
        ASSERT_EQ(S_OK, data_->DAdvise(&f, ADVF_PRIMEFIRST, sink.get(), &connection));
        connections.push_back(connection);
    }
    EXPECT_NE(connections[0], connections[1]);
    // the probe calls from its message loop after DAdvise has returned: the client hears it only while it pumps
    ASSERT_TRUE(testsupport::PumpUntil([&] { return sink->deliveries.size() >= 2; }));

    // One sink serves both connections; the deliveries are expected in the order of the DAdvise
    // calls.
    for (size_t i = 0; i < 2; ++i) {
        const TDelivery& d = sink->deliveries[i];
        EXPECT_EQ(formats[i], d.format.cfFormat);
        EXPECT_EQ(nullptr, d.format.ptd);
        EXPECT_EQ(static_cast<DWORD>(DVASPECT_CONTENT), d.format.dwAspect);
        EXPECT_EQ(-1, d.format.lindex);
        EXPECT_EQ(static_cast<DWORD>(TYMED_HGLOBAL), d.format.tymed);
        EXPECT_EQ(static_cast<DWORD>(TYMED_HGLOBAL), d.tymed);
        EXPECT_FALSE(d.releaserSet);
        ASSERT_GE(d.bytes.size(), static_cast<size_t>(OPC_PROBE_STREAM_SIZE));
        for (size_t k = 0; k < OPC_PROBE_STREAM_SIZE; ++k) {
            // Byte k is k * 7 plus the format number, cut to eight bits: a format 0xC0A1 would
            // give A1, A8, AF. As the number goes into the pattern, a block sent for the wrong
            // format shows.
            ASSERT_EQ(static_cast<BYTE>(k * 7 + formats[i]), d.bytes[k]) << "byte " << k;
        }
    }

    for (DWORD connection : connections) EXPECT_EQ(S_OK, data_->DUnadvise(connection));
    // The second removal of one connection finds nothing.
    EXPECT_EQ(OLE_E_NOCONNECTION, data_->DUnadvise(connections[0]));
    // the server's proxies of the sink are gone: only the test's own reference stays
    EXPECT_TRUE(testsupport::PumpUntil([&] { return sink->References() == 1; }));
}

TEST_F(AdviseSinkTest, RefusalsOfDAdviseComeBack) {
    const CLIPFORMAT format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"OPCSTMFORMATDATA"));
    TComPtr<TRecordingSink> sink(new TRecordingSink);
    DWORD connection = 0;
    // The test above gets this format accepted with TYMED_HGLOBAL alone; here a second medium is
    // asked for beside it.
    FORMATETC stream = Format(format, TYMED_HGLOBAL | TYMED_ISTREAM);
    EXPECT_EQ(DV_E_FORMATETC, data_->DAdvise(&stream, 0, sink.get(), &connection));
    // The variable started as 0, so the refused call itself wrote the all-ones value.
    EXPECT_EQ(0xFFFFFFFFu, connection);
    FORMATETC good = Format(format);
    EXPECT_EQ(E_POINTER, data_->DAdvise(&good, 0, nullptr, &connection));
    EXPECT_EQ(OLE_E_NOCONNECTION, data_->DUnadvise(0));
}

}  // namespace
