// The device's frames over the real ports against the controller simulator: TCP on 127.0.0.1 and a serial pty
// under Wine.
#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <thread>

#include "bridge/core/link_answer.h"
#include "bridge/core/link_catchers.h"
#include "bridge/core/link_frame.h"
#include "platform/ports/packet_catcher.h"
#include "platform/ports/port_error.h"
#include "platform/ports/serial_port.h"
#include "platform/ports/tcp_port.h"
#include "tests/support/port_events.h"
#include "tests/support/pump_until.h"
#include "tests/support/sim_process.h"

using namespace bridge::core;
using platform::EPortError;
using platform::TPacketCatcher;
using platform::TPort;
using testsupport::PumpUntil;
using testsupport::TPortEvents;
using testsupport::TSimProcess;

namespace {

// Two catchers on a port, handled as a device handles them, and one read exchange run on a thread of its own.
class TLinkProbe {
public:
    explicit TLinkProbe(TPort& port) : port_(port), ack_(AckCatcherSettings()), response_(ResponseCatcherSettings()) {
        ack_.SetPort(&port);
        response_.SetPort(&port);
        ack_.OnStringPacket = [this](TPacketCatcher& c, const std::vector<uint8_t>&) {
            acked_ = true;
            c.SetEnabled(false);
        };
        response_.OnStringPacket = [this](TPacketCatcher& c, const std::vector<uint8_t>& p) {
            if (size_t n = UnpackAnswer(p.data(), p.size(), sequence_, kStation, response_bytes_)) {
                response_length_ = n;
                received_ = true;
            } else {
                ++rejected_;
                c.SetEnabled(true);
            }
        };
    }

    struct TResult {
        bool Acked = false, Received = false, WriteFailed = false;
        int Rejected = 0;
        uint8_t Response[kResponseSize] = {};
        size_t ResponseLength = 0;
    };

    // A read of command 7 from a device thread, waiting at most waitMs for the acknowledgement and the answer
    // while the main thread delivers the port's events.
    TResult Read(uint16_t address, uint16_t size, DWORD waitMs) {
        acked_ = false;
        received_ = false;
        rejected_ = 0;
        std::atomic<bool> done{false};
        TResult result;
        std::thread device([&] {
            ack_.SetEnabled(true);
            response_.SetEnabled(true);
            sequence_ = NextSequence(sequence_);
            const TBytes payload = ReadKL1Payload(static_cast<uint8_t>(sequence_), kStation, address, size);
            const TBytes frame = BuildFrame(payload.data(), payload.size());
            try {
                port_.Write(frame.data(), frame.size());
                // a dropped answer ends the wait too, so that it cannot spill into the next exchange
                for (DWORD waited = 0; !(acked_ && received_) && rejected_ == 0 && waited < waitMs; waited += 10)
                    Sleep(10);
                if (received_) {
                    const TBytes ack = AckBytes();
                    port_.Write(ack.data(), ack.size());
                }
            } catch (const EPortError&) {
                result.WriteFailed = true;
            }
            done = true;
        });
        PumpUntil([&] { return done.load(); }, waitMs + 5000);
        device.join();
        result.Acked = acked_;
        result.Received = received_;
        result.Rejected = rejected_;
        std::copy(response_bytes_, response_bytes_ + kResponseSize, result.Response);
        result.ResponseLength = response_length_;
        return result;
    }

    static constexpr uint8_t kStation = 1;

private:
    TPort& port_;
    TPacketCatcher ack_;
    TPacketCatcher response_;
    std::atomic<bool> acked_{false}, received_{false};
    std::atomic<int> rejected_{0};
    int32_t sequence_ = kFirstSequence;
    uint8_t response_bytes_[kResponseSize] = {};
    size_t response_length_ = 0;
};

void ExpectValue1234(const TLinkProbe::TResult& r) {
    ASSERT_TRUE(r.Acked);
    ASSERT_TRUE(r.Received);
    uint8_t value[kValueBytesSize] = {};
    ASSERT_EQ(CheckAnswer(r.Response, r.ResponseLength, 7, 100, 2, value), TAnswerFault::None);
    EXPECT_EQ(value[0], 0x12);
    EXPECT_EQ(value[1], 0x34);
}

class TcpLink : public ::testing::Test {
protected:
    void SetUp() override {
        sim_ =
            std::make_unique<TSimProcess>("exec SIM --tcp 0 --control 0 --ready READY --lifetime 120 --var 100=1234");
        ASSERT_TRUE(sim_->Ready()) << "simulator did not start: " << TSimProcess::SimPath()
                                   << " (build the native tree first)";
        port_.SetAddress("127.0.0.1");
        port_.SetPort(std::to_string(sim_->TcpPort()));
        port_.Open();
        ASSERT_TRUE(PumpUntil([&] { return events_.opened == 1; }, 5000));
        ASSERT_TRUE(port_.IsOpen());
    }

    std::unique_ptr<TSimProcess> sim_;
    platform::TTcpPort port_;
    TPortEvents events_{port_};
    TLinkProbe probe_{port_};
};

TEST_F(TcpLink, RoundTrip) {
    ExpectValue1234(probe_.Read(100, 2, 3000));
    ASSERT_TRUE(PumpUntil([&] { return sim_->Control("stats").find("hostacks=1") != std::string::npos; }, 2000))
        << sim_->Control("stats");
    port_.Close();
    EXPECT_EQ(events_.closed, 1);
    EXPECT_FALSE(port_.IsOpen());
}

struct TFaultCase {
    const char* fault;
    bool acked, received;
    bool rejected;  // a frame was caught and dropped
};

TEST_F(TcpLink, ControllerFaults) {
    const TFaultCase cases[] = {
        {"split", true, true, false},       {"garbage", true, true, false},   {"late 300", true, true, false},
        {"lateack 200", true, true, false}, {"badcheck", true, false, true},  {"badstation", true, false, true},
        {"badseq", true, false, true},      {"noanswer", true, false, false}, {"noack", false, false, false},
        {"none", true, true, false},
    };
    for (const TFaultCase& c : cases) {
        SCOPED_TRACE(c.fault);
        ASSERT_EQ(sim_->Control(std::string("faultonce ") + c.fault), "ok");
        // only the silent faults need the whole wait; the others end it by an answer, taken or dropped
        const bool silent = !c.received && !c.rejected;
        const TLinkProbe::TResult r = probe_.Read(100, 2, silent ? 800 : 3000);
        EXPECT_EQ(r.Acked, c.acked);
        EXPECT_EQ(r.Received, c.received);
        EXPECT_EQ(r.Rejected > 0, c.rejected);
        if (c.received) ExpectValue1234(r);
    }
    EXPECT_EQ(events_.closed, 0);
}

TEST_F(TcpLink, DisconnectInTheMiddleOfAFrameClosesThePort) {
    ASSERT_EQ(sim_->Control("faultonce disconnect"), "ok");
    const TLinkProbe::TResult r = probe_.Read(100, 2, 800);
    EXPECT_TRUE(r.Acked);
    EXPECT_FALSE(r.Received);
    ASSERT_TRUE(PumpUntil([&] { return events_.closed == 1; }, 3000));
    EXPECT_FALSE(port_.IsOpen());
    EXPECT_TRUE(probe_.Read(100, 2, 200).WriteFailed);

    port_.Open();  // as the device's reconnect timer does
    ASSERT_TRUE(PumpUntil([&] { return events_.opened == 2; }, 5000));
    ExpectValue1234(probe_.Read(100, 2, 3000));
}

// A peer that accepts and stops reading: a write cannot block for ever, and the connection is given up.
TEST_F(TcpLink, PeerThatStopsReadingFailsTheWriteAndClosesThePort) {
    ASSERT_EQ(sim_->Control("fault deaf"), "ok");
    const std::vector<uint8_t> block(64 * 1024, 0x55);
    bool failed = false;
    // only the size of the buffers on the way bounds what goes out before a send blocks
    for (int i = 0; i < 4096 && !failed; ++i) {
        try {
            port_.Write(block.data(), block.size());
        } catch (const EPortError&) {
            failed = true;
        }
    }
    ASSERT_TRUE(failed);
    EXPECT_THROW(port_.Write(block.data(), 1), EPortError);  // at once, not after another bound
    ASSERT_TRUE(PumpUntil([&] { return events_.closed == 1; }, 5000));
    EXPECT_FALSE(port_.IsOpen());

    ASSERT_EQ(sim_->Control("fault none"), "ok");
    port_.Open();  // as the device's reconnect timer does
    ASSERT_TRUE(PumpUntil([&] { return events_.opened == 2; }, 5000));
    ExpectValue1234(probe_.Read(100, 2, 3000));
}

std::string Q(const std::string& s) { return testsupport::Quote(s); }

std::string WaitFor(const std::string& path) {
    return "i=0; while [ ! -e " + Q(path) + " ] && [ $i -lt 100 ]; do sleep 0.05; i=$((i+1)); done";
}

// A serial line under Wine: COMn links to one end of a pty pair, the simulator holds the other.
class SerialLink : public ::testing::TestWithParam<const char*> {
protected:
    void SetUp() override {
        comNumber_ = static_cast<uint16_t>(20 + GetCurrentProcessId() % 200);
        const char* prefix = std::getenv("WINEPREFIX");
        ASSERT_TRUE(prefix && *prefix) << "WINEPREFIX is not set";
        link_ = std::string(prefix) + "/dosdevices/com" + std::to_string(comNumber_);
        std::string command;
        if (std::string(GetParam()) == "socat") {
            // Wine's server, a session leader without a terminal, would take the pty it opens as its controlling
            // terminal and get a hang-up signal when socat ends; a holder in a session of its own takes it first
            const std::string other = link_ + "-sim";
            const std::string held = link_ + "-held";
            command = "rm -f " + Q(link_) + " " + Q(other) + "; socat pty,raw,echo=0,link=" + Q(link_) +
                      " pty,raw,echo=0,link=" + Q(other) + " & S=$!; " + WaitFor(other) + "; setsid sh -c " +
                      Q("exec 3<>" + Q(link_) + "; touch " + Q(held) + "; exec sleep 300") + " & " + WaitFor(held) +
                      "; rm -f " + Q(held) + "; SIM --serial " + Q(other) +
                      " --control 0 --ready READY --lifetime 120 --var 100=1234; kill $S; wait $S; rm -f " + Q(link_) +
                      " " + Q(other);
        } else {
            command = "exec SIM --pty " + testsupport::Quote(link_) +
                      " --control 0 --ready READY --lifetime 120 --var 100=1234";
        }
        sim_ = std::make_unique<TSimProcess>(command);
        ASSERT_TRUE(sim_->Ready()) << "simulator did not start: " << command;
    }

    uint16_t comNumber_ = 0;
    std::string link_;
    std::unique_ptr<TSimProcess> sim_;
};

TEST_P(SerialLink, RoundTrip) {
    platform::TSerialPort port;
    TPortEvents events(port);
    port.SetComNumber(comNumber_);
    port.SetBaud(9600);
    port.Open();  // a serial port is open, and has said so, on return
    ASSERT_TRUE(port.IsOpen());
    EXPECT_EQ(events.opened, 1);
    {
        TLinkProbe probe(port);
        ExpectValue1234(probe.Read(100, 2, 3000));
        ASSERT_EQ(sim_->Control("faultonce split"), "ok");
        ExpectValue1234(probe.Read(100, 2, 3000));
    }
    port.Close();
    EXPECT_EQ(events.closed, 1);
    EXPECT_THROW(port.Write(reinterpret_cast<const uint8_t*>("x"), 1), EPortError);
}

INSTANTIATE_TEST_SUITE_P(Pty, SerialLink, ::testing::Values("socat", "own"));

}  // namespace
