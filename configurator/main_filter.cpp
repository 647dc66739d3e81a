// The window's side of the filter tree: a new filter, its boxes, its application and its files.
#include "configurator/main.h"

namespace configurator {

void TForm1::vytvor_prazdny_filtr() {}
void TForm1::proved_filtr() {}
void TForm1::spust_filter_acnExecute() {}
void TForm1::sbalit_filtr_acnExecute() {}
void TForm1::Rozbalit_filtr_acnExecute() {}
void TForm1::vybrat_filtrZ_detiExecute() {}
void TForm1::zrusit_filtrovi_detiExecute() {}
void TForm1::filtr_viewMouseDown(platform::TMouseButton, int, int) {}
void TForm1::filtr_viewMouseUp(platform::TMouseButton, int, int) {}
void TForm1::filtr_viewPopup(bool) {}
void TForm1::uloz_filtr() {}
void TForm1::nacti_filtr() {}

}  // namespace configurator
