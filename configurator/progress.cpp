/*
 * Sets up a centred, stay-on-top dialog with one progress bar, owned by the given window.
 */
#include "configurator/progress.h"

namespace configurator {

Tprogress_form::Tprogress_form(HWND owner) {
    SetCaption(kCaption);
    SetBorder(platform::TBorderStyle::Dialog, platform::TBorderIcons{false, false, false});
    SetStayOnTop(true);
    SetCentred(true);
    SetClientSize(556, 39);
    SetOwner(owner);
    ProgressBar1.SetAlign(platform::TAlign::Top);
    ProgressBar1.SetHeight(33);
}

// Destroyed here, while the ProgressBar1 member still exists.
Tprogress_form::~Tprogress_form() { Destroy(); }

}  // namespace configurator
