// Prints what logging costs the main thread: a line added to a full log view, and a batch from other threads.
#include <windows.h>

#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "bridge/main_form.h"
#include "tests/support/temp_folder.h"
#include "tests/support/message_pump.h"

namespace {

// Turns the distance between two counter readings into seconds.
double Seconds(LARGE_INTEGER from, LARGE_INTEGER to) {
    LARGE_INTEGER f;
    QueryPerformanceFrequency(&f);
    return double(to.QuadPart - from.QuadPart) / double(f.QuadPart);
}

}  // namespace

int main() {
    // Declared outside the block, so it outlives the log that is given its path.
    testsupport::TTempFolder folder;
    {
        platform::TApplication application;
        bridge::TServerLog log(folder.Path());
        bridge::Tmain_form form(application, log);
        form.Create();
        form.Show();
        std::string message = "Chyba pri cteni promenne Kotelna.Kotel1.Teplota_vody, adresa 100";
        // Fills the view before anything is timed. Pumping afterwards handles the messages this
        // leaves behind, so they are not charged to the first figure.
        for (int i = 0; i < 200; ++i) form.loguj_main(message);
        testsupport::PumpMessages();

        const int kLines = 500;
        LARGE_INTEGER a, b;
        QueryPerformanceCounter(&a);
        for (int i = 0; i < kLines; ++i) form.loguj_main(message);
        QueryPerformanceCounter(&b);
        std::printf("main thread, full view: %.3f ms per line\n", 1000 * Seconds(a, b) / kLines);

        std::thread other([&] {
            for (int i = 0; i < kLines; ++i) form.loguj_main(message);
        });
        // The main thread waits here without pumping messages, so loguj_main on another thread
        // must not wait for the main thread, or both would hang. Once joined, all 500 calls are
        // done and the next figure holds only the main thread's share.
        other.join();
        QueryPerformanceCounter(&a);
        testsupport::PumpMessages();
        QueryPerformanceCounter(&b);
        // Time for the whole batch, unlike the other two figures, which are per line.
        std::printf("view taking %d queued lines of another thread: %.3f ms\n", kLines, 1000 * Seconds(a, b));

        QueryPerformanceCounter(&a);
        for (int i = 0; i < kLines; ++i) form.loguj_paket(message);
        QueryPerformanceCounter(&b);
        std::printf("packet log: %.3f ms per line\n", 1000 * Seconds(a, b) / kLines);
        // Destroyed while the log and the application it was built with still exist.
        form.Destroy();
    }
    return 0;
}
