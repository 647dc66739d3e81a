#pragma once
// Generated device files of a plant's size, with variables of every device type, for the load benchmarks.
#include <fstream>
#include <string>

namespace benchsupport {

// A device file: the given lines of its section "Main" (connection, station, name), then its types and variables.
inline std::string PlantDeviceFile(const std::string& mainLines, int variables) {
    std::string s = "[Main]\r\n" + mainLines + "PocetPromenych=" + std::to_string(variables) +
                    "\r\nPocetTypu=6\r\nVerze=2\r\nTimeout=1000\r\n[Typy]\r\n";
    const char* names[] = {"STEP", "REAL", "TIME", "DELTATIME", "DELTATIMELONG", "DATE"};
    for (int k = 1; k <= 6; ++k) {
        std::string n = std::to_string(k);
        s += "Nazev#" + n + "=" + names[k - 1] + "\r\nKonst#" + n + "=" + std::to_string(k - 1) + "\r\nOLEKonst#" + n +
             "=" + std::to_string(k % 5) + "\r\n";
    }
    s += "[Promene]\r\n";
    for (int j = 1; j <= variables; ++j) {
        std::string n = std::to_string(j);
        s += "Nazev#" + n + "=Part" + std::to_string(j % 7) + ".Block" + std::to_string(j / 100) + ".Var_" + n + "\r\n";
        s += "Adresa#" + n + "=" + std::to_string(j * 3 % 65536) + "\r\n";
        s += "Minimum#" + n + "=0\r\nMaximum#" + n + "=1000\r\n";
        s += "DatovyTyp#" + n + "=" + names[j % 6] + "\r\n";
        s += "Adresovani#" + n + "=" + (j % 2 ? "KLValue" : "PAValue") + "\r\n";
        s += "Priorita#" + n + "=" + std::to_string(j % 3 + 1) + "\r\n";
        s += "Pristup#" + n + "=" + (j % 4 ? "r/w" : "r") + "\r\n";
        s += "DactoNazev#" + n + "=P" + std::to_string(j % 7) + ".B:" + n + "\r\n";
    }
    return s;
}

inline void WriteFileBytes(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

}  // namespace benchsupport
