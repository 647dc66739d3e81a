// The start of configurator: the application with its task bar title, the main window, the progress dialog hidden,
// then the message loop until the main window is closed. Nothing is loaded at start.
#include "configurator/main.h"
#include "configurator/progress.h"
#include "platform/forms/application.h"
#include "platform/win/program_path.h"

int main() {
    try {
        platform::TApplication application;
        application.SetTitle("Virlo OPC Configurator");
        configurator::Tprogress_form progress_form(application.Handle());
        configurator::TForm1 Form1(application, progress_form, platform::ProgramFolder());
        Form1.Create();
        progress_form.Create();
        int exit_code = application.Run(Form1);
        progress_form.Destroy();
        Form1.Destroy();
        return exit_code;
    } catch (...) {
        return 1;
    }
}
