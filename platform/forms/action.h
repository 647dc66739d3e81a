#pragma once
// Actions: a command with its own caption, shortcut and hint, shared by tool-bar buttons and menu items (which show
// captions of their own). A form's action lists take the key presses of the message loop that are shortcuts.
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

namespace platform {

class TForm;

struct TShortCut {
    UINT key = 0;  // virtual key; 0 for none
    bool ctrl = false;
    bool shift = false;
    bool alt = false;

    static TShortCut Ctrl(char letter) { return TShortCut{static_cast<UINT>(letter), true, false, false}; }
    // The key just pressed with the modifiers held now.
    static TShortCut Pressed(UINT key);
    bool operator==(const TShortCut& o) const {
        return key == o.key && ctrl == o.ctrl && shift == o.shift && alt == o.alt;
    }
    // "Ctrl+N"; empty for none.
    std::string Text() const;
};

class TActionList;

class TAction {
public:
    explicit TAction(TActionList& list, std::string caption, TShortCut shortcut = {}, std::string hint = {});
    TAction(const TAction&) = delete;
    TAction& operator=(const TAction&) = delete;

    const std::string& Caption() const { return caption_; }
    const TShortCut& ShortCut() const { return shortcut_; }
    const std::string& Hint() const { return hint_; }
    void Execute();

    std::function<void()> OnExecute;

private:
    std::string caption_;
    TShortCut shortcut_;
    std::string hint_;
};

class TActionList {
public:
    explicit TActionList(TForm& form);
    TActionList(const TActionList&) = delete;
    TActionList& operator=(const TActionList&) = delete;
    ~TActionList();

    const std::vector<TAction*>& Actions() const { return actions_; }
    // Runs the action with that shortcut; false when none has it.
    bool ExecuteShortCut(const TShortCut& pressed);

private:
    friend class TAction;
    TForm& form_;
    std::vector<TAction*> actions_;
};

}  // namespace platform
