// text.h - the loader's coloured progress messages.
//
// Each helper fetches the standard output handle anew, so they work before
// the console is set up.
#pragma once

void SetTextColour(int foreground, int background);
void ResetTextColour();
void PrintText(const char* text);
void PrintResult(bool ok);
void PrintWarning();
