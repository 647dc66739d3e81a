#pragma once
// A multi-line text view over the system's edit control: editable, word wrap, no scroll bars. Lines are the text's
// own lines between CR LF breaks, whatever the wrapping shows.
#include <string>
#include <vector>

#include "platform/forms/control.h"

namespace platform {

class TMemo : public TControl {
public:
    TMemo(TForm& form, std::string initial_text);

    std::string Text() const;
    std::vector<std::string> Lines() const;
    size_t LineCount() const;
    void AddLine(const std::string& line);  // at the end, scrolled into view
    void DeleteLine(size_t index);
    void SetLines(const std::vector<std::string>& lines);  // the whole text at once, its end scrolled into view

protected:
    HWND CreateWindowFor(HWND parent, int left, int top, int width, int height) override;

private:
    void Replace(size_t start, size_t end, const std::string& text);

    std::string text_;  // the text until the window exists
};

}  // namespace platform
