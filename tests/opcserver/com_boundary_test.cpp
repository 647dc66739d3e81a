/*
 * Throws exceptions of several kinds through a catch-all handler and checks which HRESULT
 * ComBoundaryResult makes of each and whether a log line comes with it. CallThrowing plays the
 * part of a COM method, while TComLogScope catches the lines or hands them to a sink of the test's
 * own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>
#include <vector>

#include "OpcEngineDa.h"
#include "opcserver/OpcEngineError.h"
#include "opcserver/com_boundary.h"
#include "platform/comserver/com_log.h"
#include "tests/support/com_log_scope.h"

using opcserver::ComBoundaryResult;
using opcserver::EOpcError;

namespace {

HRESULT CallThrowing(const std::function<void()>& body) {
    try {
        body();
        return S_OK;
    } catch (...) {
        // Only the method name is passed, so this call has to stay inside the catch block, where
        // the exception is still the current one.
        return ComBoundaryResult("ITest::Method");
    }
}

TEST(ComBoundary, EveryExceptionBecomesAResult) {
    struct Case {
        const char* name;
        std::function<void()> body;
        HRESULT result;
        bool logged;
    };
    const Case cases[] = {
        {"opc error", [] { throw EOpcError(OPC_E_INVALIDITEMID); }, OPC_E_INVALIDITEMID, false},
        {"com error", [] { throw EOpcError(E_INVALIDARG); }, E_INVALIDARG, false},
        {"S_OK carried", [] { throw EOpcError(S_OK); }, E_FAIL, false},
        {"S_FALSE carried", [] { throw EOpcError(S_FALSE); }, E_FAIL, false},
        {"OPC_S_INUSE carried", [] { throw EOpcError(OPC_S_INUSE); }, E_FAIL, false},
        {"no memory", [] { throw std::bad_alloc(); }, E_OUTOFMEMORY, false},
        {"library error", [] { throw std::out_of_range("index 7"); }, E_FAIL, true},
        {"anything", [] { throw 3; }, E_FAIL, true},
    };
    testsupport::TComLogScope log;
    std::vector<std::string>& lines = log.Lines();
    for (const Case& c : cases) {
        lines.clear();
        EXPECT_EQ(c.result, CallThrowing(c.body)) << c.name;
        // Has to be an ASSERT: lines[0] is read below and does not exist when nothing was logged.
        ASSERT_EQ(c.logged ? 1u : 0u, lines.size()) << c.name;
        if (c.logged) {
            EXPECT_EQ(0u, lines[0].find("ITest::Method: ")) << lines[0];
        }
    }
}

TEST(ComBoundary, ALogSinkThatThrowsStopsNothing) {
    // The sink throws while the logic_error is still being handled; the caller must get E_FAIL all
    // the same.
    testsupport::TComLogScope log([](const std::string&) { throw std::runtime_error("disk full"); });
    EXPECT_EQ(E_FAIL, CallThrowing([] { throw std::logic_error("x"); }));
}

}  // namespace
