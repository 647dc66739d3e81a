/*
 * Plays the device end of a request and answer protocol. Handle takes one unstuffed payload,
 * checks that it is a request for this station and returns the timed pieces of output to send.
 * Answer does the memory work and builds the answer from its function byte on; Handle puts the
 * start byte, sequence and station before that and lets Frame stuff it and add the check byte. The
 * fault in force is copied to current_ once per accepted request, so both methods act on the same
 * fault. Stored values and item types last from one request to the next.
 */
#include "tools/dactosim/sim_controller.h"

#include <algorithm>
#include <stdexcept>
#include <utility>

namespace dactosim {
namespace {

// FaultNames repeats these names by hand for the help text, so a new fault has to be added in both
// places.
const std::pair<const char*, TFault> kFaults[] = {
    {"none", TFault::None},
    {"noack", TFault::NoAck},
    {"noanswer", TFault::NoAnswer},
    {"lateack", TFault::LateAck},
    {"late", TFault::Late},
    {"badcheck", TFault::BadCheck},
    {"badstation", TFault::BadStation},
    {"badseq", TFault::BadSequence},
    {"badfunction", TFault::BadFunction},
    {"badcommand", TFault::BadCommand},
    {"badaddress", TFault::BadAddress},
    {"badsize", TFault::BadSize},
    {"garbage", TFault::Garbage},
    {"split", TFault::Split},
    {"disconnect", TFault::Disconnect},
    {"echo", TFault::Echo},
    {"short", TFault::Short},
    {"deaf", TFault::Deaf},
};

const TBytes kControllerAck = {0x10, 0x06, 0x0D, 0x0A};
// partial start bytes, a stray end, a lone 10: none of it may be taken for a frame
const TBytes kGarbage = {0x55, 0x10, 0x02, 0x10, 0x03, 0xAA, 0x10, 0x10, 0x02, 0x55, 0x00};

// High byte first: 01 2C gives 300. The checked at() throws when the payload ends early, and
// Handle turns that into an acknowledgement without an answer.
uint16_t Get16(const TBytes& p, size_t at) { return static_cast<uint16_t>(p.at(at) << 8 | p.at(at + 1)); }
// Keeps the low 16 bits only, so address FFFF plus one goes out as 00 00.
void Put16(TBytes& out, unsigned x) {
    out.push_back(static_cast<uint8_t>(x >> 8));
    out.push_back(static_cast<uint8_t>(x));
}

// Skips 10 as a sequence value: the one before 11 is 0F. Below 00 it wraps to FF.
uint8_t PreviousSequence(uint8_t s) {
    uint8_t p = static_cast<uint8_t>(s - 1);
    return p == 0x10 ? 0x0F : p;
}

}  // namespace

std::optional<TFault> FaultByName(const std::string& name) {
    for (const auto& f : kFaults)
        if (name == f.first) return f.second;
    return std::nullopt;
}

const char* FaultNames() {
    return "none noack noanswer lateack late badcheck badstation badseq badfunction badcommand badaddress badsize "
           "garbage split disconnect echo short deaf";
}

TBytes TController::Get(uint16_t address) const {
    auto it = memory_.find(address);
    return it == memory_.end() ? TBytes{} : it->second;
}

void TController::SetFault(TFault fault, int arg, bool once) {
    fault_ = fault;
    faultArg_ = arg;
    faultOnce_ = once;
}

// A fault set for one request is cleared here as it is handed out. faultArg_ stays, because Handle
// still reads it for this request.
TFault TController::TakeFault() {
    TFault f = fault_;
    if (faultOnce_) {
        fault_ = TFault::None;
        faultOnce_ = false;
    }
    return f;
}

// Cuts or zero-fills to the size asked for: echo bytes AA BB CC give AA BB for size 2 and AA BB CC
// 00 for size 4.
TBytes TController::Echoed(size_t size) const {
    TBytes v = echo_;
    v.resize(size, 0x00);
    return v;
}

TBytes TController::ValueField(uint16_t address, size_t size) const {
    TBytes v = Get(address);
    v.resize(size, 0x00);
    return v;
}

// R from its function byte on; nothing for a request the controller does not know.
std::optional<TBytes> TController::Answer(const TBytes& p) {
    // Plain indexing is enough for these two bytes because Handle has already refused payloads
    // under five bytes.
    const uint8_t function = p[3];
    const uint8_t command = p[4];
    const bool write = function == 0x02;
    const bool wrong = current_ == TFault::BadFunction;
    // A normal answer carries the request's function plus one: 00 becomes 01, and 02 becomes 03.
    TBytes r = {static_cast<uint8_t>(wrong ? function : function + 1),
                static_cast<uint8_t>(current_ == TFault::BadCommand ? command + 1 : command)};
    const unsigned addressShift = current_ == TFault::BadAddress ? 1 : 0;
    switch (command) {
    case 7:
    case 17: {
        // Command 17 has two extra bytes at offset 5, which its answer repeats, so its address,
        // size and values all sit two bytes later than in command 7.
        const size_t at = command == 7 ? 5 : 7;
        const uint16_t address = Get16(p, at);
        const uint16_t size = Get16(p, at + 2);
        if (write) {
            // Tested before anything is stored, so a cut-off write leaves the memory as it was.
            // Command 7 with size 4 needs 5 + 4 + 4 = 13 bytes.
            if (p.size() < at + 4 + size) return std::nullopt;
            // The whole value is kept under its start address: after 8 bytes are written at 100, a
            // read at 104 does not see the second half.
            Set(address, TBytes(p.begin() + at + 4, p.begin() + at + 4 + size));
        }
        if (command == 17) Put16(r, Get16(p, 5));
        Put16(r, address + addressShift);
        // Only the size field is changed; the value bytes that follow keep the requested length.
        Put16(r, size + (current_ == TFault::BadSize ? 1 : 0));
        const TBytes v = write && current_ == TFault::Echo ? Echoed(size) : ValueField(address, size);
        r.insert(r.end(), v.begin(), v.end());
        return r;
    }
    case 9:
    case 19: {
        // An item is its type bytes and four value bytes: one type byte for command 9, two for
        // command 19.
        const size_t itemSize = command == 9 ? 5 : 6;
        const size_t typeBytes = itemSize - 4;
        const unsigned count = command == 9 ? p.at(5) : Get16(p, 5);
        const size_t at = command == 9 ? 6 : 7;
        const uint16_t address = Get16(p, at);
        if (write) {
            // Three items of command 9 need 6 + 2 + 3 * 5 = 23 bytes.
            if (p.size() < at + 2 + count * itemSize) return std::nullopt;
            for (unsigned i = 0; i < count; ++i) {
                auto item = p.begin() + static_cast<long>(at + 2 + i * itemSize);
                itemTypes_[static_cast<uint16_t>(address + i)] = TBytes(item, item + typeBytes);
                // Each item takes one address, not four: a write of three items at 100 fills 100,
                // 101 and 102.
                Set(static_cast<uint16_t>(address + i), TBytes(item + typeBytes, item + itemSize));
            }
        }
        const unsigned answerCount = current_ == TFault::BadSize ? 2 : count;
        if (command == 9)
            r.push_back(static_cast<uint8_t>(answerCount));
        else
            Put16(r, answerCount);
        Put16(r, address + addressShift);
        for (unsigned i = 0; i < count; ++i) {
            const uint16_t a = static_cast<uint16_t>(address + i);
            auto type = itemTypes_.find(a);
            TBytes t = type == itemTypes_.end() ? TBytes(typeBytes, 0x00) : type->second;
            r.insert(r.end(), t.begin(), t.end());
            const TBytes v = write && current_ == TFault::Echo ? Echoed(4) : ValueField(a, 4);
            r.insert(r.end(), v.begin(), v.end());
        }
        return r;
    }
    default: return std::nullopt;
    }
}

std::vector<TOutput> TController::Handle(const TBytes& p) {
    // a request: 10, sequence, station, function 00 or 02, command; anything else (an echo of our own answer) is
    // not for us
    if (p.size() < 5 || p[0] != 0x10 || (p[3] != 0x00 && p[3] != 0x02) ||
        (station_ >= 0 && p[2] != static_cast<uint8_t>(station_))) {
        ++stats_.Ignored;
        return {};
    }
    ++stats_.Requests;
    ++(p[3] == 0x02 ? stats_.Writes : stats_.Reads);
    // Taken only after the checks above, so an ignored payload does not use up a fault meant for
    // one request.
    current_ = TakeFault();
    // Returns before Answer runs, so an unheard write is counted but not stored. With NoAnswer the
    // write is stored.
    if (current_ == TFault::NoAck) return {};

    std::optional<TBytes> r;
    try {
        r = Answer(p);
    } catch (const std::out_of_range&) {
        r.reset();  // a request too short for its command
    }

    std::vector<TOutput> out;
    if (current_ == TFault::Garbage) out.push_back({0, kGarbage, false});
    // Each delay counts from the piece before, so delaying the acknowledgement also holds back the
    // answer.
    out.push_back({current_ == TFault::LateAck ? faultArg_ : 0, kControllerAck, false});
    if (!r || current_ == TFault::NoAnswer) return out;

    // Cut before framing, so the check byte fits the shortened payload. The min keeps resize from
    // lengthening an answer that is already shorter.
    if (current_ == TFault::Short) r->resize(std::min(r->size(), static_cast<size_t>(faultArg_ > 0 ? faultArg_ : 1)));
    const uint8_t sequence = current_ == TFault::BadSequence ? PreviousSequence(p[1]) : p[1];
    const uint8_t station = static_cast<uint8_t>(current_ == TFault::BadStation ? p[2] + 1 : p[2]);
    TBytes payload = {0x10, sequence, station};
    payload.insert(payload.end(), r->begin(), r->end());
    TBytes frame = Frame(payload, current_ == TFault::BadCheck);

    if (current_ == TFault::Garbage) out.push_back({0, kGarbage, false});
    if (current_ == TFault::Disconnect) {
        frame.resize(frame.size() / 2);
        out.push_back({0, frame, true});
    } else {
        out.push_back({current_ == TFault::Late ? faultArg_ : 0, frame, false});
    }
    if (current_ == TFault::Split) {
        const int gap = faultArg_ > 0 ? faultArg_ : 2;
        std::vector<TOutput> single;
        // Flattens all pieces into single bytes, each with the same gap before it, the first
        // included: a 4-byte acknowledgement and a 16-byte frame become 20 pieces.
        for (const TOutput& o : out)
            for (size_t i = 0; i < o.Bytes.size(); ++i) single.push_back({gap, TBytes{o.Bytes[i]}, false});
        return single;
    }
    return out;
}

}  // namespace dactosim
