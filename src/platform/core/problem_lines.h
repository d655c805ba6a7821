// problem_lines.h - problem lines on standard error held back while the
// terminal is not fit to show them (platform-internal). ReportFileProblem
// (platform/file_problem.h) writes them; the terminal backend holds them
// until it has restored the terminal.
#pragma once
#ifndef VORPALINE_PLATFORM_INTERNAL
#error "platform-internal header: code above the platform includes only the platform's API headers"
#endif

void HoldProblemLines(bool hold);
// Writes the held lines now; safe in a signal handler.
void WriteHeldProblemLines();
