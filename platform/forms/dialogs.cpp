/*
 * Runs the system's modal open or save dialog and keeps the chosen path in the object. Execute
 * builds its request afresh on each call, and only a confirmed choice changes the stored name and,
 * if wanted, the folder for the next call.
 */
#include "platform/forms/dialogs.h"

#include <commdlg.h>

#include <vector>

namespace platform {

TFileDialog::TFileDialog(TKind kind, std::string filter, bool remember_folder)
    : kind_(kind), filter_(std::move(filter)), remember_folder_(remember_folder) {}

std::string SystemFilter(const std::string& filter) {
    std::string system = filter;
    // "Text|*.txt" becomes "Text", a zero, "*.txt" and two zeros; the double zero tells the system
    // where the list ends.
    for (char& c : system)
        if (c == '|') c = '\0';
    system.push_back('\0');
    system.push_back('\0');
    return system;
}

bool TFileDialog::Execute(HWND owner) {
    std::string filter = SystemFilter(filter_);
    std::vector<char> name(32768, '\0');
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = owner;
    // The request holds bare pointers, so the filter and name buffers must live until the dialog
    // returns.
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = name.data();
    ofn.nMaxFile = static_cast<DWORD>(name.size());
    ofn.lpstrInitialDir = initial_dir_.empty() ? nullptr : initial_dir_.c_str();
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | OFN_ENABLESIZING;
    if (kind_ == TKind::Save) ofn.Flags |= OFN_OVERWRITEPROMPT;
    BOOL chosen = kind_ == TKind::Save ? GetSaveFileNameA(&ofn) : GetOpenFileNameA(&ofn);
    if (!chosen) return false;
    file_name_ = name.data();
    if (remember_folder_) {
        size_t slash = file_name_.find_last_of("\\/");
        if (slash != std::string::npos) initial_dir_ = file_name_.substr(0, slash);
    }
    return true;
}

}  // namespace platform
