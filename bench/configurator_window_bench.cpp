// What a user waits for in the real configurator window with a plant's address list: the program is started from a
// folder of its own and driven from outside with real clicks and keys, as a user does (import, filter, ticks,
// select all, save, a new device over the big tree, open, exit). For each action it prints the time from the input
// that starts it until its result is in the window and the window answers, and the longest time in that stretch
// during which the window did not answer a WM_NULL.
//
//   configurator_window_bench.exe [--deadline S] [variables ...]
//
// (default: 50000 100000, each a multiple of 100; an action without its result after S seconds, 900 by default,
// ends the run of that size).
//
// Run under Wine with a display; the program's copy gets Wine's per-program settings that keep Wine from waiting
// for a window manager when a window is hidden, so that the figures are the program's own.
#include <windows.h>
#include <commctrl.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/win/text.h"
#include "tests/support/child_process.h"
#include "tests/support/desktop_input.h"
#include "tests/support/log_files.h"
#include "tests/support/screen_pixels.h"
#include "tests/support/temp_folder.h"

namespace {

using testsupport::Centre;
using testsupport::PressKeys;

constexpr const char* kProgramCopy = "configurator_timed.exe";
constexpr const char* kFormClass = "PlatformForm";
constexpr const char* kCaption = "Dacto OPC Configurator";
DWORD kActionDeadlineMs = 900000;  // --deadline S changes it
constexpr int kVariablesPerBlock = 100;
constexpr int kBlocksPerPartition = 100;
constexpr int kBlockTypes = 10;
constexpr int kTypedNames = 90;  // then a structure "Str" with 9 members
constexpr int kMembers = 9;

using TClock = std::chrono::steady_clock;

double Seconds(TClock::duration d) { return std::chrono::duration<double>(d).count(); }

// A click as testsupport's, never so soon after the last one that the two make a double click.
void Click(POINT screen) {
    static TClock::time_point last;
    TClock::time_point earliest = last + std::chrono::milliseconds(GetDoubleClickTime() + 100);
    if (TClock::now() < earliest) std::this_thread::sleep_until(earliest);
    testsupport::Click(screen);
    last = TClock::now();
}

// Partitions of 100 blocks, each of 100 variable rows: 90 typed variables and a structure with 9 members; the
// blocks take 10 block types in turn, the addresses count up through the controller's 0 to 65535. The list starts
// with the "{" row, a partition of its own.
std::string AdrText(int variables) {
    std::string text = "address list\r\n{\r\n";
    int blocks = variables / kVariablesPerBlock;
    int address = 0;
    for (int b = 0; b < blocks; ++b) {
        if (b % kBlocksPerPartition == 0) text += "Part" + std::to_string(b / kBlocksPerPartition) + "\r\n";
        text += "\tB" + std::to_string(b) + ":T" + std::to_string(b % kBlockTypes) + "\r\n";
        auto variable = [&](const std::string& name, const char* type) {
            text += "\t\t" + name + "\t" + type + "\t0\t100\tr/w\tPAValue\t";
            text += std::to_string(address++ % 65536) + "\r\n";
        };
        for (int v = 0; v < kTypedNames; ++v) {
            char name[16];
            std::snprintf(name, sizeof name, "Var%02d", v);
            variable(name, v % 2 ? "STEP" : "REAL");
        }
        text += "\t\tStr\r\n";
        for (int m = 0; m < kMembers; ++m) variable("Str.m" + std::to_string(m), "REAL");
    }
    return text;
}

// Every type with every name, all ticked; the types' branches open, so that their names can be clicked.
void WriteFilter(const testsupport::TTempFolder& folder, std::string& tree) {
    std::string lines, states;
    auto node = [&](int depth, const std::string& text, bool expanded) {
        lines += std::string(static_cast<size_t>(depth), '\t') + text + "\r\n";
        states += std::string("2\r\n") + (expanded ? "1" : "0") + "\r\n";
    };
    for (int t = 0; t < kBlockTypes; ++t) {
        node(0, "T" + std::to_string(t), true);
        for (int v = 0; v < kTypedNames; ++v) {
            char name[16];
            std::snprintf(name, sizeof name, "Var%02d", v);
            node(1, name, false);
        }
        node(1, "Str", false);
        for (int m = 0; m < kMembers; ++m) node(2, "Str.m" + std::to_string(m), false);
    }
    tree = folder.Write("all.fil", lines);
    folder.Write("all.fit", states);
}

// Wine's settings for the program's copy: no window manager is waited for, and Wine draws the frames itself.
void SetWineProgramDefaults() {
    std::string key = std::string("Software\\Wine\\AppDefaults\\") + kProgramCopy + "\\X11 Driver";
    HKEY hkey = nullptr;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &hkey, nullptr) !=
        ERROR_SUCCESS) {
        std::printf("cannot set %s\n", key.c_str());
        return;
    }
    for (const char* name : {"Managed", "Decorated"}) RegSetValueExA(hkey, name, 0, REG_SZ, (const BYTE*)"N", 2);
    RegCloseKey(hkey);
}

// Asks a window of the program; blocks while the program does not answer.
LRESULT Ask(HWND window, UINT message, WPARAM wparam = 0, LPARAM lparam = 0) {
    DWORD_PTR result = 0;
    SendMessageTimeoutA(window, message, wparam, lparam, SMTO_NORMAL, kActionDeadlineMs, &result);
    return static_cast<LRESULT>(result);
}

struct TChildSearch {
    const char* class_name;
    std::string text;
    std::vector<HWND> found;
};

BOOL CALLBACK MatchChild(HWND hwnd, LPARAM context) {
    auto* s = reinterpret_cast<TChildSearch*>(context);
    char name[64] = {};
    GetClassNameA(hwnd, name, sizeof name);
    if (lstrcmpiA(name, s->class_name) != 0) return TRUE;
    if (!s->text.empty() && testsupport::WindowText(hwnd) != s->text) return TRUE;
    s->found.push_back(hwnd);
    return TRUE;
}

std::vector<HWND> ChildrenOf(HWND parent, const char* class_name, const std::string& text = {}) {
    TChildSearch search{class_name, text, {}};
    EnumChildWindows(parent, MatchChild, reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// The program answers WM_NULL, asked every 10 ms from a thread of its own; the longest wait since the last reset.
class TAnswerProbe {
public:
    explicit TAnswerProbe(HWND form) : form_(form), thread_([this] { Run(); }) {}
    ~TAnswerProbe() {
        stop_ = true;
        thread_.join();
    }
    void Reset() {
        std::lock_guard<std::mutex> lock(mutex_);
        since_ = TClock::now();
        longest_ = TClock::duration::zero();
    }
    double Longest() {
        std::lock_guard<std::mutex> lock(mutex_);
        return Seconds(longest_);
    }

private:
    void Run() {
        while (!stop_) {
            TClock::time_point asked = TClock::now();
            DWORD_PTR result = 0;
            if (!SendMessageTimeoutA(form_, WM_NULL, 0, 0, SMTO_NORMAL, kActionDeadlineMs, &result)) return;
            TClock::time_point answered = TClock::now();
            {
                std::lock_guard<std::mutex> lock(mutex_);
                longest_ = std::max(longest_, answered - std::max(asked, since_));
            }
            Sleep(10);
        }
    }

    HWND form_;
    std::mutex mutex_;
    TClock::time_point since_ = TClock::now();
    TClock::duration longest_{};
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

class TBench {
public:
    TBench(int variables) : variables_(variables) {}

    bool Run() {
        if (!Start()) return false;
        std::string adr = folder_.Write("plant.adr", AdrText(variables_));
        std::string filter;
        WriteFilter(folder_, filter);
        std::string ini = folder_.Path() + "plant.ini";
        int blocks = variables_ / kVariablesPerBlock;
        int partitions = 1 + (blocks + kBlocksPerPartition - 1) / kBlocksPerPartition;
        int all = partitions + blocks * (1 + kVariablesPerBlock);
        int perName = blocks / kBlockTypes;  // blocks that show one name of the filter
        std::printf("%d variables in %d blocks, %d nodes with the filter open\n", variables_, blocks, all);
        std::printf("  %-52s %9s %12s\n", "action", "time [s]", "no answer [s]");

        PressOnForm({VK_CONTROL, 'N'});
        AnswerBox("Confirmation", IDYES);
        Action(
            "New device: the import", [&] { ChooseFile("Open", adr); },
            [&] { return !Dialog("Open") && Count() == partitions; });

        ShowTab(1);
        SetAutoFilter(false);
        ShowTab(0);
        PressOnForm({VK_CONTROL, 'I'});
        Action(
            "Import filter, every name ticked", [&] { ChooseFile("Open", filter); },
            [&] { return !Dialog("Open") && Count() == all && Caption() == kCaption; });
        ExpandAll("Expand all");

        ClickFilterBox(0, 0);
        Action(
            "Apply filter (Ctrl+F), one name unticked",
            [&] {
                PressOnForm({VK_CONTROL, 'F'});
            },
            [&] { return Count() == all - perName && Caption() == kCaption; });
        ClickFilterBox(0, 0);
        Action(
            "Apply filter (Ctrl+F) that shows all",
            [&] {
                PressOnForm({VK_CONTROL, 'F'});
            },
            [&] { return Count() == all && Caption() == kCaption; });

        ShowTab(1);
        SetAutoFilter(true);
        ShowTab(0);
        Action(
            "Untick in the filter tree, applied at once", [&] { ClickFilterBox(0, 1); },
            [&] { return Count() == all - perName && Caption() == kCaption; });
        Action(
            "Tick in the filter tree, applied at once", [&] { ClickFilterBox(0, 1); },
            [&] { return Count() == all && Caption() == kCaption; });

        // The end of Select all is what the user sees: the box of the first leaf from the top line down drawn as
        // a ticked one of the filter tree, a name no click has reached.
        HTREEITEM leaf = FirstVisibleLeaf();
        HTREEITEM name = Item(filter_tree_, TVGN_CHILD, Item(filter_tree_, TVGN_ROOT));
        std::vector<uint32_t> ticked =
            BoxInside(filter_tree_, Item(filter_tree_, TVGN_NEXT, Item(filter_tree_, TVGN_NEXT, name)));
        if (BoxInside(variables_tree_, leaf) == ticked) {
            std::printf("  the leaf's box is drawn ticked before Select all\n");
            ok_ = false;
        }
        Action(
            "Select all (Ctrl+A)",
            [&] {
                PressOnForm({VK_CONTROL, 'A'});
            },
            [&] { return BoxInside(variables_tree_, leaf) == ticked && Caption() == kCaption; });

        PressOnForm({VK_CONTROL, 'S'});
        Action(
            "Save device", [&] { ChooseFile("Save As", ini); },
            [&] { return !Dialog("Save As") && SavedCount(ini) == variables_ - blocks && !ProgressShown(); });

        PressOnForm({VK_CONTROL, 'N'});
        Action(
            "New device over the tree, until the file dialog shows",
            [&] { ClickBoxButton(WaitDialog("Confirmation"), IDYES); }, [&] { return Dialog("Open") != nullptr; });
        Action(
            "  ... the dialog cancelled, the tree shown again", [&] { ClickBoxButton(WaitDialog("Open"), IDCANCEL); },
            [&] { return !Dialog("Open") && Count() == all && Caption() == kCaption; });

        PressOnForm({VK_CONTROL, 'O'});
        ChooseFile("Open", ini);
        Action(
            "Open device, until the address list's dialog shows",
            [&] { ClickBoxButton(WaitDialog("Confirmation"), IDYES); }, [&] { return Dialog("Open") != nullptr; });
        Action(
            "  ... the address list chosen, every name read back", [&] { ChooseFile("Open", adr); },
            [&] { return !Dialog("Open") && Count() == partitions && ActiveTab() == 0; });

        PressOnForm({VK_CONTROL, 'I'});
        Action(
            "Import filter again", [&] { ChooseFile("Open", filter); },
            [&] { return !Dialog("Open") && Count() == all && Caption() == kCaption; });
        ExpandAll("Expand all again");

        PostMessageA(form_, WM_CLOSE, 0, 0);
        Action(
            "Exit: OK in the question until the program has ended",
            [&] { ClickBoxButton(WaitDialog("Confirm"), IDOK); }, [&] { return process_.Wait(0); }, false);
        return ok_;
    }

    ~TBench() {
        probe_.reset();
        if (remote_process_) CloseHandle(remote_process_);  // its memory goes with the program
    }

private:
    bool Start() {
        char self[MAX_PATH] = {};
        GetModuleFileNameA(nullptr, self, sizeof self);
        std::string folder = self;
        folder.erase(folder.find_last_of('\\') + 1);
        std::string program = folder_.Path() + kProgramCopy;
        if (!CopyFileA((folder + "configurator.exe").c_str(), program.c_str(), FALSE)) {
            std::printf("no configurator.exe beside the benchmark\n");
            return false;
        }
        SetWineProgramDefaults();
        process_ = testsupport::TChildProcess::Start(platform::WideFromAnsi("\"" + program + "\""),
                                                     platform::WideFromAnsi(folder_.Path()));
        if (!process_) {
            std::printf("cannot start the configurator\n");
            return false;
        }
        for (int i = 0; i < 3000 && !form_; ++i) {
            form_ = testsupport::ShownWindowOf(process_.Id(), kFormClass, kCaption);
            if (!form_) Sleep(20);
        }
        if (!form_) {
            std::printf("the configurator's window did not show\n");
            return false;
        }
        SetWindowPos(form_, HWND_TOPMOST, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
        SetForegroundWindow(form_);
        std::vector<HWND> trees = ChildrenOf(form_, WC_TREEVIEWA);
        std::vector<HWND> tabs = ChildrenOf(form_, WC_TABCONTROLA);
        std::vector<HWND> auto_box = ChildrenOf(form_, "Button", "Apply filter automaticly");
        if (trees.size() != 2 || tabs.size() != 1 || auto_box.size() != 1) {
            std::printf("the window's controls are not found\n");
            return false;
        }
        RECT a = ScreenRect(trees[0]), b = ScreenRect(trees[1]);
        // the variables tree stands left of the filter tree
        variables_tree_ = a.left < b.left ? trees[0] : trees[1];
        filter_tree_ = a.left < b.left ? trees[1] : trees[0];
        tab_ = tabs[0];
        auto_filter_ = auto_box[0];
        remote_process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, process_.Id());
        remote_ = remote_process_ ? VirtualAllocEx(remote_process_, nullptr, sizeof(RECT), MEM_COMMIT, PAGE_READWRITE)
                                  : nullptr;
        if (!remote_) {
            std::printf("cannot reach the program's memory\n");
            return false;
        }
        probe_.reset(new TAnswerProbe(form_));
        Sleep(300);
        return true;
    }

    // Runs the action's input, then waits for its result with the window answering.
    void Action(const char* name, const std::function<void()>& input, const std::function<bool()>& done,
                bool answers = true) {
        if (!ok_) return;
        TClock::time_point start;
        start_ = &start;
        start = TClock::now();
        probe_->Reset();
        input();
        TClock::time_point deadline = start + std::chrono::milliseconds(kActionDeadlineMs);
        while (!(done() && (!answers || Answers()))) {
            if (TClock::now() > deadline) {
                std::printf("  %-52s  no result within %u s; shown:%s\n", name, unsigned(kActionDeadlineMs / 1000),
                            ShownWindows().c_str());
                ok_ = false;
                return;
            }
            Sleep(5);
        }
        double took = Seconds(TClock::now() - start);
        std::printf("  %-52s %9.2f %12.2f\n", name, took, probe_->Longest());
        std::fflush(stdout);
        start_ = nullptr;
    }

    // The program's top-level windows on the screen, with their texts: what stands in an action's way.
    struct TShownList {
        DWORD process;
        std::string text;
    };
    static BOOL CALLBACK AddShown(HWND hwnd, LPARAM context) {
        auto* list = reinterpret_cast<TShownList*>(context);
        DWORD owner = 0;
        GetWindowThreadProcessId(hwnd, &owner);
        if (owner != list->process || !IsWindowVisible(hwnd)) return TRUE;
        list->text += " \"" + testsupport::WindowText(hwnd) + "\"";
        char name[16] = {};
        GetClassNameA(hwnd, name, sizeof name);
        if (std::string(name) == "#32770") list->text += " (" + testsupport::MessageBoxText(hwnd) + ")";
        return TRUE;
    }
    std::string ShownWindows() {
        TShownList list{process_.Id(), {}};
        EnumWindows(AddShown, reinterpret_cast<LPARAM>(&list));
        return list.text;
    }

    // The input that starts an action is what its time counts from.
    void Started() {
        if (start_) *start_ = TClock::now();
        if (probe_) probe_->Reset();
    }

    void ClickStarting(POINT at) {
        Sleep(GetDoubleClickTime() + 100);
        Started();
        Click(at);
    }

    bool Answers() {
        DWORD_PTR result = 0;
        return SendMessageTimeoutA(form_, WM_NULL, 0, 0, SMTO_NORMAL, 100, &result) != 0;
    }

    static RECT ScreenRect(HWND window) {
        RECT rect{};
        GetWindowRect(window, &rect);
        return rect;
    }

    // The tree's question for an item's place: the item's handle where the answer will stand.
    static RECT ItemQuestion(HTREEITEM item) {
        RECT in{};
        std::memcpy(&in, &item, sizeof item);
        return in;
    }

    // A message that fills a RECT of the program's memory (the tree's and the tab's item places).
    RECT AskRect(HWND window, UINT message, WPARAM wparam, RECT in) {
        SIZE_T moved = 0;
        WriteProcessMemory(remote_process_, remote_, &in, sizeof in, &moved);
        Ask(window, message, wparam, reinterpret_cast<LPARAM>(remote_));
        RECT out{};
        ReadProcessMemory(remote_process_, remote_, &out, sizeof out, &moved);
        MapWindowPoints(window, nullptr, reinterpret_cast<POINT*>(&out), 2);
        return out;
    }

    void PressOnForm(const std::vector<WORD>& keys) {
        SetForegroundWindow(form_);
        Started();
        PressKeys(keys);
    }

    HWND Dialog(const std::string& caption) { return testsupport::DialogOf(process_.Id(), caption); }
    HWND WaitDialog(const std::string& caption) { return testsupport::WaitForDialog(process_.Id(), caption); }

    // Clicks the button until the box goes (a box just shown may not take the first click); the last click starts
    // the time.
    void ClickBoxButton(HWND box, int id) {
        if (!box) {
            ok_ = false;
            return;
        }
        HWND button = GetDlgItem(box, id);
        for (int attempt = 0; attempt < 5 && IsWindow(box) && IsWindowVisible(box); ++attempt) {
            Sleep(300);
            SetForegroundWindow(box);
            ClickStarting(Centre(ScreenRect(button)));
            for (int i = 0; i < 100 && IsWindow(box) && IsWindowVisible(box); ++i) Sleep(10);
        }
    }

    void AnswerBox(const std::string& caption, int id) { ClickBoxButton(WaitDialog(caption), id); }

    void ChooseFile(const std::string& caption, const std::string& path) {
        HWND dialog = WaitDialog(caption);
        if (!dialog) {
            ok_ = false;
            return;
        }
        HWND box = GetDlgItem(dialog, 0x47C);  // the file name box
        std::vector<HWND> edits = box ? ChildrenOf(box, "Edit") : std::vector<HWND>{};
        HWND edit = edits.empty() ? GetDlgItem(dialog, 0x480) : edits.front();
        SendMessageA(edit, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
        ClickBoxButton(dialog, IDOK);
    }

    void ShowTab(int index) {
        Click(Centre(AskRect(tab_, TCM_GETITEMRECT, static_cast<WPARAM>(index), RECT{})));
        for (int i = 0; i < 500 && ActiveTab() != index; ++i) Sleep(10);
        Sleep(100);
    }

    int ActiveTab() { return static_cast<int>(Ask(tab_, TCM_GETCURSEL)); }

    void SetAutoFilter(bool on) {
        if ((Ask(auto_filter_, BM_GETCHECK) == BST_CHECKED) != on) Click(Centre(ScreenRect(auto_filter_)));
        for (int i = 0; i < 500 && (Ask(auto_filter_, BM_GETCHECK) == BST_CHECKED) != on; ++i) Sleep(10);
    }

    std::string Caption() { return testsupport::WindowText(form_); }
    int Count() { return static_cast<int>(Ask(variables_tree_, TVM_GETCOUNT)); }
    HTREEITEM Item(HWND tree, UINT relation, HTREEITEM from = nullptr) {
        return reinterpret_cast<HTREEITEM>(Ask(tree, TVM_GETNEXTITEM, relation, reinterpret_cast<LPARAM>(from)));
    }
    // The inside of a node's box as the screen shows it: the boxes are drawn from the program's states, which the
    // tree's own state bits do not follow.
    std::vector<uint32_t> BoxInside(HWND tree, HTREEITEM item) {
        RECT text = AskRect(tree, TVM_GETITEMRECT, TRUE, ItemQuestion(item));
        // the box stands right against the text; its frame and the tree's lines left out
        int middle = (text.top + text.bottom) / 2;
        return testsupport::ScreenPixels(RECT{text.left - 10, middle - 3, text.left - 3, middle + 4}).pixels;
    }
    // The first node with a box and without children from the top line down (the top level has no boxes).
    HTREEITEM FirstVisibleLeaf() {
        HTREEITEM node = Item(variables_tree_, TVGN_FIRSTVISIBLE);
        while (node && (Item(variables_tree_, TVGN_CHILD, node) || !Item(variables_tree_, TVGN_PARENT, node)))
            node = Item(variables_tree_, TVGN_NEXTVISIBLE, node);
        return node;
    }
    // The last node in tree order.
    HTREEITEM LastNode() {
        HTREEITEM node = nullptr;
        HTREEITEM level = Item(variables_tree_, TVGN_ROOT);
        for (; level; level = Item(variables_tree_, TVGN_CHILD, node)) {
            node = level;
            while (HTREEITEM next = Item(variables_tree_, TVGN_NEXT, node)) node = next;
        }
        return node;
    }

    // Clicks the box of the name'th child of the type'th node of the filter tree.
    void ClickFilterBox(int type, int name) {
        HTREEITEM node = Item(filter_tree_, TVGN_ROOT);
        for (int i = 0; i < type && node; ++i) node = Item(filter_tree_, TVGN_NEXT, node);
        node = Item(filter_tree_, TVGN_CHILD, node);
        for (int i = 0; i < name && node; ++i) node = Item(filter_tree_, TVGN_NEXT, node);
        RECT text = AskRect(filter_tree_, TVM_GETITEMRECT, TRUE, ItemQuestion(node));
        std::vector<uint32_t> before = BoxInside(filter_tree_, node);
        SetForegroundWindow(form_);
        // the box stands just left of the text
        ClickStarting(POINT{text.left - 10, (text.top + text.bottom) / 2});
        for (int i = 0; i < 500 && BoxInside(filter_tree_, node) == before; ++i) Sleep(2);
    }

    void ExpandAll(const char* name) {
        // the tree's popup menu from the keyboard, at the selected node: its second item
        Click(Centre(AskRect(variables_tree_, TVM_GETITEMRECT, TRUE, ItemQuestion(Item(variables_tree_, TVGN_ROOT)))));
        Sleep(200);
        PressKeys({VK_SHIFT, VK_F10});
        for (int i = 0; i < 500 && !testsupport::ShownWindowOf(process_.Id(), "#32768", ""); ++i) Sleep(10);
        Sleep(200);
        PressKeys({VK_DOWN});
        PressKeys({VK_DOWN});
        Sleep(100);
        Action(
            name,
            [&] {
                Started();
                PressKeys({VK_RETURN});
            },
            [&] { return Item(variables_tree_, TVGN_LASTVISIBLE) == LastNode() && Caption() == kCaption; });
    }

    bool ProgressShown() {
        return testsupport::ShownWindowOf(process_.Id(), kFormClass, "Saving device config") != nullptr;
    }

    // The count the save writes last; -1 until it is there.
    static int SavedCount(const std::string& ini) {
        std::string bytes = testsupport::ReadFileBytes(ini);
        size_t at = bytes.find("PocetPromenych=");
        if (at == std::string::npos || bytes.find("\r\n", at) == std::string::npos) return -1;
        return std::atoi(bytes.c_str() + at + std::strlen("PocetPromenych="));
    }

    int variables_;
    testsupport::TTempFolder folder_;
    testsupport::TChildProcess process_;
    HANDLE remote_process_ = nullptr;
    void* remote_ = nullptr;
    HWND form_ = nullptr, variables_tree_ = nullptr, filter_tree_ = nullptr, tab_ = nullptr, auto_filter_ = nullptr;
    std::unique_ptr<TAnswerProbe> probe_;
    TClock::time_point* start_ = nullptr;
    bool ok_ = true;
};

}  // namespace

int main(int argc, char** argv) {
    std::vector<int> sizes;
    for (int i = 1; i < argc; ++i) {
        if (std::string(argv[i]) == "--deadline" && i + 1 < argc) {
            kActionDeadlineMs = static_cast<DWORD>(std::atoi(argv[++i])) * 1000;
        } else {
            sizes.push_back(std::max(kVariablesPerBlock, std::atoi(argv[i])));
        }
    }
    if (sizes.empty()) sizes = {50000, 100000};
    bool ok = true;
    for (int variables : sizes) {
        TBench bench(variables - variables % kVariablesPerBlock);
        ok = bench.Run() && ok;
    }
    return ok ? 0 : 1;
}
