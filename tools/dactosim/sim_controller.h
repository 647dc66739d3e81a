#pragma once
// A controller of either family: a memory of values by address, answers to commands 7, 9, 17 and 19, and the
// faults it can be told to commit.
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "tools/dactosim/sim_frame.h"

namespace dactosim {

enum class TFault {
    None,
    NoAck,        // hears nothing: no acknowledgement, no answer
    NoAnswer,     // acknowledges, never answers
    LateAck,      // acknowledges after Arg ms, then answers
    Late,         // acknowledges at once, answers after Arg ms
    BadCheck,     // answer with a wrong check byte
    BadStation,   // answer with the station byte plus one (check byte right)
    BadSequence,  // answer with the sequence byte of the request before (check byte right)
    BadFunction,  // function byte of the answer is the request's own
    BadCommand,   // command byte of the answer plus one
    BadAddress,   // address of the answer plus one
    BadSize,      // size of a command 7/17 answer plus one; item count 2 for commands 9/19
    Garbage,      // stray bytes before the acknowledgement and between it and the answer
    Split,        // every byte written on its own, Arg ms apart (default 2)
    Disconnect,   // acknowledgement and half the answer, then the link is dropped
    Echo,         // the answer to a write echoes the value bytes given with the fault, not those written
    Short,        // the answer cut after Arg bytes from its function byte on (default 1), check byte right
    Deaf,         // stops reading the link: what the host sends piles up until its sends block
};

std::optional<TFault> FaultByName(const std::string& name);
const char* FaultNames();  // for --help

// One piece of output: written DelayMs after the piece before it; DropLink ends the connection afterwards.
struct TOutput {
    int DelayMs = 0;
    TBytes Bytes;
    bool DropLink = false;
};

struct TStats {
    unsigned Requests = 0, Reads = 0, Writes = 0, HostAcks = 0, BadFrames = 0, Ignored = 0;
};

class TController {
public:
    void SetStation(int station) { station_ = station; }
    void Set(uint16_t address, const TBytes& value) { memory_[address] = value; }
    TBytes Get(uint16_t address) const;
    void SetFault(TFault fault, int arg, bool once);
    void SetEcho(const TBytes& bytes) { echo_ = bytes; }  // for TFault::Echo
    bool Deaf() const { return fault_ == TFault::Deaf; }

    // The reply to one request payload (the leading 10 included); empty when the controller stays silent.
    std::vector<TOutput> Handle(const TBytes& payload);
    void CountHostAck() { ++stats_.HostAcks; }
    void CountBadFrame() { ++stats_.BadFrames; }
    const TStats& Stats() const { return stats_; }
    void ResetStats() { stats_ = TStats(); }

private:
    std::optional<TBytes> Answer(const TBytes& p);
    TBytes ValueField(uint16_t address, size_t size) const;
    TBytes Echoed(size_t size) const;
    TFault TakeFault();

    int station_ = -1;  // -1: answers every station
    std::map<uint16_t, TBytes> memory_;
    std::map<uint16_t, TBytes> itemTypes_;  // type bytes of the last item written by command 9 or 19
    TFault fault_ = TFault::None;
    int faultArg_ = 0;
    bool faultOnce_ = false;
    TFault current_ = TFault::None;
    TBytes echo_;
    TStats stats_;
};

}  // namespace dactosim
