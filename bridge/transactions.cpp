// The two exchanges of a device thread: request, the controller's acknowledgement, its answer, ours.
#include <windows.h>

#include "bridge/core/answer_wait.h"
#include "bridge/core/link_frame.h"
#include "bridge/core/logger.h"
#include "bridge/core/write_area.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"
#include "bridge/value_codec.h"

namespace bridge {
namespace {

// Both catchers armed and the request sent: waits for the flags, acknowledges the answer, tests its function
// byte and checks it against the variable. The texts of a read serve a write too.
bool FinishExchange(TDacto& d, const TVariable& v, uint8_t function) {
    const TAnswerWait wait = WaitForAnswer([&d] { return d.Acked.load(std::memory_order_acquire); },
                                           [&d] { return d.Received.load(std::memory_order_acquire); }, d.Timeout,
                                           [](int32_t ms) { Sleep(DWORD(ms)); });
    if (wait == TAnswerWait::NoAck) {
        d.Log.loguj_paket(">>Nepotvrzeny pozadavek pri cteni " + v.Name);
        return false;
    }
    if (wait == TAnswerWait::NoAnswer) {
        d.Log.loguj_paket(">>Zadna vracena data pri cteni: " + v.Name);
        return false;
    }
    d.SendAck();
    if (d.Response[0] != function) {
        d.Log.loguj_paket(">Chyba fce paketu " + v.Name);
        return false;
    }
    return d.ValidateResponse(v);
}

}  // namespace

bool TDacto::ReadVariable(const TVariable& v, std::optional<platform::TVariant>& value) {
    Received.store(false);
    Acked.store(false);
    AckPacket->SetEnabled(true);
    ResponsePacket->SetEnabled(true);
    const uint16_t size = uint16_t(v.Size);
    switch (v.Command) {
    case 7: RequestReadKL1(v.Address, size); break;
    case 9: RequestReadPA1(v.Address, 1); break;
    case 17: RequestReadKL2(v.Address, size); break;
    case 19: RequestReadPA2(v.Address, 1); break;
    default: return false;  // loading gives every variable one of the four
    }
    if (!FinishExchange(*this, v, core::kFunctionReadAnswer)) return false;
    value = DecodedValue(*this, v);
    return true;
}

bool TDacto::WriteVariable(TVariable& v) {
    const TWriteBytes bytes = WriteValueBytes(v);
    // no bytes for the value: sending anything would put a value there that nobody wrote
    if (bytes.Status != TWriteStatus::Encoded) return false;
    const TWriteArea area = BuildWriteArea(bytes, v.DeviceType, v.Command);
    Received.store(false);
    Acked.store(false);
    ResponsePacket->SetEnabled(true);
    AckPacket->SetEnabled(true);
    const uint16_t size = uint16_t(v.Size);
    switch (v.Command) {
    case 7: RequestWriteKL1(v.Address, size, area.data(), area.size()); break;
    case 9: RequestWritePA1(v.Address, 1, area.data(), area.size()); break;
    case 17: RequestWriteKL2(v.Address, size, area.data(), area.size()); break;
    case 19: RequestWritePA2(v.Address, 1, area.data(), area.size()); break;
    default: return false;
    }
    if (!FinishExchange(*this, v, core::kFunctionWriteAnswer)) return false;
    DecodeValue(*this, v);
    return true;
}

}  // namespace bridge
