#pragma once
// The system's open and save dialogs, with filters written as "description|pattern|description|pattern".
#include <windows.h>

#include <string>

namespace platform {

class TFileDialog {
public:
    enum class TKind { Open, Save };
    // An open dialog takes any name typed in, existing or not; a save dialog asks before replacing a file. With
    // remember_folder the folder of the file chosen last is where the dialog opens next time.
    TFileDialog(TKind kind, std::string filter, bool remember_folder);

    // False when cancelled.
    bool Execute(HWND owner);
    const std::string& FileName() const { return file_name_; }
    const std::string& InitialDir() const { return initial_dir_; }
    const std::string& Filter() const { return filter_; }
    TKind Kind() const { return kind_; }

private:
    TKind kind_;
    std::string filter_;
    bool remember_folder_;
    std::string initial_dir_;  // empty: the system's default folder
    std::string file_name_;
};

// The filter as the system wants it: zero bytes between the parts and two at the end.
std::string SystemFilter(const std::string& filter);

}  // namespace platform
