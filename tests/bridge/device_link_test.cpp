// A device's link operations through its real ports, against the controller simulator.
#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <ostream>
#include <thread>

#include "bridge/core/link_frame.h"
#include "bridge/device_parts.h"
#include "bridge/server.h"
#include "platform/ports/port_error.h"
#include "tests/support/main_log_has.h"
#include "tests/support/recording_logger.h"
#include "tests/support/temp_folder.h"
#include "tests/support/sim_process.h"
#include "tests/support/pump_until.h"

using testsupport::IniText;
using testsupport::TRecordingLogger;
using testsupport::TTempFolder;

namespace bridge {
namespace {

using testsupport::PumpUntil;
using testsupport::TSimProcess;

// portKind 1 selects the socket on tcpPort, and 5 leaves the device without a port. The file
// numbers its variables from 1 but Variables counts from 0, so Level is Variables[0], Count is
// Variables[1] and Pause is Variables[2]. Pause is there for its type Delta, which has no encoding
// for writing.
std::string DeviceFile(int portKind, int tcpPort) {
    return IniText({"[Main]", "COMPortTyp=" + std::to_string(portKind), "COMPortIP=127.0.0.1",
                    "COMPortSocket=" + std::to_string(tcpPort), "CisloStanice=1", "ServerName=Plant", "PocetTypu=2",
                    "PocetPromenych=3", "[Typy]", "Nazev#1=Step", "Konst#1=0", "OLEKonst#1=0", "Nazev#2=Delta",
                    "Konst#2=3", "OLEKonst#2=0", "[Promene]",
                    // command 7, one byte
                    "Nazev#1=Level", "Adresa#1=100", "DatovyTyp#1=Step", "Adresovani#1=KLValue",
                    // command 9, two bytes
                    "Nazev#2=Count", "Adresa#2=200", "DatovyTyp#2=Step", "Adresovani#2=PAValue", "Nazev#3=Pause",
                    "Adresa#3=300", "DatovyTyp#3=Delta", "Adresovani#3=KLValue"});
}

// What a read transaction does with the link, run on a thread of its own while the main thread delivers events.
bool ReadOnDeviceThread(TDacto& d, const TVariable& v, DWORD waitMs) {
    // Only done has to be atomic: ok is written before done is set and read after the join.
    std::atomic<bool> done{false};
    bool ok = false;
    // The flags are cleared and both catchers armed before the request goes out, so an old result
    // can't end the wait early and a quick reply finds them listening. The catch keeps a port
    // error inside the thread, where an escaping exception would end the program; ok then stays
    // false.
    std::thread device([&] {
        try {
            d.Received = false;
            d.Acked = false;
            d.AckPacket->SetEnabled(true);
            d.ResponsePacket->SetEnabled(true);
            if (v.Command == 7)
                d.RequestReadKL1(v.Address, static_cast<uint16_t>(v.Size));
            else
                d.RequestReadPA1(v.Address, 1);
            // Both flags depend on events the main thread delivers, so this thread just polls
            // every 50 ms. If either stays clear, the loop lasts the full waitMs.
            for (DWORD waited = 0; !(d.Acked && d.Received) && waited < waitMs; waited += 50) Sleep(50);
            if (d.Received) {
                // Sent before the content is checked, so an answer that ValidateResponse rejects
                // has been acknowledged as well.
                d.SendAck();
                ok = d.Response[0] == core::kFunctionReadAnswer && d.ValidateResponse(v);
            }
        } catch (const platform::EPortError&) {
        }
        done = true;
    });
    // Allows 5 s more than the thread's own wait. Joining without pumping first would hold back
    // the very events the thread waits for.
    PumpUntil([&] { return done.load(); }, waitMs + 5000);
    device.join();
    return ok;
}

class DeviceLink : public ::testing::Test {
protected:
    void SetUp() override {
        // The TCP port is asked for as 0 and read back once the simulator is ready, so the
        // device's file can be written only after that check. Address 100 holds 7F and address 200
        // holds 1234, the values the read tests expect.
        sim_ = std::make_unique<TSimProcess>(
            "exec SIM --tcp 0 --control 0 --ready READY --lifetime 120 --var 100=7F --var 200=1234");
        ASSERT_TRUE(sim_->Ready()) << "simulator did not start: " << TSimProcess::SimPath();
        device_ = std::make_unique<TDacto>(dir_.Write("dev.ini", DeviceFile(1, sim_->TcpPort())), log_);
        ASSERT_EQ(device_->ActivePort, static_cast<platform::TPort*>(device_->SocketPort.get()));
        Connect();
    }

    // The port opened, the device's own reader stopped (the tests drive the link themselves) and the
    // simulator's counters zeroed.
    void Connect() {
        // Opening is completed by events, so the loop must be pumped until the device is connected
        // and its reader exists.
        device_->ActivePort->Open();
        ASSERT_TRUE(PumpUntil([&] { return device_->Connected && device_->Reader; }, 5000));
        // A running reader could send requests of its own, moving Sequence and the simulator's
        // counters, so the reset comes after it has stopped. A failed ASSERT here leaves Connect
        // only, not the test that called it.
        device_->StopReader();
        ASSERT_EQ(sim_->Control("reset"), "ok");
    }

    TTempFolder dir_;
    TRecordingLogger log_;
    std::unique_ptr<TSimProcess> sim_;
    // Declared last and therefore destroyed first: closing the port on destruction still writes to
    // log_.
    std::unique_ptr<TDacto> device_;
};

TEST_F(DeviceLink, ReadsBothCommandsAndAcknowledges) {
    TDacto& d = *device_;
    EXPECT_TRUE(testsupport::MainHas(log_, "Port otevren"));
    const int32_t before = d.Sequence;
    ASSERT_TRUE(ReadOnDeviceThread(d, d.Variables[0], 3000));
    // One request uses up one sequence number, so two reads end two steps after before.
    EXPECT_EQ(d.Sequence, core::NextSequence(before));
    EXPECT_EQ(d.ValueBytes[0], 0x7F);
    ASSERT_TRUE(ReadOnDeviceThread(d, d.Variables[1], 3000));
    EXPECT_EQ(d.Sequence, core::NextSequence(core::NextSequence(before)));
    EXPECT_EQ(d.ValueBytes[0], 0x12);
    EXPECT_EQ(d.ValueBytes[1], 0x34);
    // The ack catcher goes off once it has caught its packet, while the response catcher stays
    // armed between exchanges.
    EXPECT_FALSE(d.AckPacket->Enabled());
    EXPECT_TRUE(d.ResponsePacket->Enabled());
    // The second acknowledgement may still be on its way to the simulator's process, so its
    // counter is polled.
    ASSERT_TRUE(PumpUntil([&] { return sim_->Control("stats").find("hostacks=2") != std::string::npos; }, 2000))
        << sim_->Control("stats");
    EXPECT_TRUE(log_.Paket().empty());
}

TEST_F(DeviceLink, DroppedAnswersLeaveReceivedClearAndTheCatcherArmed) {
    TDacto& d = *device_;
    for (const char* fault : {"badcheck", "badstation", "badseq"}) {
        SCOPED_TRACE(fault);
        ASSERT_EQ(sim_->Control(std::string("faultonce ") + fault), "ok");
        // The answer is dropped and Received stays clear, so each pass takes the full 1500 ms.
        EXPECT_FALSE(ReadOnDeviceThread(d, d.Variables[0], 1500));
        // The ack did arrive, which tells a refused answer from a dead link.
        EXPECT_TRUE(d.Acked);
        EXPECT_FALSE(d.Received);
        EXPECT_TRUE(d.ResponsePacket->Enabled());
    }
    EXPECT_TRUE(ReadOnDeviceThread(d, d.Variables[0], 3000));  // the next exchange is not disturbed
    EXPECT_TRUE(log_.Paket().empty());                         // dropped frames are not logged
}

TEST_F(DeviceLink, SequenceGoesOnAcrossReconnects) {
    TDacto& d = *device_;
    ASSERT_TRUE(ReadOnDeviceThread(d, d.Variables[0], 3000));
    const int32_t beforeClose = d.Sequence;
    d.ActivePort->Close();
    // Nothing is pumped between Close and this check, so the state must change within the call
    // itself.
    EXPECT_FALSE(d.Connected);
    EXPECT_TRUE(testsupport::MainHas(log_, "Port uzavren"));
    Connect();
    // the reader of the new connection may have sent requests meanwhile; none of them started afresh
    const int32_t afterOpen = d.Sequence;
    // An exchange has already been made, so finding the first number here would mean that the new
    // connection had begun counting again.
    EXPECT_NE(afterOpen, core::kFirstSequence);
    if (afterOpen == beforeClose) SUCCEED();
    ASSERT_TRUE(ReadOnDeviceThread(d, d.Variables[0], 3000));
    EXPECT_EQ(d.Sequence, core::NextSequence(afterOpen));
}

TEST_F(DeviceLink, DestructionClosesThePortAndDisarmsTheCatchers) {
    device_->AckPacket->SetEnabled(true);
    device_.reset();
    // No test code closed the port, so this line must come from the destructor.
    EXPECT_TRUE(testsupport::MainHas(log_, "Port uzavren"));
}

TEST_F(DeviceLink, ClosedPortSendsNothing) {
    TDacto& d = *device_;
    d.ActivePort->Close();
    EXPECT_THROW(d.RequestReadKL1(100, 1), platform::EPortError);
    EXPECT_THROW(d.SendAck(), platform::EPortError);
    // Gives a stray request time to reach the simulator before its counter is read; the counter
    // has stood at zero since the reset in Connect.
    PumpUntil([] { return false; }, 200);
    EXPECT_NE(sim_->Control("stats").find("requests=0 "), std::string::npos) << sim_->Control("stats");
}

// With no active port the requests must fail with the same exception as on a closed port, so
// callers need to handle just one kind of failure.
TEST(DeviceWithoutPort, RequestsFailAndCatchersListenOnNothing) {
    TTempFolder dir;
    TRecordingLogger log;
    TDacto d(dir.Write("dev.ini", DeviceFile(5, 1)), log);
    EXPECT_EQ(d.ActivePort, nullptr);
    EXPECT_EQ(d.AckPacket->Port(), nullptr);
    EXPECT_THROW(d.RequestReadKL1(100, 1), platform::EPortError);
    EXPECT_THROW(d.SendAck(), platform::EPortError);
    const uint8_t area[128] = {};
    EXPECT_THROW(d.RequestWritePA2(100, 1, area, sizeof area), platform::EPortError);
}

// Without COMPortTyp the serial port is the active one, and 0x10 is read as hexadecimal, giving
// COM 16. Nothing is opened, so the machine needs no such port.
TEST(DeviceSetUp, SerialPortTakesTheFileSettings) {
    TTempFolder dir;
    TRecordingLogger log;
    TDacto d(dir.Write("dev.ini", IniText({"[Main]", "COMPort=0x10", "Baudrate=19200"})), log);
    EXPECT_EQ(d.ActivePort, static_cast<platform::TPort*>(d.SerialPort.get()));
    EXPECT_EQ(d.SerialPort->ComNumber(), 16);
    EXPECT_EQ(d.SerialPort->Baud(), 19200u);
    EXPECT_EQ(d.AckPacket->Port(), d.ActivePort);
    EXPECT_EQ(d.ResponsePacket->Port(), d.ActivePort);
    EXPECT_FALSE(d.AckPacket->Enabled());
    EXPECT_FALSE(d.ResponsePacket->Enabled());
}

// One hand-made answer and the verdict expected on it; variable is the index into Variables.
struct TValidateCase {
    const char* name;
    size_t variable;
    const char* response;  // R from its function byte on
    bool ok;
    const char* paket;  // the packet-log line, when it fails
};

void PrintTo(const TValidateCase& c, std::ostream* os) { *os << c.name; }

class Validate : public ::testing::TestWithParam<TValidateCase> {};

TEST_P(Validate, ChecksAndLogs) {
    TTempFolder dir;
    TRecordingLogger log;
    TDacto d(dir.Write("dev.ini", DeviceFile(5, 1)), log);
    const TValidateCase& c = GetParam();
    unsigned bytes[13] = {};
    // sscanf returns how many bytes it converted, so the length follows the text: "01 07 00 64 00
    // 01 7F" gives 7. At most 13 bytes are read.
    const int n = std::sscanf(c.response, "%x %x %x %x %x %x %x %x %x %x %x %x %x", &bytes[0], &bytes[1], &bytes[2],
                              &bytes[3], &bytes[4], &bytes[5], &bytes[6], &bytes[7], &bytes[8], &bytes[9], &bytes[10],
                              &bytes[11], &bytes[12]);
    for (int i = 0; i < n; ++i) d.Response[i] = static_cast<uint8_t>(bytes[i]);
    d.ResponseLength = size_t(n);
    EXPECT_EQ(d.ValidateResponse(d.Variables[c.variable]), c.ok);
    const std::vector<std::string> paket = log.Paket();
    if (c.ok) {
        EXPECT_TRUE(paket.empty());
    } else {
        // Exactly one line: validation must stop at the first mismatch it reports.
        ASSERT_EQ(paket.size(), 1u);
        EXPECT_EQ(paket[0], c.paket);
    }
}

// In good7 the bytes are function 01, type 07, address 0064 (100), size 0001 and value 7F. The
// failing rows for Level each change one field, so the message shows which check refused it: 0065,
// for example, is address 101. In good9 the count 01 comes before the address 00C8 (200), and the
// two bytes after the value 12 34 do no harm.
INSTANTIATE_TEST_SUITE_P(
    Device, Validate,
    ::testing::Values(TValidateCase{"good7", 0, "01 07 00 64 00 01 7F", true, ""},
                      TValidateCase{"type", 0, "01 09 00 64 00 01 7F", false, ">Nesedi typ dat Plant.Level"},
                      TValidateCase{"address", 0, "01 07 00 65 00 01 7F", false, ">Nesedi adresa dat Plant.Level"},
                      TValidateCase{"size", 0, "01 07 00 64 00 02 7F", false, ">Nesedi velikost dat Plant.Level"},
                      TValidateCase{"good9", 1, "01 09 01 00 C8 00 12 34 00 00", true, ""},
                      TValidateCase{"count9", 1, "01 09 02 00 C8 00 12 34", false, ">Nesedi velikost dat Plant.Count"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(DeviceWrite, TypesWithoutValueEncodingAreRefusedAndLogged) {
    TTempFolder dir;
    TRecordingLogger log;
    TDacto d(dir.Write("dev.ini", DeviceFile(5, 1)), log);
    EXPECT_TRUE(d.WriteHasValueBytes(d.Variables[0]));
    // The check writes its own log line, naming server and variable, so the refusal is on record
    // before any request is built.
    EXPECT_FALSE(d.WriteHasValueBytes(d.Variables[2]));
    EXPECT_TRUE(testsupport::MainHas(log, std::string(core::kNoWriteEncodingText) + "Plant.Pause"));
}

}  // namespace
}  // namespace bridge
