// mesh.cpp - reading the text mesh file.
//
// The file is "[count]" followed by 3 * count vertex records
// "(p1,p2,p3){t1,t2}(q1,q2,q3)" written back to back. The reader matches the
// patterns "[%d]" and "(%f,%f,%f){%f,%f}(%f,%f,%f)" the way formatted
// scanning does: white space is skipped only directly before a number;
// every other character must match exactly, and the first one that does not
// is left unread and ends that record. Fields a record did not reach keep the
// last value read into them (0 before any), so a malformed or truncated file
// repeats earlier values and still loads. A number is an optional sign,
// digits with an optional decimal point, and an optional exponent; its text
// is read as single precision (strtof) and widened to double. Each record
// lists the position as (x, z, y) and the normal as (nx, nz, ny).
//
// A count that was read stands even without its "]"; "[0]" is a mesh of no
// triangles. Refused (false, the Mesh untouched, a message on standard error
// naming the file and giving numbers as they were written): a file that
// cannot be opened (or is a directory, a pipe or a device: OpenDataFile), a
// file that does not begin with a count ("[" and a number; an empty file
// included), a negative triangle count, a count above MAX_MESH_TRIANGLES, and
// a count the file is too short to hold even written in the shortest records
// ("(0,0,0){0,0}(0,0,0)", 19 characters each) - a damaged header, which must
// not make the reader allocate gigabytes.
//
// The vertices array is allocated with malloc (nullptr for 0 triangles) and
// belongs to the Mesh's holder, who frees it with free(). LoadMesh does not
// free an array the Mesh already holds.
#include "assets/mesh.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "platform/file_problem.h"
#include "platform/files.h"

static const int64_t MAX_MESH_TRIANGLES = 1000000;
static const int64_t SHORTEST_RECORD = 19;

// One character of look-ahead over the open file, as formatted scanning has.
static FILE* MeshFile;

static int Peek() {
    int c = getc(MeshFile);
    if (c != EOF) ungetc(c, MeshFile);
    return c;
}

static bool MatchChar(char expected) {
    int c = getc(MeshFile);
    if (c == expected) return true;
    if (c != EOF) ungetc(c, MeshFile);
    return false;
}

static void SkipSpace() {
    int c;
    while ((c = getc(MeshFile)) != EOF && isspace(c)) {
    }
    if (c != EOF) ungetc(c, MeshFile);
}

static bool IsDigit(int c) { return c >= '0' && c <= '9'; }

// Takes the longest prefix of a number from the file into text, as "%f" and
// "%d" do: what was taken is consumed even when it is not a whole number
// (such as "-" or "1e"). Returns whether the text is a whole number.
static bool TakeNumber(std::string& text, bool allowFraction) {
    text.clear();
    SkipSpace();
    int c = Peek();
    if (c == '+' || c == '-') text += (char)getc(MeshFile);
    bool digits = false;
    while (IsDigit(Peek())) {
        text += (char)getc(MeshFile);
        digits = true;
    }
    if (!allowFraction) return digits;
    if (Peek() == '.') {
        text += (char)getc(MeshFile);
        while (IsDigit(Peek())) {
            text += (char)getc(MeshFile);
            digits = true;
        }
    }
    if (!digits) return false;
    c = Peek();
    if (c == 'e' || c == 'E') {
        text += (char)getc(MeshFile);
        c = Peek();
        if (c == '+' || c == '-') text += (char)getc(MeshFile);
        bool exponentDigits = false;
        while (IsDigit(Peek())) {
            text += (char)getc(MeshFile);
            exponentDigits = true;
        }
        if (!exponentDigits) return false;
    }
    return true;
}

static bool ScanFloat(float& value) {
    std::string text;
    if (!TakeNumber(text, true)) return false;
    value = strtof(text.c_str(), nullptr);
    return true;
}

// "[%d]": false when no count was read. As with formatted scanning, a count
// that was read stands even if the closing bracket does not follow. The
// count saturates far outside the plausible range instead of overflowing;
// text keeps it as written, for messages.
static bool ScanHeader(int64_t& count, std::string& text) {
    if (!MatchChar('[')) return false;
    if (!TakeNumber(text, false)) return false;
    int64_t value = 0;
    bool negative = text[0] == '-';
    for (char c : text)
        if (IsDigit(c) && value < (int64_t)1 << 40) value = value * 10 + (c - '0');
    count = negative ? -value : value;
    MatchChar(']');
    return true;
}

// "(%f,%f,%f){%f,%f}(%f,%f,%f)" into the eight reading values; stops at the
// first field or character that does not match.
static void ScanRecord(float reading[8]) {
    static const char before[8] = {'(', ',', ',', '{', ',', '(', ',', ','};
    static const char after[8] = {0, 0, ')', 0, '}', 0, 0, ')'};
    for (int i = 0; i < 8; i++) {
        if (!MatchChar(before[i])) return;
        if (!ScanFloat(reading[i])) return;
        if (after[i] && !MatchChar(after[i])) return;
    }
}

bool LoadMesh(const char* path, Mesh& mesh) {
    MeshFile = OpenDataFile(path);  // says why when it cannot
    if (!MeshFile) return false;
    long fileSize = -1;
    if (fseek(MeshFile, 0, SEEK_END) == 0) fileSize = ftell(MeshFile);
    rewind(MeshFile);

    int64_t count = 0;
    std::string written;
    const bool counted = ScanHeader(count, written);
    // Absurdly long numbers are cut for the message, visibly.
    if (written.size() > 40) written = written.substr(0, 40) + "...";
    const char* number = written.c_str();
    char problem[160] = "";
    if (!counted)
        snprintf(problem, sizeof problem, "%s", fileSize == 0 ? "is empty" : "does not begin with a triangle count ([N])");
    else if (count < 0)
        snprintf(problem, sizeof problem, "has a negative triangle count (%s)", number);
    else if (count > MAX_MESH_TRIANGLES)
        snprintf(problem, sizeof problem, "claims %s triangles, more than the %lld a mesh may have", number,
                 (long long)MAX_MESH_TRIANGLES);
    else if (fileSize >= 0 && count * 3 * SHORTEST_RECORD > fileSize)
        snprintf(problem, sizeof problem, "claims %s triangles but is only %ld bytes long", number, fileSize);
    if (problem[0]) {
        fclose(MeshFile);
        MeshFile = nullptr;
        ReportFileProblem(path, problem);
        return false;
    }

    MeshVertex* vertices = nullptr;
    if (count > 0) {
        vertices = (MeshVertex*)malloc((size_t)count * 3 * sizeof(MeshVertex));
        if (!vertices) {
            fclose(MeshFile);
            MeshFile = nullptr;
            ReportFileProblem(path, "is too large to hold in memory");
            return false;
        }
    }
    float reading[8] = {0, 0, 0, 0, 0, 0, 0, 0};
    for (int64_t i = 0; i < count * 3; i++) {
        ScanRecord(reading);
        MeshVertex& v = vertices[i];
        v.x = reading[0];
        v.z = reading[1];
        v.y = reading[2];
        v.u = reading[3];
        v.v = reading[4];
        v.nx = reading[5];
        v.nz = reading[6];
        v.ny = reading[7];
    }
    fclose(MeshFile);
    MeshFile = nullptr;
    mesh.triangleCount = (int32_t)count;
    mesh.vertices = vertices;
    return true;
}
