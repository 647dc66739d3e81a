#pragma once
// The engine's exceptions and the rule that turns one into the result of a COM method. No platform headers:
// the codes are plain 32-bit HRESULT values, so this also builds and is tested natively.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace opcserver {

using THResult = std::int32_t;

constexpr THResult HResult(std::uint32_t bits) { return static_cast<THResult>(bits); }

// The COM codes the engine raises and tests; spelled here because this header sees no system header.
constexpr THResult kS_OK = 0;
constexpr THResult kS_FALSE = 1;
constexpr THResult kE_FAIL = HResult(0x80004005u);
constexpr THResult kE_INVALIDARG = HResult(0x80070057u);
constexpr THResult kE_OUTOFMEMORY = HResult(0x8007000Eu);

// An OPC or COM error on its way from inside the engine (or the item server) to the COM method that runs.
class EOpcError : public std::exception {
public:
    explicit EOpcError(THResult code) : ErrorCode(code) {}
    const char* what() const noexcept override { return ""; }
    THResult ErrorCode;
};

// A failure of the engine's set-up or of the browse tree; never turned into an HRESULT.
class EOpcServer : public std::runtime_error {
public:
    explicit EOpcServer(const std::string& message) : std::runtime_error(message) {}
};

// A success code carried by an EOpcError must not reach a client as success.
constexpr THResult ErrorCodeOf(const EOpcError& e) {
    return (static_cast<std::uint32_t>(e.ErrorCode) & 0x80000000u) ? e.ErrorCode : kE_FAIL;
}

}  // namespace opcserver
