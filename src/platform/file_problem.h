// file_problem.h - telling the user what is wrong with a file the program reads.
#pragma once

// One line on standard error naming the file and the problem. Shown after the
// terminal is restored when the terminal backend runs, so that it stays on screen.
void ReportFileProblem(const char* path, const char* problem);
