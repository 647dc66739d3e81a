/*
 * Builds the window and runs its commands. The constructor places the controls and then binds
 * actions, buttons and views to methods; a command travels from its action or button through
 * Guarded, which lets one operation run at a time and turns its failure into an error box. Work on
 * the trees reports back through TreeProgress, which shows the percentage in the caption and keeps
 * the window answering. The buttons of the device list change only the list box; the file is
 * touched when the list is loaded or saved. Closing asks first and is refused while an operation
 * runs, and FormDestroy then empties the trees or leaves them to the end of the process.
 */
#include "configurator/main.h"

#include <algorithm>

#include "configurator/makeaddr.h"
#include "configurator/device_list_file.h"
#include "configurator/images.h"
#include "platform/forms/event_error.h"

namespace configurator {

using platform::TAlign;

// The application and the progress form are kept as references, so both must outlive the window.
// The icons are drawn before LayOutControls hands their list to the tool bar. WireEvents comes
// last, so what it binds is not called for anything the controls report while they are being
// placed.
TForm1::TForm1(platform::TApplication& application, Tprogress_form& progressForm, std::string programFolder)
    : application_(application), progressForm_(progressForm), programFolder_(std::move(programFolder)) {
    SetCaption(kCaption);
    SetPosition(144, 83);
    SetSize(706, 589);
    SetFont("MS Sans Serif", -11);
    SetIconResource(kIconResource);
    SetOwner(application.Handle());
    DrawToolIcons(icon_imagelist);
    LayOutControls();
    WireEvents();
}

// The window has to go here and not in the base's destructor: by then the controls and trees of
// this class are gone, and a virtual call no longer reaches the overrides of TForm1.
TForm1::~TForm1() { Destroy(); }

// Static, because port_combo's initializer calls it while the window is still being constructed.
// The item's position is what SetupSettings stores as the port, 0 for COM1 up to 15 for COM16, so
// putting a name in front or between would change the meaning of stored numbers.
std::vector<std::string> TForm1::ComPortNames() {
    std::vector<std::string> names;
    for (int i = 1; i <= 16; ++i) names.push_back("COM" + std::to_string(i));
    return names;
}

void TForm1::LayOutControls() {
    ActionToolBar1.SetImages(icon_imagelist);
    ActionToolBar1.SetAlign(TAlign::Top);
    ActionToolBar1.SetHeight(26);
    ActionToolBar1.AddButton(new_ini_acn, "&New device", kNewIcon);
    ActionToolBar1.AddButton(open_ini_acn, "&Open device", kOpenIcon);
    ActionToolBar1.AddButton(ulozit_ini_acn, "&Save device", kSaveIcon);
    ActionToolBar1.AddButton(novy_filtr_acn, "N&ew filter", kNewIcon);
    ActionToolBar1.AddButton(import_filtr_acn, "&Import filter", kImportIcon);
    ActionToolBar1.AddButton(ulozit_filtr_acn, "S&ave filter", kSaveIcon);
    ActionToolBar1.AddButton(Action1, "&Make ADR from PLN", kMakeIcon);

    PopupMenu1.AddItem(promene_sbalit_acn, "Collapse");
    PopupMenu1.AddItem(rozbalit_promene_acn, "Expand");
    PopupMenu1.AddSeparator();
    PopupMenu1.AddItem(vyber_vse_acn, "Select all");
    PopupMenu1.AddItem(vyber_nic_acn, "Unselect all");
    PopupMenu1.AddSeparator();
    PopupMenu1.AddItem(vybrat_deti, "Select children");
    PopupMenu1.AddItem(zrus_deti, "Unselect children");
    PopupMenu2.AddItem(sbalit_filtr_acn, "Collapse");
    PopupMenu2.AddItem(Rozbalit_filtr_acn, "Expand");
    PopupMenu2.AddSeparator();
    PopupMenu2.AddItem(spust_filter_acn, "Apply filter");
    PopupMenu2.AddSeparator();
    PopupMenu2.AddItem(vybrat_filtrZ_deti, "Select children");
    PopupMenu2.AddItem(zrusit_filtrovi_deti, "Unselect children");

    PageControl1.SetAlign(TAlign::Client);
    PageControl1.SetTabsAtBottom(true);
    PageControl1.SetActivePage(main_ts);

    promene_View.SetAlign(TAlign::Left);
    promene_View.SetWidth(321);
    promene_View.SetPopupMenu(PopupMenu1);
    Splitter1.SetAlign(TAlign::Left);
    Splitter1.SetWidth(8);
    Splitter1.SetControl(promene_View);
    Panel1.SetAlign(TAlign::Client);
    GroupBox1.SetAlign(TAlign::Bottom);
    GroupBox1.SetHeight(194);
    Splitter2.SetAlign(TAlign::Bottom);
    Splitter2.SetHeight(7);
    Splitter2.SetControl(GroupBox1);
    filtr_view.SetAlign(TAlign::Client);
    filtr_view.SetPopupMenu(PopupMenu2);
    // The fields of the properties group get no bounds in this method: their places depend on the
    // group's width, so they are worked out again at each resize.
    GroupBox1.OnResize = [this] { LayOutProperties(); };

    GroupBox2.SetBounds(8, 8, 289, 326);
    RadioGroup1.SetBounds(8, 18, 273, 58);
    RadioGroup1.SetItemIndex(0);
    struct TSetting {
        platform::TLabel& caption;
        platform::TControl& control;
    };
    TSetting settings[] = {{nazev_caption, nazev_edit}, {timeout_caption, timeout_spin},
                           {port_caption, port_combo},  {baudrate_caption, Baudrate_combo},
                           {ip_caption, ip_edit},       {socket_caption, socket_edit}};
    // Rows lie 28 apart from 84 on, below the radio group that ends at 76. The sixth row starts at
    // 84 + 5 * 28 = 224 and ends at 245, just above version_radio at 256, so a seventh would need
    // that group moved. The 4 added for the caption centres its 13 pixels in the 21 of the
    // control.
    for (int i = 0; i < 6; ++i) {
        int y = 84 + i * 28;
        settings[i].caption.SetBounds(8, y + 4, 90, 13);
        settings[i].control.SetBounds(104, y, 177, 21);
    }
    version_radio.SetBounds(8, 256, 273, 58);
    version_radio.SetItemIndex(0);
    auto_filtr.SetBounds(8, 342, 200, 17);
    auto_filtr.SetChecked(true);
    GroupBox4.SetBounds(305, 8, 385, 326);
    typy_grd.SetColumns({120, 120, 120});
    typy_grd.SetBounds(8, 18, 369, 262);
    typy_combo.SetBounds(8, 290, 180, 21);
    ole_combo.SetBounds(196, 290, 181, 21);

    // One width for each of the ten headings that FormShow writes; a new column needs both.
    adr_sgrd.SetColumns({136, 167, 129, 64, 59, 55, 34, 46, 46, 32});
    adr_sgrd.SetAlign(TAlign::Client);

    Panel2.SetAlign(TAlign::Right);
    Panel2.SetWidth(146);
    device_list.SetAlign(TAlign::Client);
    pridejdev_btn.SetBounds(8, 8, 129, 25);
    smazdev_btn.SetBounds(8, 40, 129, 25);
    nacticonf_btn.SetBounds(8, 0, 129, 25);
    nacticonf_btn.SetAnchorBottom(40);
    ulozkonf_btn.SetBounds(8, 0, 129, 25);
    ulozkonf_btn.SetAnchorBottom(8);
}

// The two names, which are the long ones, each take a whole row; the other fields share two columns. Every value
// reaches to the edge of its row or column, so it grows with the window, and stands beside its caption's middle.
void TForm1::LayOutProperties() {
    struct TField {
        platform::TLabel& caption;
        platform::TControl& value;
        bool box = false;  // an edit or a drop-down list, taller than a line of text
    };
    const TField whole[] = {{name_caption, name_edit, true}, {dactoname_caption, dactoname_label}};
    const TField left[] = {{data_type_caption, data_type_label},
                           {low_limit_caption, low_limit_label},
                           {hi_limit_caption, hi_limit_label},
                           {access_caption, access_label}};
    const TField right[] = {{typ_caption, typ_label},
                            {address_caption, address_label},
                            {size_caption, size_label},
                            {priorita_caption, priorita_combo, true}};
    constexpr int kMargin = 8, kGap = 6, kColumnGap = 12, kTop = 20, kRow = 28, kBoxHeight = 21, kTextHeight = 13;
    // The widest caption of a group sets the width for all of them, with 2 pixels to spare, so a
    // longer caption text moves the values instead of being cut. Generic, because the arrays
    // passed in differ in length.
    auto captionWidth = [](const auto& fields) {
        int width = 0;
        for (const TField& f : fields) width = std::max(width, f.caption.TextWidth());
        return width + 2;
    };
    auto place = [&](const TField& f, int row, int left, int right, int captionWide) {
        int top = kTop + row * kRow;
        // A line of text sits (21 - 13) / 2 = 4 pixels below the top of its row, which puts it
        // level with the middle of a box. Values that are plain text use the same top and height
        // as their caption.
        int captionTop = top + (kBoxHeight - kTextHeight) / 2;
        f.caption.SetBounds(left, captionTop, captionWide, kTextHeight);
        int valueLeft = left + captionWide + kGap;
        // In a group too narrow for the caption the right edge can lie left of the value's start;
        // the width then becomes 0 instead of negative.
        f.value.SetBounds(valueLeft, f.box ? top : captionTop, std::max(right - valueLeft, 0),
                          f.box ? kBoxHeight : kTextHeight);
    };
    const int width = GroupBox1.Width();
    // The whole rows and the left column share one caption width, so their values begin at the
    // same x.
    const int leftCaption = std::max(captionWidth(whole), captionWidth(left));
    const int rightCaption = captionWidth(right);
    // For a width of 600 each column gets (600 - 16 - 12) / 2 = 286: the left one runs from 8 to
    // 294, the right one from 306 to 592. With an odd width the division drops a pixel, which the
    // right column takes up, because it is stretched to the margin.
    const int column = (width - 2 * kMargin - kColumnGap) / 2;
    for (int i = 0; i < 2; ++i) place(whole[i], i, kMargin, width - kMargin, leftCaption);
    // The columns start in row 2, under the two whole rows. The last one, row 5, has its top at 20
    // + 5 * 28 = 160 and ends at 181, inside the group's starting height of 194.
    for (int i = 0; i < 4; ++i) {
        place(left[i], i + 2, kMargin, kMargin + column, leftCaption);
        place(right[i], i + 2, kMargin + column + kColumnGap, width - kMargin, rightCaption);
    }
}

// The try encloses the guard itself, so an exception first leaves busy_.Run and is then shown
// here, instead of travelling on into the code that raised the event. ShowEventException takes no
// argument and therefore has to be called inside the catch, where the exception is still the
// current one.
void TForm1::Guarded(const std::function<void()>& operation) {
    try {
        busy_.Run(operation);
    } catch (...) {
        platform::ShowEventException();
    }
}

void TForm1::Guarded(void (TForm1::*operation)()) {
    Guarded([this, operation] { (this->*operation)(); });
}

void TForm1::WireEvents() {
    struct TWire {
        platform::TAction& action;
        void (TForm1::*operation)();
    };
    TWire wires[] = {
        {new_ini_acn, &TForm1::new_ini_acnExecute},
        {open_ini_acn, &TForm1::open_ini_acnExecute},
        {ulozit_ini_acn, &TForm1::ulozit_konfiguraci},
        {novy_filtr_acn, &TForm1::vytvor_prazdny_filtr},
        {import_filtr_acn, &TForm1::nacti_filtr},
        {ulozit_filtr_acn, &TForm1::uloz_filtr},
        {Action1, &TForm1::Action1Execute},
        {nazvy_acn, &TForm1::generovat_nazvy},
        {promene_sbalit_acn, &TForm1::promene_sbalit_acnExecute},
        {rozbalit_promene_acn, &TForm1::rozbalit_promene_acnExecute},
        {vyber_vse_acn, &TForm1::vybrat_vse},
        {vyber_nic_acn, &TForm1::vybrat_nic},
        {vybrat_deti, &TForm1::vybrat_detiExecute},
        {zrus_deti, &TForm1::zrus_detiExecute},
        {sbalit_filtr_acn, &TForm1::sbalit_filtr_acnExecute},
        {Rozbalit_filtr_acn, &TForm1::Rozbalit_filtr_acnExecute},
        {spust_filter_acn, &TForm1::spust_filter_acnExecute},
        {vybrat_filtrZ_deti, &TForm1::vybrat_filtrZ_detiExecute},
        {zrusit_filtrovi_deti, &TForm1::zrusit_filtrovi_detiExecute},
    };
    // The method pointer is copied into a local and captured by value: the table is gone when this
    // method returns, while the handlers live as long as their actions.
    for (const TWire& wire : wires) {
        auto operation = wire.operation;
        wire.action.OnExecute = [this, operation] { Guarded(operation); };
    }
    pridejdev_btn.OnClick = [this] { Guarded(&TForm1::pridejdev_btnClick); };
    smazdev_btn.OnClick = [this] { Guarded(&TForm1::smazdev_btnClick); };
    nacticonf_btn.OnClick = [this] { Guarded(&TForm1::nacticonf_btnClick); };
    ulozkonf_btn.OnClick = [this] { Guarded(&TForm1::ulozkonf_btnClick); };

    variableTree_.OnProgress = [this](int32_t done, int32_t all) { TreeProgress(done, all); };
    emptyingTimer_.SetInterval(10);
    // The timer is only prepared here; nova_konfigurace switches it on while its file dialog is
    // open. Each tick deletes one slice of the released tree, and the tick that finds nothing left
    // switches the timer off.
    emptyingTimer_.OnTimer = [this] {
        if (!variableTree_.EmptySlice()) emptyingTimer_.SetEnabled(false);
    };
    filterTree_.OnProgress = [this](int32_t done, int32_t all) { TreeProgress(done, all); };
    // Unlike the actions and buttons above, the events from here on are bound to their methods
    // directly, without passing through Guarded.
    promene_View.OnMouseDown = [this](platform::TMouseButton b, int x, int y) { promene_ViewMouseDown(b, x, y); };
    promene_View.OnMouseUp = [this](platform::TMouseButton b, int x, int y) { promene_ViewMouseUp(b, x, y); };
    promene_View.OnChange = [this](platform::TTreeView::TNode node) { promene_ViewChange(node); };
    filtr_view.OnMouseDown = [this](platform::TMouseButton b, int x, int y) { filtr_viewMouseDown(b, x, y); };
    filtr_view.OnMouseUp = [this](platform::TMouseButton b, int x, int y) { filtr_viewMouseUp(b, x, y); };
    promene_View.OnPopup = [this](bool fromKeyboard) { promene_ViewPopup(fromKeyboard); };
    filtr_view.OnPopup = [this](bool fromKeyboard) { filtr_viewPopup(fromKeyboard); };
    name_edit.OnChange = [this] { name_editChange(); };
    name_edit.OnExit = [this] { name_editExit(); };
    name_edit.OnKeyPress = [this](char& key) { name_editKeyPress(key); };
    priorita_combo.OnChange = [this] { priorita_comboChange(); };
    typy_grd.OnSelectCell = [this](int col, int row) { typy_grdSelectCell(col, row); };
    typy_grd.OnDblClick = [this] { typy_grdDblClick(); };
    typy_combo.OnChange = [this] { typy_comboChange(); };
    ole_combo.OnChange = [this] { ole_comboChange(); };
}

// Expects done to grow towards all; the call with done >= all ends the progress and restores the
// caption. That test also catches an empty tree, 0 of 0, before the division below. A tree
// finished in its first report leaves the caption alone.
void TForm1::TreeProgress(int32_t done, int32_t all) {
    if (done >= all) {
        if (treeProgress_) SetCaption(captionBeforeTree_);
        treeProgress_ = false;
        return;
    }
    // Saved at the first step only; later the caption already holds the progress text, which would
    // then be restored as if it were the window's own.
    if (!treeProgress_) captionBeforeTree_ = Caption();
    treeProgress_ = true;
    // 50 of 200 gives 25 %. The product is formed in 64 bits, because done * 100 would overflow 32
    // bits from about 21.5 million nodes on.
    SetCaption(kDrawingCaption + std::to_string(static_cast<int64_t>(done) * 100 / all) + " %");
    // a second action or closing the window is refused meanwhile, by the operation's guard
    application_.ProcessMessagesButInput();
}

void TForm1::FormCreate() { BuildCheckImages(); }

void TForm1::BuildCheckImages() {
    DrawCheckImages(check_imagelist);
    promene_View.SetStateImages(check_imagelist);
    filtr_view.SetStateImages(check_imagelist);
}

// The headings take row 0 of both grids, which is why ShowTypeRow and ShowAdrGrid put entry 0 into
// row 1.
void TForm1::FormShow() {
    const char* types[] = {"Type name", "Virlo type", "OPC type"};
    for (int col = 0; col < 3; ++col) typy_grd.SetCell(col, 0, types[col]);
    const char* adr[] = {"Partition", "Block",      "Variable",   "Type",    "Lowlimit",
                         "Hilimit",   "Permitions", "Value type", "Address", "Size"};
    for (int col = 0; col < 10; ++col) adr_sgrd.SetCell(col, 0, adr[col]);
}

bool TForm1::FormCloseQuery() {
    if (busy_.Busy()) {
        MessageBeep(MB_OK);
        return false;
    }
    bool close = false;
    // The question runs as an operation of its own: the message box turns a message loop, and an
    // action arriving meanwhile is refused. Anything but OK, or a guard that does not run the
    // question, leaves close false and the window open.
    busy_.Run([this, &close] {
        close = MessageBoxA(Handle(), kExitQuestion, "Confirm", MB_OKCANCEL | MB_ICONQUESTION) == IDOK;
    });
    return close;
}

void TForm1::FormDestroy() {
    if (EndsMessageLoop()) {
        // The program ends: the system lets go of the views at once, where the views' own emptying grows with the
        // square of their nodes.
        promene_View.LeaveToProcessEnd();
        filtr_view.LeaveToProcessEnd();
        return;
    }
    // emptied with drawing off, before the views go: a view destroyed full drops its nodes one by one, drawing;
    // the window that goes turns no message loop meanwhile
    variableTree_.OnProgress = nullptr;
    filterTree_.OnProgress = nullptr;
    variableTree_.Clear();
    filterTree_.Clear();
}

// A failed import is caught here and not left to Guarded, so that the steps after it still run.
// They also run when the user declines or cancels; after a cancelled file dialog the trees have
// already been given up, so aktualizuj_promene is needed then too.
void TForm1::new_ini_acnExecute() {
    try {
        nova_konfigurace();
    } catch (...) {
        platform::ShowEventException();
    }
    aktualizuj_promene();
    PageControl1.SetActivePage(nastaveni_ts);
}

void TForm1::open_ini_acnExecute() { otevrit_ini(); }

void TForm1::Action1Execute() {
    if (!pln_opendlg.Execute(Handle())) return;
    StartMakeAddr(programFolder_, pln_opendlg.FileName());
}

void TForm1::nacticonf_btnClick() {
    // Emptied before reading, so a missing file or a failure leaves an empty box and not the
    // former rows.
    device_list.Clear();
    std::vector<std::string> problems;
    std::vector<std::string> list = LoadDeviceList(DeviceListPath(), problems);
    // Drawing is off while the rows are added, so that a long list is not redrawn for each one.
    // Both ways out must switch it on again, or the box would stay frozen.
    device_list.SetRedraw(false);
    try {
        for (const std::string& entry : list) device_list.Add(entry);
    } catch (...) {
        device_list.SetRedraw(true);
        throw;
    }
    device_list.SetRedraw(true);
    // Shown last, when the list is already filled and drawn behind the boxes, one box for each
    // problem.
    for (const std::string& problem : problems) platform::ShowErrorBox(Handle(), problem);
}

// The file gets exactly the rows in the box. Saving before loading therefore replaces the stored
// list with whatever was added by hand. A failed write ends in Guarded's error box.
void TForm1::ulozkonf_btnClick() { SaveDeviceList(DeviceListPath(), device_list.Items()); }

void TForm1::pridejdev_btnClick() {
    if (!dev_opendlg.Execute(Handle())) return;
    device_list.Add(dev_opendlg.FileName());
}

// A negative index means that no row is selected. Only the row in the box goes; the file keeps its
// entry until the list is saved.
void TForm1::smazdev_btnClick() {
    int index = device_list.ItemIndex();
    if (index >= 0) device_list.Delete(index);
}

}  // namespace configurator
