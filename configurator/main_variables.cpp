// The window's side of the variables tree: its build, its boxes and selection, and the properties group.
#include "configurator/main.h"

namespace configurator {

void TForm1::zpracuj_adr() {}
void TForm1::aktualizuj_promene() {}
void TForm1::uloz_visibility() {}
void TForm1::nastav_labely(const TVariable*) {}
void TForm1::vybrat_vse() {}
void TForm1::vybrat_nic() {}
void TForm1::vybrat_detiExecute() {}
void TForm1::zrus_detiExecute() {}
void TForm1::promene_sbalit_acnExecute() {}
void TForm1::rozbalit_promene_acnExecute() {}
void TForm1::promene_ViewMouseDown(platform::TMouseButton, int, int) {}
void TForm1::promene_ViewMouseUp(platform::TMouseButton, int, int) {}
void TForm1::promene_ViewChange(platform::TTreeView::TNode) {}
void TForm1::promene_ViewPopup(bool) {}
void TForm1::name_editChange() {}
void TForm1::name_editExit() {}
void TForm1::name_editKeyPress(char&) {}
void TForm1::priorita_comboChange() {}

}  // namespace configurator
