// The window's side of the filter tree: a new filter, its boxes, its application and its files.
#include <string>

#include "configurator/core/filter_files.h"
#include "configurator/core/filter_tree.h"
#include "configurator/main.h"
#include "platform/forms/event_error.h"

namespace configurator {
namespace {

constexpr const char* kApplyingCaption = "Applying filter ...";

// The direct children of the node the popup menu acts on.
void SetPointedChildren(TTreeBinding& tree, const TTreePointer& pointer, int32_t from, int32_t to) {
    int32_t node = tree.PopupTarget(pointer);
    if (node == kNoNode) return;
    for (int32_t child : SetChildrenState(tree.Model(), node, from, to)) tree.ShowState(child);
}

}  // namespace

void TForm1::vytvor_prazdny_filtr() {
    filterNodes_ = configurator::vytvor_prazdny_filtr(imported_.Grid);
    filterTree_.Show();
}

// The caption stays until the variables tree is made again, the longer part of an application.
void TForm1::proved_filtr() {
    SetCaption(kApplyingCaption);
    // the caption is drawn before the work starts
    application_.ProcessMessages();
    configurator::proved_filtr(filterNodes_, imported_.Records);
}

void TForm1::spust_filter_acnExecute() {
    uloz_visibility();
    try {
        proved_filtr();
        aktualizuj_promene();
    } catch (...) {
        SetCaption(kCaption);
        throw;
    }
    SetCaption(kCaption);
}

void TForm1::sbalit_filtr_acnExecute() { filterTree_.SetAllExpanded(false); }

void TForm1::Rozbalit_filtr_acnExecute() { filterTree_.SetAllExpanded(true); }

void TForm1::vybrat_filtrZ_detiExecute() { SetPointedChildren(filterTree_, filterPointer_, kUnticked, kTicked); }

void TForm1::zrusit_filtrovi_detiExecute() { SetPointedChildren(filterTree_, filterPointer_, kTicked, kUnticked); }

void TForm1::filtr_viewMouseDown(platform::TMouseButton, int x, int y) { filterPointer_.MouseDown(x, y); }

void TForm1::filtr_viewMouseUp(platform::TMouseButton, int x, int y) {
    // a click while another operation turns the message loop is refused like any action, so that an application
    // never runs inside another
    Guarded([this, x, y] {
        bool onBox = false;
        int32_t node = filterTree_.NodeAt(x, y, onBox);
        if (!onBox || !filtr_viewBoxClick(filterNodes_, node)) return;
        filterTree_.ShowState(node);
        if (!auto_filtr.Checked()) return;
        application_.ProcessMessages();  // the changed box is drawn first
        spust_filter_acnExecute();
    });
}

void TForm1::filtr_viewPopup(bool fromKeyboard) { filterPointer_.PopupOpened(fromKeyboard); }

void TForm1::uloz_filtr() {
    if (!filtr_savedlg.Execute(Handle())) return;
    std::string message = SaveFilterFiles(filtr_savedlg.FileName(), filterNodes_);
    if (!message.empty()) platform::ShowErrorBox(Handle(), message);
}

void TForm1::nacti_filtr() {
    if (!filtr_opendlg.Execute(Handle())) return;
    // a tree file that cannot be read leaves the model as it was: shown again, it keeps the branches opened by hand
    std::string message = LoadFilterFiles(filtr_opendlg.FileName(), filterNodes_);
    filterTree_.Show();
    if (!message.empty()) {
        platform::ShowErrorBox(Handle(), message);
        return;
    }
    spust_filter_acnExecute();
}

}  // namespace configurator
