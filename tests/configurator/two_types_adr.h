#pragma once
// An address list of two blocks of one type with a name in common and a block of another type.
// Records: 0 "{", 1 Kotelna, 2 Kotel1:PID, 3 Stav, 4 Teplota, 5 Kotel2:PID, 6 Stav, 7 Mez, 8 Cerpadlo:PUMP, 9 Chod

namespace configuratortest {

inline constexpr const char* kTwoTypesAdr =
    "{\r\n"
    "Kotelna\r\n"
    "\tKotel1:PID\r\n"
    "\t\tStav\tSTEP\t0\t100\tr/w\tKLValue\t$1F\t1\r\n"
    "\t\tTeplota\tREAL\t-1.5\t120\tr\tPAValue\t 12\r\n"
    "\tKotel2:PID\r\n"
    "\t\tStav\tSTEP\t\t\tr\tKLValue\t40\t1\r\n"
    "\t\tMez\tREAL\t\t\tr\tPAValue\t20\r\n"
    "\tCerpadlo:PUMP\r\n"
    "\t\tChod\tSTEP\t\t\tr\tKLValue\t50\t1\r\n";

}  // namespace configuratortest
