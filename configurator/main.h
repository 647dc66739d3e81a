#pragma once
// The configurator's one window: tool bar, the tabs "Variables", "Setup", "ADR" and "Main config", the actions with
// their shortcuts, the two popup menus and the file dialogs. The tab "Main config" keeps the device list.
#include <functional>
#include <string>
#include <vector>

#include "configurator/busy_guard.h"
#include "configurator/core/adr_import.h"
#include "configurator/core/device_settings.h"
#include "configurator/core/device_list.h"
#include "configurator/core/tree_nodes.h"
#include "configurator/core/tree_pointer.h"
#include "configurator/progress.h"
#include "configurator/tree_binding.h"
#include "platform/forms/action.h"
#include "platform/forms/application.h"
#include "platform/forms/buttons.h"
#include "platform/forms/containers.h"
#include "platform/forms/dialogs.h"
#include "platform/forms/edits.h"
#include "platform/forms/form.h"
#include "platform/forms/grid.h"
#include "platform/forms/image_list.h"
#include "platform/forms/lists.h"
#include "platform/forms/page_control.h"
#include "platform/forms/popup_menu.h"
#include "platform/forms/timer.h"
#include "platform/forms/tool_bar.h"
#include "platform/forms/tree_view.h"

namespace configurator {

using platform::TShortCut;

class TForm1 : public platform::TForm {
public:
    static constexpr const char* kCaption = "Dacto OPC Configurator";
    static constexpr const char* kIconResource = "MAINICON";
    static constexpr const char* kExitQuestion = "If you exit you will lost all unsaved data.\rExit now?";
    static constexpr const char* kNewDeviceQuestion = "Drop all unsaved changes and create new device config?";
    static constexpr const char* kQuestionCaption = "Confirmation";
    // followed by how far, in percent
    static constexpr const char* kDrawingCaption = "Drawing the tree ... ";

    // programFolder: where "dactoserver.ini" and "makeaddr.bat" lie, with its trailing separator.
    TForm1(platform::TApplication& application, Tprogress_form& progressForm, std::string programFolder);
    ~TForm1() override;

    // Images before the controls that draw them
    platform::TImageList icon_imagelist;
    // Filled in FormCreate, not in the constructor like the icons, and used by both trees for
    // their state images.
    platform::TImageList check_imagelist;

    // Comes before the actions because each of them receives it when constructed.
    platform::TActionList ActionManager1{*this};
    // The captions given here differ from the texts on the tool bar and in the popup menus, which
    // LayOutControls passes itself. The key and its written form are two arguments that must be
    // changed together.
    platform::TAction new_ini_acn{ActionManager1, "Nova konfigurace", TShortCut::Ctrl('N'), "Ctrl+N"};
    platform::TAction open_ini_acn{ActionManager1, "Otevrit konfiguraci", TShortCut::Ctrl('O'), "Ctrl+O"};
    platform::TAction ulozit_ini_acn{ActionManager1, "Ulozit konfiguraci", TShortCut::Ctrl('S'), "Ctrl+S"};
    platform::TAction novy_filtr_acn{ActionManager1, "Novy filtr"};
    platform::TAction import_filtr_acn{ActionManager1, "Importovat filtr", TShortCut::Ctrl('I'), "Ctrl+I"};
    platform::TAction ulozit_filtr_acn{ActionManager1, "Ulozit filtr", TShortCut::Ctrl('U'), "Ctrl+U"};
    platform::TAction Action1{ActionManager1, "Generovat ADR"};
    // LayOutControls gives this action neither a button nor a menu item; Ctrl+G is what triggers
    // it.
    platform::TAction nazvy_acn{ActionManager1, "Generovat nazvy", TShortCut::Ctrl('G'), "Ctrl+G"};
    platform::TAction promene_sbalit_acn{ActionManager1, "Sbalit"};
    platform::TAction rozbalit_promene_acn{ActionManager1, "Rozbalit"};
    platform::TAction vyber_vse_acn{ActionManager1, "Vybrat vse", TShortCut::Ctrl('A'), "Ctrl+A"};
    platform::TAction vyber_nic_acn{ActionManager1, "Zrusit vse"};
    platform::TAction vybrat_deti{ActionManager1, "Vybrat podpromene"};
    platform::TAction zrus_deti{ActionManager1, "Zrusit podpromene"};
    platform::TAction sbalit_filtr_acn{ActionManager1, "Sbalit"};
    platform::TAction Rozbalit_filtr_acn{ActionManager1, "Rozbalit"};
    platform::TAction spust_filter_acn{ActionManager1, "Provest filtraci", TShortCut::Ctrl('F'), "Ctrl+F"};
    platform::TAction vybrat_filtrZ_deti{ActionManager1, "Vybrat podpromene"};
    platform::TAction zrusit_filtrovi_deti{ActionManager1, "Zrusit podpromene"};

    // PopupMenu1 serves the variables tree, PopupMenu2 the filter tree.
    platform::TPopupMenu PopupMenu1;
    platform::TPopupMenu PopupMenu2;

    platform::TToolBar ActionToolBar1{*this};
    platform::TPageControl PageControl1{*this};
    platform::TTabSheet promene_ts{PageControl1, "Variables"};
    platform::TTabSheet nastaveni_ts{PageControl1, "Setup"};
    platform::TTabSheet adr_ts{PageControl1, "ADR"};
    platform::TTabSheet main_ts{PageControl1, "Main config"};

    // "Variables": the variables tree, a splitter, and the pane with the filter tree over the properties group
    platform::TTreeView promene_View{promene_ts};
    platform::TSplitter Splitter1{promene_ts};
    platform::TPanel Panel1{promene_ts};
    platform::TGroupBox GroupBox1{Panel1, "Vlastnosti"};
    platform::TLabel name_caption{GroupBox1, "Variable name:"};
    // Together with priorita_combo the only entry field of the group; the other values are labels
    // that the user cannot edit.
    platform::TEdit name_edit{GroupBox1, ""};
    platform::TLabel dactoname_caption{GroupBox1, "Original name:"};
    platform::TLabel dactoname_label{GroupBox1, ""};
    platform::TLabel data_type_caption{GroupBox1, "Data type:"};
    platform::TLabel data_type_label{GroupBox1, ""};
    platform::TLabel low_limit_caption{GroupBox1, "Low limit:"};
    platform::TLabel low_limit_label{GroupBox1, ""};
    platform::TLabel hi_limit_caption{GroupBox1, "Hi limit:"};
    platform::TLabel hi_limit_label{GroupBox1, ""};
    platform::TLabel access_caption{GroupBox1, "Permitions:"};
    platform::TLabel access_label{GroupBox1, ""};
    platform::TLabel typ_caption{GroupBox1, "Namespace:"};
    platform::TLabel typ_label{GroupBox1, ""};
    platform::TLabel address_caption{GroupBox1, "Address:"};
    platform::TLabel address_label{GroupBox1, ""};
    platform::TLabel size_caption{GroupBox1, "Size:"};
    platform::TLabel size_label{GroupBox1, ""};
    platform::TLabel priorita_caption{GroupBox1, "Priority:"};
    platform::TComboBox priorita_combo{GroupBox1, {"1", "2", "3"}};
    // Belongs to Panel1, not to the tab, because it separates the filter tree from the properties
    // group inside that panel.
    platform::TSplitter Splitter2{Panel1};
    platform::TTreeView filtr_view{Panel1};

    // "Setup"
    platform::TGroupBox GroupBox2{nastaveni_ts, "Basic settings"};
    platform::TRadioGroup RadioGroup1{GroupBox2, "Communication port type", {"Serial", "IP Socket"}};
    platform::TLabel nazev_caption{GroupBox2, "Device name:"};
    platform::TEdit nazev_edit{GroupBox2, "Station1"};
    platform::TLabel timeout_caption{GroupBox2, "Timeout[ms] :"};
    platform::TSpinEdit timeout_spin{GroupBox2, 0, 10000, 2000};
    platform::TLabel port_caption{GroupBox2, "Port :"};
    // ComPortNames is static, so calling it here does not depend on members that are not built
    // yet.
    platform::TComboBox port_combo{GroupBox2, ComPortNames(), 0};
    platform::TLabel baudrate_caption{GroupBox2, "Baudrate:"};
    // Counted from zero, the 4 after the list points at 2400. A rate inserted before that one
    // shifts the index.
    platform::TComboBox Baudrate_combo{
        GroupBox2, {"150", "300", "600", "1200", "2400", "4800", "9600", "19200", "38400", "57600", "115200"}, 4};
    platform::TLabel ip_caption{GroupBox2, "IP adresa:"};
    platform::TEdit ip_edit{GroupBox2, "127.0.0.1"};
    platform::TLabel socket_caption{GroupBox2, "Socket:"};
    platform::TEdit socket_edit{GroupBox2, "0"};
    platform::TRadioGroup version_radio{GroupBox2, "Device type", {"Virlo80", "Dacto"}};
    platform::TCheckBox auto_filtr{nastaveni_ts, "Apply filter automaticly"};
    platform::TGroupBox GroupBox4{nastaveni_ts, "Data types"};
    // Row 0 holds the headings written by FormShow, which is why SelectedType can find no type
    // although a cell is selected.
    platform::TGrid typy_grd{GroupBox4};
    platform::TComboBox typy_combo{GroupBox4, {"STEP", "REAL", "TIME", "DELTATIME", "DELTATIMELONG", "DATE"}};
    platform::TComboBox ole_combo{GroupBox4, {"WORD", "FLOAT", "Binary", "String", "LONGWORD"}};

    // "ADR"
    platform::TGrid adr_sgrd{adr_ts};

    // "Main config"
    platform::TListBox device_list{main_ts};
    // Holds the four buttons at the right of the list; the upper two edit the box, the lower two
    // read and write the file.
    platform::TPanel Panel2{main_ts};
    platform::TButton pridejdev_btn{Panel2, "Add device to config"};
    platform::TButton smazdev_btn{Panel2, "Delete device from config"};
    platform::TButton nacticonf_btn{Panel2, "Load config"};
    platform::TButton ulozkonf_btn{Panel2, "Save config"};

    // A filter is a row of pairs, shown text and pattern, separated by bars; the second pair here
    // lets the user pick a file with any extension.
    platform::TFileDialog adr_OpenDlg{platform::TFileDialog::TKind::Open, "ADR file [*.adr]|*.adr|Any file [*.*]|*.*",
                                      true};
    platform::TFileDialog ini_opendlg{platform::TFileDialog::TKind::Open, "INI file [*.ini]|*.ini|Any file [*.*]|*.*",
                                      true};
    platform::TFileDialog ini_savedlg{platform::TFileDialog::TKind::Save, "INI file [*.ini]|*.ini|Any file [*.*]|*.*",
                                      true};
    platform::TFileDialog nazvy_savedlg{platform::TFileDialog::TKind::Save, "CSV file [*.csv]|*.csv|Any file [*.*]|*.*",
                                        false};
    platform::TFileDialog filtr_opendlg{platform::TFileDialog::TKind::Open,
                                        "Filter file [*.fil]|*.fil|Any file [*.*]|*.*", true};
    platform::TFileDialog filtr_savedlg{platform::TFileDialog::TKind::Save, "Filter [*.fil]|*.fil|Any file [*.*]|*.*",
                                        true};
    platform::TFileDialog pln_opendlg{platform::TFileDialog::TKind::Open, "PLN file [*.pln]|*.pln|Any file [*.*]|*.*",
                                      true};
    // Separate from ini_opendlg: the file picked here is not opened, only its name goes into
    // device_list.
    platform::TFileDialog dev_opendlg{platform::TFileDialog::TKind::Open, "INI file [*.ini]|*.ini|Any file [*.*]|*.*",
                                      true};

    // Where the device list lives.
    std::string DeviceListPath() const { return programFolder_ + kDeviceListFile; }
    bool Busy() const { return busy_.Busy(); }
    // The imported address list: the grid's rows, one record per row and the data-type table.
    const TImportedList& Imported() const { return imported_; }
    // For tests that set the records' flags as the filter would.
    TImportedList& Imported() { return imported_; }
    // The tab "Setup" read into settings, and settings shown on it.
    TDeviceSettings SetupSettings() const;
    void ShowSetupSettings(const TDeviceSettings& settings);
    // Runs one operation of the window unless another is running (then it does nothing); while it runs, the other
    // actions and closing the window are refused. Its failure is shown in an error box.
    void Guarded(const std::function<void()>& operation);

    // Actions and buttons of this window.
    void new_ini_acnExecute();
    void open_ini_acnExecute();
    void Action1Execute();
    void nacticonf_btnClick();
    void ulozkonf_btnClick();
    void pridejdev_btnClick();
    void smazdev_btnClick();

    // Entry points of the editing: the import, the device file, the trees and the filter.
    bool nova_konfigurace();
    // Some actions, such as ulozit_ini_acn, are wired straight to one of these methods, which then
    // runs inside Guarded.
    void ulozit_konfiguraci();
    void otevrit_ini();
    void generovat_nazvy();
    void aktualizuj_promene();
    void vybrat_vse();
    void vybrat_nic();
    void vybrat_detiExecute();
    void zrus_detiExecute();
    void promene_sbalit_acnExecute();
    void rozbalit_promene_acnExecute();
    // The mouse, change and popup methods of the trees are called without Guarded, so they have to
    // expect a call while an operation is still running.
    void promene_ViewMouseDown(platform::TMouseButton button, int x, int y);
    void promene_ViewMouseUp(platform::TMouseButton button, int x, int y);
    void promene_ViewChange(platform::TTreeView::TNode node);
    void promene_ViewPopup(bool fromKeyboard);
    void zpracuj_adr();
    void uloz_visibility();
    void nastav_labely(const TVariable* record);
    void name_editChange();
    void name_editExit();
    // The key comes by reference, so a change made here is seen by the caller.
    void name_editKeyPress(char& key);
    void priorita_comboChange();
    void typy_grdSelectCell(int col, int row);
    void typy_comboChange();
    void ole_comboChange();
    void typy_grdDblClick();
    void vytvor_prazdny_filtr();
    void spust_filter_acnExecute();
    void sbalit_filtr_acnExecute();
    void Rozbalit_filtr_acnExecute();
    void vybrat_filtrZ_detiExecute();
    void zrusit_filtrovi_detiExecute();
    void filtr_viewMouseDown(platform::TMouseButton button, int x, int y);
    void filtr_viewMouseUp(platform::TMouseButton button, int x, int y);
    void filtr_viewPopup(bool fromKeyboard);
    void proved_filtr();
    void uloz_filtr();
    void nacti_filtr();

protected:
    void FormCreate() override;
    void FormShow() override;
    bool FormCloseQuery() override;
    void FormDestroy() override;

private:
    static std::vector<std::string> ComPortNames();  // "COM1" to "COM16"
    void Guarded(void (TForm1::*operation)());
    void LayOutControls();
    void LayOutProperties();
    void WireEvents();
    void BuildCheckImages();
    // Told after each row, as the reading of the file is, so that a plant's list keeps the window answering.
    void ShowAdrGrid(TLineHook between, void* context);
    void ShowTypeTable();
    void ShowTypeRow(size_t index);
    // A long making or emptying of a tree: the window answers and tells how far it is, the user's input waits.
    void TreeProgress(int32_t done, int32_t all);
    // The data type of the type table's selected row, or no row (the header or nothing selected).
    bool SelectedType(size_t& index) const;

    platform::TApplication& application_;
    Tprogress_form& progressForm_;
    std::string programFolder_;
    TBusyGuard busy_;
    TImportedList imported_;
    // Each tree's nodes as a model, drawn into its view, and the point its popup menu acts on.
    TTreeNodes variableNodes_;
    TTreeNodes filterNodes_;
    TTreeBinding variableTree_{promene_View, variableNodes_};
    TTreeBinding filterTree_{filtr_view, filterNodes_};
    TTreePointer variablePointer_;
    TTreePointer filterPointer_;
    // Deletes a slice of a released variables tree at each turn of a dialog's loop.
    platform::TTimer emptyingTimer_;
    bool treeProgress_ = false;  // the caption tells a tree's progress
    std::string captionBeforeTree_;
};

}  // namespace configurator
