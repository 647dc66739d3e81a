// The window's side of the variables tree: its build, its boxes and selection, and the properties group.
#include <utility>

#include "configurator/core/properties.h"
#include "configurator/core/variable_tree.h"
#include "configurator/main.h"

namespace configurator {
namespace {

// The record a node of the variables tree stands for; none for a partition or no node.
TVariable* RecordOf(const TTreeNodes& nodes, int32_t node, TVariableRecords& records) {
    if (node < 0 || node >= nodes.Count()) return nullptr;
    int32_t record = nodes[node].Record;
    if (record < 0 || record >= records.VariableCount()) return nullptr;
    return &records.Variables[static_cast<size_t>(record)];
}

}  // namespace

void TForm1::zpracuj_adr() {
    TTreeNodes shown = std::move(variableNodes_);
    variableNodes_ = configurator::zpracuj_adr(imported_.Grid, imported_.Records);
    variableTree_.ShowChangesFrom(shown);
    nastav_labely(RecordOf(variableNodes_, variableTree_.Selected(), imported_.Records));
}

void TForm1::aktualizuj_promene() { zpracuj_adr(); }

void TForm1::uloz_visibility() { configurator::uloz_visibility(variableNodes_, imported_.Records); }

void TForm1::nastav_labely(const TVariable* record) {
    TPropertiesView view = configurator::nastav_labely(record);
    // filling the edit counts as a change of it: it stores the selected record's own name again
    name_edit.SetText(view.Name);
    dactoname_label.SetCaption(view.OriginalName);
    data_type_label.SetCaption(view.DataType);
    low_limit_label.SetCaption(view.LowLimit);
    hi_limit_label.SetCaption(view.HiLimit);
    access_label.SetCaption(view.Access);
    typ_label.SetCaption(view.Namespace);
    address_label.SetCaption(view.Address);
    size_label.SetCaption(view.Size);
    priorita_combo.SetItemIndex(view.PriorityItem);
}

void TForm1::vybrat_vse() {
    configurator::vybrat_vse(variableNodes_, imported_.Records);
    variableTree_.ShowStates();
}

void TForm1::vybrat_nic() {
    configurator::vybrat_nic(variableNodes_, imported_.Records);
    variableTree_.ShowStates();
}

void TForm1::vybrat_detiExecute() {
    int32_t node = variableTree_.PopupTarget(variablePointer_);
    if (node == kNoNode) return;
    configurator::vybrat_deti(variableNodes_, node, imported_.Records);
    variableTree_.ShowStates();
}

void TForm1::zrus_detiExecute() {
    int32_t node = variableTree_.PopupTarget(variablePointer_);
    if (node == kNoNode) return;
    configurator::zrus_deti(variableNodes_, node, imported_.Records);
    variableTree_.ShowStates();
}

void TForm1::promene_sbalit_acnExecute() { variableTree_.SetAllExpanded(false); }

void TForm1::rozbalit_promene_acnExecute() { variableTree_.SetAllExpanded(true); }

void TForm1::promene_ViewMouseDown(platform::TMouseButton, int x, int y) { variablePointer_.MouseDown(x, y); }

void TForm1::promene_ViewMouseUp(platform::TMouseButton, int x, int y) {
    // refused like any action while another operation turns the message loop, so that no choice changes under a
    // save or a filter application
    Guarded([this, x, y] {
        bool onBox = false;
        int32_t node = variableTree_.NodeAt(x, y, onBox);
        if (node == kNoNode || !onBox) return;
        if (promene_ViewBoxClick(variableNodes_, node, imported_.Records)) variableTree_.ShowState(node);
    });
}

void TForm1::promene_ViewChange(platform::TTreeView::TNode node) {
    nastav_labely(RecordOf(variableNodes_, variableTree_.ModelNode(node), imported_.Records));
}

void TForm1::promene_ViewPopup(bool fromKeyboard) { variablePointer_.PopupOpened(fromKeyboard); }

void TForm1::name_editChange() {
    configurator::name_editChange(RecordOf(variableNodes_, variableTree_.Selected(), imported_.Records),
                                  name_edit.Text());
}

void TForm1::name_editExit() {
    std::string text = name_edit.Text();
    std::string shown =
        configurator::name_editExit(RecordOf(variableNodes_, variableTree_.Selected(), imported_.Records), text);
    if (shown != text) name_edit.SetText(shown);
}

void TForm1::name_editKeyPress(char& key) {
    if (!configurator::name_editKeyPress(key)) key = 0;
}

void TForm1::priorita_comboChange() {
    configurator::priorita_comboChange(RecordOf(variableNodes_, variableTree_.Selected(), imported_.Records),
                                       priorita_combo.ItemIndex());
}

}  // namespace configurator
