/*
 * Turns the exception being handled into an HRESULT, so that no C++ exception leaves a COM method.
 * ComBoundaryResult has to be called inside a catch block: its bare throw raises the current
 * exception again for sorting, and with none in flight the process would terminate.
 */
#include "opcserver/OpcComBoundary.h"

#include <exception>
#include <new>
#include <string>

#include "opcserver/OpcEngineError.h"
#include "platform/comserver/com_log.h"

namespace opcserver {

namespace {
void LogFailure(const char* method, const char* what) noexcept {
    try {
        platform::comserver::ComLog(std::string(method) + ": " + what);
    } catch (...) {
        // no memory for the line: the result code still goes back
    }
}
}  // namespace

HRESULT ComBoundaryResult(const char* method) noexcept {
    try {
        throw;
    } catch (const EOpcError& e) {
        return ErrorCodeOf(e);
    } catch (const std::bad_alloc&) {
        // This handler has to stand before the one for std::exception, its base, which would
        // otherwise log it and return E_FAIL.
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        LogFailure(method, e.what());
    } catch (...) {
        LogFailure(method, "unknown exception");
    }
    return E_FAIL;
}

}  // namespace opcserver
