// text.cpp - the loader's coloured progress messages.
#include "driver/text.h"

#include <cstring>

#include "platform/console.h"

// Writes the loader's texts with console calls, colours packed into one attribute: foreground in
// the low four bits, background times 16, so 15 on 4 gives 79. PrintResult and PrintWarning end by
// restoring attribute 7, whatever was set before.
void SetTextColour(int foreground, int background) {
    SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), (WORD)(foreground | background * 16));
}

void ResetTextColour() { SetConsoleTextAttribute(GetStdHandle(STD_OUTPUT_HANDLE), 7); }

void PrintText(const char* text) {
    DWORD written = 0;
    WriteConsoleA(GetStdHandle(STD_OUTPUT_HANDLE), text, (DWORD)strlen(text), &written, nullptr);
}

void PrintResult(bool ok) {
    if (ok) {
        SetTextColour(2, 0);
        PrintText("OK!\n");
    } else {
        SetTextColour(12, 0);
        PrintText("Failed\n");
    }
    ResetTextColour();
}

void PrintWarning() {
    SetTextColour(4, 0);
    PrintText("Warning: ");
    ResetTextColour();
}
