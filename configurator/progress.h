#pragma once
// The small dialog that shows how far the device file is written.
#include "platform/forms/form.h"
#include "platform/forms/progress_bar.h"

namespace configurator {

class Tprogress_form : public platform::TForm {
public:
    static constexpr const char* kCaption = "Saving device config";

    explicit Tprogress_form(HWND owner);
    ~Tprogress_form() override;

    platform::TProgressBar ProgressBar1{*this};
};

}  // namespace configurator
