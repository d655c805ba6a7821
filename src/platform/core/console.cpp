// console.cpp - the one model of the 80 x 50 console and the console calls over it.
//
// The calls are named Model...: on POSIX systems the console calls are these
// (posix/console_calls.cpp); on Windows they answer while no real console is
// in use, as in a headless run (win32/console_calls.cpp).
//
// Text written with WriteConsoleA behaves as in an 80-column Windows console:
// printable bytes go to the cursor in the current attribute, writing the last
// column moves the cursor to the start of the next line at once, TAB fills
// with spaces to the next stop of 8, "\n" goes to column 0 of the next line,
// and below the last row the buffer scrolls up with a blank row of the
// current attribute. Block writes and reads are clipped to the buffer and to
// the caller's array, and the region really covered is written back.
// Every change is passed on to the active backend (backend.h).
#include <cstring>
#include <deque>
#include <vector>

#include "platform/core/backend.h"
#include "platform/core/console_model.h"

static ConsoleModel Console;
static std::deque<INPUT_RECORD> InputQueue;

// Three distinct objects give three distinct non-null handles.
static char StandardStreams[3];

HANDLE ConsoleInputHandle() { return &StandardStreams[0]; }
HANDLE ConsoleOutputHandle() { return &StandardStreams[1]; }
HANDLE ConsoleErrorHandle() { return &StandardStreams[2]; }

static void BlankRow(int row, WORD attribute) {
    for (int x = 0; x < CONSOLE_COLUMNS; x++) {
        Console.cells[row][x].Char.UnicodeChar = ' ';
        Console.cells[row][x].Attributes = attribute;
    }
}

void ResetConsole() {
    for (int y = 0; y < CONSOLE_ROWS; y++) BlankRow(y, 7);
    Console.cursor = {0, 0};
    Console.attribute = 7;
    Console.cursorVisible = true;
    Console.cursorSize = 25;
    Console.title.clear();
    InputQueue.clear();
}

const ConsoleModel& CurrentConsole() { return Console; }

// Static initialisation of the model: a fresh console.
static const bool ConsoleReady = (ResetConsole(), true);

static bool IsOutput(HANDLE handle) { return handle != ConsoleInputHandle(); }
static bool IsInput(HANDLE handle) { return handle != ConsoleOutputHandle() && handle != ConsoleErrorHandle(); }

static void NotifyConsoleChanged() {
    if (ActiveBackend && ActiveBackend->consoleChanged) ActiveBackend->consoleChanged();
}

HANDLE ModelGetStdHandle(DWORD which) {
    (void)ConsoleReady;
    if (which == STD_INPUT_HANDLE) return ConsoleInputHandle();
    if (which == STD_OUTPUT_HANDLE) return ConsoleOutputHandle();
    if (which == STD_ERROR_HANDLE) return ConsoleErrorHandle();
    return (HANDLE)(intptr_t)-1;  // INVALID_HANDLE_VALUE
}

BOOL ModelSetConsoleTitleA(const char* title) {
    if (!title) return FALSE;
    Console.title = title;
    NotifyConsoleChanged();
    return TRUE;
}

// The model is 80 x 50 always: the window and the buffer keep that size.
BOOL ModelSetConsoleWindowInfo(HANDLE output, BOOL, const SMALL_RECT* window) {
    return IsOutput(output) && window ? TRUE : FALSE;
}

BOOL ModelSetConsoleScreenBufferSize(HANDLE output, COORD) { return IsOutput(output) ? TRUE : FALSE; }

BOOL ModelSetConsoleCursorInfo(HANDLE output, const CONSOLE_CURSOR_INFO* info) {
    if (!IsOutput(output) || !info || info->dwSize < 1 || info->dwSize > 100) return FALSE;
    const bool visible = info->bVisible != FALSE;
    if (visible != Console.cursorVisible || info->dwSize != Console.cursorSize) {
        Console.cursorVisible = visible;
        Console.cursorSize = info->dwSize;
        NotifyConsoleChanged();
    }
    return TRUE;
}

BOOL ModelSetConsoleTextAttribute(HANDLE output, WORD attributes) {
    if (!IsOutput(output)) return FALSE;
    Console.attribute = attributes;
    NotifyConsoleChanged();
    return TRUE;
}

static void NewLine() {
    Console.cursor.X = 0;
    if (Console.cursor.Y < CONSOLE_ROWS - 1) {
        Console.cursor.Y++;
        return;
    }
    memmove(&Console.cells[0][0], &Console.cells[1][0], sizeof(Console.cells[0]) * (CONSOLE_ROWS - 1));
    BlankRow(CONSOLE_ROWS - 1, Console.attribute);
}

static void PutGlyph(uint8_t glyph) {
    CHAR_INFO& cell = Console.cells[Console.cursor.Y][Console.cursor.X];
    cell.Char.UnicodeChar = glyph;
    cell.Attributes = Console.attribute;
    if (++Console.cursor.X == CONSOLE_COLUMNS) NewLine();
}

BOOL ModelWriteConsoleA(HANDLE output, const void* text, DWORD length, DWORD* written, void*) {
    if (written) *written = 0;
    if (!IsOutput(output) || (!text && length > 0)) return FALSE;
    const uint8_t* bytes = (const uint8_t*)text;
    for (DWORD i = 0; i < length; i++) {
        switch (bytes[i]) {
            case '\n': NewLine(); break;
            case '\r': Console.cursor.X = 0; break;
            case '\b':
                if (Console.cursor.X > 0) Console.cursor.X--;
                break;
            case '\a': break;
            case '\t':
                do PutGlyph(' ');
                while (Console.cursor.X % 8 != 0);
                break;
            default: PutGlyph(bytes[i]); break;
        }
    }
    if (written) *written = length;
    if (ActiveBackend && ActiveBackend->textWritten && length > 0) ActiveBackend->textWritten((const char*)text, length);
    return TRUE;
}

// The part of a block transfer that both the screen buffer and the caller's
// array cover. Returns false when nothing is covered; region then comes back
// with Right < Left or Bottom < Top, as the console reports it.
struct Transfer {
    int left, top, width, height;  // in the screen buffer
    int sourceX, sourceY;          // the matching cell of the caller's array
};

static bool ClipTransfer(COORD size, COORD origin, SMALL_RECT* region, Transfer* transfer) {
    int left = region->Left, top = region->Top, right = region->Right, bottom = region->Bottom;
    int sourceX = origin.X, sourceY = origin.Y;
    bool ok = size.X > 0 && size.Y > 0 && origin.X >= 0 && origin.Y >= 0 && origin.X < size.X && origin.Y < size.Y;
    if (ok) {
        if (left < 0) sourceX -= left, left = 0;
        if (top < 0) sourceY -= top, top = 0;
        if (right > CONSOLE_COLUMNS - 1) right = CONSOLE_COLUMNS - 1;
        if (bottom > CONSOLE_ROWS - 1) bottom = CONSOLE_ROWS - 1;
        if (right - left + 1 > size.X - sourceX) right = left + size.X - sourceX - 1;
        if (bottom - top + 1 > size.Y - sourceY) bottom = top + size.Y - sourceY - 1;
        ok = left <= right && top <= bottom;
    }
    if (!ok) {
        region->Right = (SHORT)(region->Left - 1);
        region->Bottom = (SHORT)(region->Top - 1);
        return false;
    }
    *transfer = {left, top, right - left + 1, bottom - top + 1, sourceX, sourceY};
    *region = {(SHORT)left, (SHORT)top, (SHORT)right, (SHORT)bottom};
    return true;
}

BOOL ModelWriteConsoleOutputA(HANDLE output, const CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    if (!IsOutput(output) || !cells || !region) return FALSE;
    Transfer t;
    if (!ClipTransfer(size, origin, region, &t)) return TRUE;
    for (int y = 0; y < t.height; y++) {
        const CHAR_INFO* from = cells + (size_t)(t.sourceY + y) * size.X + t.sourceX;
        CHAR_INFO* to = &Console.cells[t.top + y][t.left];
        for (int x = 0; x < t.width; x++) {
            to[x].Char.UnicodeChar = (uint8_t)from[x].Char.AsciiChar;
            to[x].Attributes = from[x].Attributes;
        }
    }
    if (ActiveBackend && ActiveBackend->cellsWritten) ActiveBackend->cellsWritten(*region);
    return TRUE;
}

BOOL ModelReadConsoleOutputA(HANDLE output, CHAR_INFO* cells, COORD size, COORD origin, SMALL_RECT* region) {
    if (!IsOutput(output) || !cells || !region) return FALSE;
    Transfer t;
    if (!ClipTransfer(size, origin, region, &t)) return TRUE;
    for (int y = 0; y < t.height; y++)
        memcpy(cells + (size_t)(t.sourceY + y) * size.X + t.sourceX, &Console.cells[t.top + y][t.left],
               sizeof(CHAR_INFO) * t.width);
    return TRUE;
}

// A new poll begins when the previous batch has been read out entirely.
static void FetchInput() {
    if (!InputQueue.empty() || !ActiveBackend || !ActiveBackend->readInput) return;
    static std::vector<INPUT_RECORD> batch;
    batch.clear();
    ActiveBackend->readInput(batch);
    InputQueue.insert(InputQueue.end(), batch.begin(), batch.end());
}

BOOL ModelGetNumberOfConsoleInputEvents(HANDLE input, DWORD* count) {
    if (!IsInput(input) || !count) return FALSE;
    FetchInput();
    *count = (DWORD)InputQueue.size();
    return TRUE;
}

// Unlike the Windows call this never blocks: with nothing pending it polls
// the backend once and may deliver nothing.
BOOL ModelReadConsoleInputA(HANDLE input, INPUT_RECORD* records, DWORD length, DWORD* read) {
    if (read) *read = 0;
    if (!IsInput(input) || !read || (!records && length > 0)) return FALSE;
    FetchInput();
    DWORD n = 0;
    while (n < length && !InputQueue.empty()) {
        records[n++] = InputQueue.front();
        InputQueue.pop_front();
    }
    *read = n;
    return TRUE;
}
