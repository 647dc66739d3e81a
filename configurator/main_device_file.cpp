// The window's side of the address list import, the data-type table, the device file and the name list.
#include <windows.h>

#include "bridge/core/type_codes.h"
#include "configurator/core/device_file.h"
#include "configurator/device_files.h"
#include "configurator/main.h"
#include "platform/forms/event_error.h"

namespace configurator {
namespace {

constexpr const char* kReadingCaption = "Reading ADR file ...";

// The import lets the window handle its messages while a long file is read, every 20 ms rather than after every
// line: under Wine each look into the queue is a round trip to the server.
struct TImportPump {
    platform::TApplication& application;
    DWORD last;
};

// Has the form of a TLineHook; context must point to a TImportPump that lives through the whole
// import. The unsigned difference stays right when the tick counter wraps: from 0xFFFFFFF6 to
// 0x0000000A it gives 20. User input is handled here as well, so the busy guard around the import
// is what refuses a second action meanwhile.
void ProcessMessagesOf(void* context) {
    auto* pump = static_cast<TImportPump*>(context);
    DWORD now = GetTickCount();
    if (now - pump->last < 20) return;
    pump->last = now;
    pump->application.ProcessMessages();
}

}  // namespace

// Ports, speeds, port type and version are stored as item positions, not as texts: port 0 is COM1
// and speed 4 is "2400". The order of the items in main.h is therefore part of the settings'
// meaning.
TDeviceSettings TForm1::SetupSettings() const {
    TDeviceSettings s;
    s.Port = port_combo.ItemIndex();
    s.ServerName = nazev_edit.Text();
    s.Ip = ip_edit.Text();
    s.Baudrate = Baudrate_combo.ItemIndex();
    s.Socket = socket_edit.Text();
    s.PortType = RadioGroup1.ItemIndex();
    s.Version = version_radio.ItemIndex();
    s.Timeout = timeout_spin.Value();
    return s;
}

void TForm1::ShowSetupSettings(const TDeviceSettings& s) {
    port_combo.SetItemIndex(s.Port);
    nazev_edit.SetText(s.ServerName);
    ip_edit.SetText(s.Ip);
    Baudrate_combo.SetItemIndex(s.Baudrate);
    socket_edit.SetText(s.Socket);
    RadioGroup1.SetItemIndex(s.PortType);
    version_radio.SetItemIndex(s.Version);
    timeout_spin.SetValue(s.Timeout);
}

// Row 0 holds the headings, so record r goes to grid row r + 1 and an empty list leaves the
// headings alone. The hook handles messages while rows still refers to imported_, so nothing it
// lets in may replace the imported list.
void TForm1::ShowAdrGrid(TLineHook between, void* context) {
    const std::vector<TAdrRow>& rows = imported_.Grid.Rows;
    adr_sgrd.SetRowCount(static_cast<int>(rows.size()) + 1);
    for (size_t r = 0; r < rows.size(); ++r) {
        for (size_t col = 0; col < kAdrColumns; ++col) {
            adr_sgrd.SetCell(static_cast<int>(col), static_cast<int>(r) + 1, rows[r][col]);
        }
        between(context);
    }
}

void TForm1::ShowTypeTable() {
    const TTypeTable& types = imported_.Types;
    // One row for the headings and one blank row at the end: 3 types give 5 rows. The loop runs up
    // to and including Count() to clear the blank row of text from an earlier, longer table.
    typy_grd.SetRowCount(static_cast<int>(types.Count()) + 2);
    for (size_t i = 0; i <= types.Count(); ++i) ShowTypeRow(i);
}

void TForm1::ShowTypeRow(size_t index) {
    const TTypeTable& types = imported_.Types;
    int row = static_cast<int>(index) + 1;
    bool blank = index >= types.Count();
    typy_grd.SetCell(0, row, blank ? std::string() : types.Row(index).Name);
    typy_grd.SetCell(1, row, blank ? std::string() : types.Row(index).DeviceType);
    typy_grd.SetCell(2, row, blank ? std::string() : types.Row(index).OpcType);
}

// On false, index is left as it was. On true it can equal Count(), when the blank last row is
// selected, so callers compare it before drawing the row.
bool TForm1::SelectedType(size_t& index) const {
    int row = typy_grd.Row();
    if (row < 1) return false;
    index = static_cast<size_t>(row - 1);
    return true;
}

// False only when the user declines the question. A cancelled file dialog and an unreadable file
// both return true, so otevrit_ini goes on after them with what imported_ then holds.
bool TForm1::nova_konfigurace() {
    if (MessageBoxA(Handle(), kNewDeviceQuestion, kQuestionCaption, MB_YESNO | MB_ICONQUESTION) != IDYES) {
        return false;
    }
    filterTree_.Clear();
    PageControl1.SetActivePage(adr_ts);
    // The variables tree, on another page, goes while the file is chosen: a plant's takes its view a third of a
    // second to let go of.
    variableTree_.Release();
    emptyingTimer_.SetEnabled(true);
    bool chosen = adr_OpenDlg.Execute(Handle());
    emptyingTimer_.SetEnabled(false);
    if (!chosen) return true;
    // Finishes what the timer's slices left over if the dialog was closed quickly.
    variableTree_.Clear();
    // Hidden so that filling it cell by cell draws nothing. The caption and the grid are restored
    // both in the catch and after it, since the exception is passed on to the caller.
    adr_sgrd.SetVisible(false);
    SetCaption(kReadingCaption);
    bool read = false;
    try {
        TImportPump pump{application_, GetTickCount()};
        read = ImportAdr(adr_OpenDlg.FileName(), imported_, ProcessMessagesOf, &pump);
        ShowAdrGrid(ProcessMessagesOf, &pump);
        ShowTypeTable();
    } catch (...) {
        SetCaption(kCaption);
        adr_sgrd.SetVisible(true);
        throw;
    }
    SetCaption(kCaption);
    adr_sgrd.SetVisible(true);
    if (!read) platform::ShowErrorBox(Handle(), kCannotReadAdr);
    return true;
}

void TForm1::otevrit_ini() {
    if (!ini_opendlg.Execute(Handle())) return;
    std::string message;
    // Read before anything is dropped: a device file that cannot be read ends here, with the
    // present configuration untouched.
    std::optional<TDeviceFileSections> sections = ReadDeviceFile(ini_opendlg.FileName(), message);
    if (!sections) {
        platform::ShowErrorBox(Handle(), message);
        return;
    }
    if (!nova_konfigurace()) return;
    aktualizuj_promene();
    PageControl1.SetActivePage(promene_ts);
    // The settings start from what the tab shows now, and the types and records from the list just
    // imported; ApplyDeviceFile then works the file's sections into them. The order matters, since
    // an import afterwards would replace the types and records. The tab, the type table and the
    // variables are then shown anew.
    TDeviceSettings settings = SetupSettings();
    ApplyDeviceFile(sections->Main, sections->Types, sections->Variables, settings, imported_.Types, imported_.Records);
    ShowSetupSettings(settings);
    ShowTypeTable();
    aktualizuj_promene();
}

void TForm1::ulozit_konfiguraci() {
    if (!TimeoutOfText(timeout_spin.Text())) {
        // the engineer corrects it where it was typed
        PageControl1.SetActivePage(nastaveni_ts);
        platform::ShowErrorBox(Handle(), TimeoutRefused(timeout_spin.Text()));
        timeout_spin.SetFocus();
        return;
    }
    if (!ini_savedlg.Execute(Handle())) return;
    int records = imported_.Records.VariableCount();
    // Positions run from 0 to the last record, 0 to 9 for ten; without records the range is 0 to 0
    // instead of ending at -1.
    progressForm_.ProgressBar1.SetRange(0, records > 0 ? records - 1 : 0);
    progressForm_.ProgressBar1.SetPosition(0);
    progressForm_.Show();
    std::string message;
    try {
        message = SaveDeviceFile(ini_savedlg.FileName(), SetupSettings(), imported_.Types, imported_.Records);
    } catch (...) {
        progressForm_.Hide();
        throw;
    }
    progressForm_.ProgressBar1.SetPosition(records > 0 ? records - 1 : 0);
    progressForm_.Hide();
    // An empty message means success. The box comes after the progress form is hidden, so the two
    // are not on screen together.
    if (!message.empty()) platform::ShowErrorBox(Handle(), message);
}

void TForm1::generovat_nazvy() {
    if (!nazvy_savedlg.Execute(Handle())) return;
    std::string message = WriteNameList(nazvy_savedlg.FileName(), imported_.Records, imported_.Types);
    if (!message.empty()) platform::ShowErrorBox(Handle(), message);
}

void TForm1::typy_grdSelectCell(int, int row) {
    // A click on the headings changes nothing. The blank last row passes, so the table is also
    // asked what to show for an index equal to Count().
    if (row < 1) return;
    size_t index = static_cast<size_t>(row - 1);
    typy_combo.SetItemIndex(imported_.Types.ShownDeviceType(index));
    ole_combo.SetItemIndex(imported_.Types.ShownOpcType(index));
}

void TForm1::typy_comboChange() {
    size_t index = 0;
    int item = typy_combo.ItemIndex();
    // Covers the headings, an empty choice (-1) and an item beyond the names. The position picks
    // the name from kDeviceTypeNames, so the items of typy_combo must keep that order.
    if (!SelectedType(index) || item < 0 || item >= bridge::kDeviceTypeCount) return;
    imported_.Types.ChooseDeviceType(index, bridge::kDeviceTypeNames[item]);
    if (index < imported_.Types.Count()) ShowTypeRow(index);
    // Read back from the table, so that the second list shows the OPC type that now goes with the
    // chosen device type.
    ole_combo.SetItemIndex(imported_.Types.ShownOpcType(index));
}

void TForm1::ole_comboChange() {
    size_t index = 0;
    int item = ole_combo.ItemIndex();
    // The same checks as for the device type; here the items of ole_combo must keep the order of
    // kOpcTypeNames.
    if (!SelectedType(index) || item < 0 || item >= bridge::kOpcTypeCount) return;
    imported_.Types.ChooseOpcType(index, bridge::kOpcTypeNames[item]);
    if (index < imported_.Types.Count()) ShowTypeRow(index);
}

void TForm1::typy_grdDblClick() { typy_combo.SetFocus(); }

}  // namespace configurator
