#include "opcserver/com_boundary.h"

#include <exception>
#include <new>
#include <string>

#include "opcserver/OpcEngineError.h"
#include "platform/comserver/com_log.h"

namespace opcserver {

HRESULT ComBoundaryResult(const char* method) noexcept {
    try {
        throw;
    } catch (const EOpcError& e) {
        return ErrorCodeOf(e);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    } catch (const std::exception& e) {
        platform::comserver::ComLogFailure(method, std::string(), e.what());
    } catch (...) {
        platform::comserver::ComLogFailure(method, std::string(), "unknown exception");
    }
    return E_FAIL;
}

HRESULT ComBoundaryResult(const char* method, HRESULT answer) noexcept {
    try {
        throw;
    } catch (const std::exception& e) {
        platform::comserver::ComLogFailure(method, std::string(), e.what());
    } catch (...) {
        platform::comserver::ComLogFailure(method, std::string(), "unknown exception");
    }
    return answer;
}

}  // namespace opcserver
