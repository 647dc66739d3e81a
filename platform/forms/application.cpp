#include "platform/forms/application.h"

#include "platform/forms/form.h"

namespace platform {

int TApplication::Run(TForm& main_form) {
    if (!main_form.Handle()) return 1;  // its creation failed: nothing would ever end the loop
    main_form.SetEndsMessageLoop(true);
    main_form.Show();
    MSG msg{};
    for (;;) {
        BOOL got = GetMessageA(&msg, nullptr, 0, 0);
        if (got == 0) return static_cast<int>(msg.wParam);
        if (got == -1) return 1;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

}  // namespace platform
