// input_decoder.cpp - the key decoder of a terminal of our own.
//
// The decoder understands the usual xterm, VT220, Linux console and kitty
// keyboard protocol sequences, and the terminal's replies to the start-up
// probes.
#include "platform/tty/input_decoder.h"

#include <signal.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>


// ---- decoder ----

namespace {

constexpr DWORD SHIFT_PRESSED = 0x0010, LEFT_CTRL_PRESSED = 0x0008, LEFT_ALT_PRESSED = 0x0002;
constexpr WORD VK_CLEAR = 0x0C, VK_SHIFT = 0x10, VK_CONTROL = 0x11, VK_MENU = 0x12, VK_NUMPAD0 = 0x60,
               VK_MULTIPLY = 0x6A, VK_ADD = 0x6B, VK_SUBTRACT = 0x6D, VK_DECIMAL = 0x6E, VK_DIVIDE = 0x6F,
               VK_F13 = 0x7C;

struct Key {
    WORD code;
    char ascii;
    DWORD modifiers;
};

// The virtual key of a character on a US keyboard.
Key KeyOfCharacter(unsigned c) {
    if (c >= 'a' && c <= 'z') return {(WORD)(c - 'a' + 'A'), (char)c, 0};
    if (c >= 'A' && c <= 'Z') return {(WORD)c, (char)c, SHIFT_PRESSED};
    if (c >= '0' && c <= '9') return {(WORD)c, (char)c, 0};
    switch (c) {
        case ' ': return {VK_SPACE, ' ', 0};
        case '\r': case '\n': return {VK_RETURN, '\r', 0};
        case '\t': return {VK_TAB, '\t', 0};
        case 0x7F: case '\b': return {VK_BACK, '\b', 0};
        case 0x1B: return {VK_ESCAPE, 0x1B, 0};
    }
    static const char punctuation[] = "`~-_=+[{]}\\|;:'\",<.>/?";
    static const WORD punctuationKeys[] = {0xC0, 0xC0, 0xBD, 0xBD, 0xBB, 0xBB, 0xDB, 0xDB, 0xDD, 0xDD, 0xDC, 0xDC,
                                           0xBA, 0xBA, 0xDE, 0xDE, 0xBC, 0xBC, 0xBE, 0xBE, 0xBF, 0xBF};
    if (c < 0x80 && c != 0)
        if (const char* p = strchr(punctuation, (int)c)) return {punctuationKeys[p - punctuation], (char)c, 0};
    static const char shiftedDigits[] = ")!@#$%^&*(";
    if (c < 0x80 && c != 0)
        if (const char* p = strchr(shiftedDigits, (int)c)) return {(WORD)('0' + (p - shiftedDigits)), (char)c, SHIFT_PRESSED};
    if (c >= 1 && c <= 26) return {(WORD)('A' + c - 1), (char)c, LEFT_CTRL_PRESSED};
    return {VK_UNKNOWN_KEY, c < 0x80 ? (char)c : '?', 0};
}

// The virtual key of a kitty keyboard protocol key number.
Key KeyOfKittyCode(unsigned code) {
    if (code < 0x80) return KeyOfCharacter(code);
    if (code >= 57399 && code <= 57408) return {(WORD)(VK_NUMPAD0 + code - 57399), (char)('0' + code - 57399), 0};
    if (code >= 57376 && code <= 57387) return {(WORD)(VK_F13 + code - 57376), 0, 0};
    switch (code) {
        case 57409: return {VK_DECIMAL, '.', 0};
        case 57410: return {VK_DIVIDE, '/', 0};
        case 57411: return {VK_MULTIPLY, '*', 0};
        case 57412: return {VK_SUBTRACT, '-', 0};
        case 57413: return {VK_ADD, '+', 0};
        case 57414: return {VK_RETURN, '\r', 0};
        case 57441: case 57447: return {VK_SHIFT, 0, 0};
        case 57442: case 57448: return {VK_CONTROL, 0, 0};
        case 57443: case 57449: return {VK_MENU, 0, 0};
    }
    return {VK_UNKNOWN_KEY, 0, 0};
}

// The key of "CSI number ~".
WORD KeyOfTilde(unsigned n) {
    switch (n) {
        case 1: case 7: return VK_HOME;
        case 2: return VK_INSERT;
        case 3: return VK_DELETE;
        case 4: case 8: return VK_END;
        case 5: return VK_PRIOR;
        case 6: return VK_NEXT;
        case 11: case 12: case 13: case 14: case 15: return (WORD)(VK_F1 + n - 11);
        case 17: case 18: case 19: case 20: case 21: return (WORD)(VK_F1 + 5 + n - 17);
        case 23: case 24: return (WORD)(VK_F1 + 10 + n - 23);
        case 25: case 26: return (WORD)(VK_F13 + n - 25);
        case 28: case 29: return (WORD)(VK_F13 + 2 + n - 28);
        case 31: case 32: case 33: case 34: return (WORD)(VK_F13 + 4 + n - 31);
    }
    return VK_UNKNOWN_KEY;
}

// The key of "CSI 1 ; modifiers LETTER" and "SS3 LETTER"; 0 for no key.
WORD KeyOfLetter(char final) {
    switch (final) {
        case 'A': return VK_UP;
        case 'B': return VK_DOWN;
        case 'C': return VK_RIGHT;
        case 'D': return VK_LEFT;
        case 'H': return VK_HOME;
        case 'F': return VK_END;
        case 'E': return VK_CLEAR;
        case 'P': return VK_F1;
        case 'Q': return (WORD)(VK_F1 + 1);
        case 'R': return (WORD)(VK_F1 + 2);
        case 'S': return (WORD)(VK_F1 + 3);
        case 'Z': return VK_TAB;  // shift+TAB
        case 'M': return VK_RETURN;  // keypad ENTER in application mode
        case 'I': case 'O': return 0;  // focus reports
    }
    return VK_UNKNOWN_KEY;
}

DWORD ModifiersOf(unsigned field) {
    const unsigned bits = field > 0 ? field - 1 : 0;
    DWORD state = 0;
    if (bits & 1) state |= SHIFT_PRESSED;
    if (bits & 2) state |= LEFT_ALT_PRESSED;
    if (bits & 4) state |= LEFT_CTRL_PRESSED;
    return state;
}

// The value of 1-4 hex digits scaled to 8 bits (X11's rgb: form: "f" is
// 255, "8000" is 128); -1 for anything else.
int ScaledHex(const std::string& digits) {
    if (digits.empty() || digits.size() > 4) return -1;
    unsigned value = 0;
    for (char c : digits) {
        const int d = c >= '0' && c <= '9' ? c - '0' : c >= 'a' && c <= 'f' ? c - 'a' + 10 : c >= 'A' && c <= 'F' ? c - 'A' + 10 : -1;
        if (d < 0) return -1;
        value = value * 16 + (unsigned)d;
    }
    const unsigned most = (1u << (4 * digits.size())) - 1;
    return (int)((value * 255 + most / 2) / most);
}

// "rgb:R/G/B" as 0xRRGGBB; -1 for anything else.
int64_t ColourSpec(const std::string& spec) {
    if (spec.compare(0, 4, "rgb:") != 0) return -1;
    int64_t rgb = 0;
    size_t at = 4;
    for (int channel = 0; channel < 3; channel++) {
        const size_t end = channel < 2 ? spec.find('/', at) : spec.size();
        if (end == std::string::npos) return -1;
        const int v = ScaledHex(spec.substr(at, end - at));
        if (v < 0) return -1;
        rgb = rgb << 8 | v;
        at = end + 1;
    }
    return rgb;
}

// The body of an OSC 4 reply after "4;": pairs "n;rgb:R/G/B", one or more.
// A pair that is not that, or an entry beyond 15, is passed over.
void PaletteReply(const std::string& body, TerminalReplies& replies) {
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t end = body.find(';', at);
        fields.push_back(body.substr(at, end == std::string::npos ? std::string::npos : end - at));
        if (end == std::string::npos) break;
        at = end + 1;
    }
    for (size_t i = 0; i + 1 < fields.size(); i += 2) {
        const std::string& n = fields[i];
        if (n.empty() || n.size() > 2 || n.find_first_not_of("0123456789") != std::string::npos) continue;
        const int entry = atoi(n.c_str());
        const int64_t rgb = ColourSpec(fields[i + 1]);
        if (entry > 15 || rgb < 0) continue;
        replies.paletteKnown |= (uint16_t)(1u << entry);
        replies.paletteRgb[entry] = (uint32_t)rgb;
    }
}

struct Decoding {
    KeyDecoder& decoder;
    std::vector<INPUT_RECORD>& events;
    TerminalReplies& replies;

    // kind: 1 press, 2 repeat, 3 release; reported: the terminal reports the release itself.
    void Emit(Key key, int kind, bool reported) {
        INPUT_RECORD record = {};
        record.EventType = KEY_EVENT;
        KEY_EVENT_RECORD& k = record.Event.KeyEvent;
        k.bKeyDown = kind != 3;
        k.wRepeatCount = 1;
        k.wVirtualKeyCode = key.code;
        k.uChar.AsciiChar = key.ascii;
        k.dwControlKeyState = key.modifiers;
        events.push_back(record);
        if (kind == 3 || reported) return;
        for (const INPUT_RECORD& r : decoder.releases)
            if (r.Event.KeyEvent.wVirtualKeyCode == key.code) return;
        record.Event.KeyEvent.bKeyDown = FALSE;
        decoder.releases.push_back(record);
    }

    void EmitLegacy(Key key) { Emit(key, 1, false); }

    // A control sequence: parameter bytes, intermediate bytes, final byte.
    void ControlSequence(const std::string& parameters, const std::string& intermediates, char final) {
        if (!parameters.empty() && parameters[0] == '?') {
            if (final == 'c') {
                replies.deviceAttributes = true;
                for (size_t at = 1; at < parameters.size();) {  // the attributes: 4 is sixel graphics
                    if (atoi(parameters.c_str() + at) == 4) replies.sixel = true;
                    const size_t next = parameters.find(';', at);
                    at = next == std::string::npos ? parameters.size() : next + 1;
                }
            }
            if (final == 'u') replies.kittyKeyboard = true;
            if (final == 'y' && intermediates == "$" && parameters.compare(0, 6, "?2026;") == 0) {
                const int state = atoi(parameters.c_str() + 6);
                replies.synchronizedOutput = state == 1 || state == 2 || state == 3 ? 1 : 0;
            }
            return;
        }
        if (!parameters.empty() && (parameters[0] == '<' || parameters[0] == '>' || parameters[0] == '='))
            return;  // SGR mouse reports, secondary device attributes
        if (!intermediates.empty()) return;  // reports (mode reports without '?'); no key has intermediates
        const size_t fields = (size_t)std::count(parameters.begin(), parameters.end(), ';') + 1;
        if (final == 'M' && fields >= 3) return;  // urxvt mouse report: CSI button ; x ; y M
        if (final == 'n') return;                 // status reports
        if (final == 'R') {  // cursor position report: CSI row ; column R (shift+F3 is CSI 1 ; 2 R)
            int row = 0, column = 0;
            const bool report = sscanf(parameters.c_str(), "%d;%d", &row, &column) == 2;
            if (report && decoder.replies) replies.cursorColumn = column;
            if (decoder.replies || (report && row != 1)) return;
        }
        if (final == 't') {  // window reports: CSI 4 ; height ; width t, CSI 6 ; height ; width t
            int kind = 0, height = 0, width = 0;
            if (decoder.replies && sscanf(parameters.c_str(), "%d;%d;%d", &kind, &height, &width) == 3 &&
                height > 0 && width > 0) {
                if (kind == 4) replies.windowHeight = height, replies.windowWidth = width;
                if (kind == 6) replies.cellHeight = height, replies.cellWidth = width;
            }
            return;
        }
        // Fields separated by ';', sub-fields by ':'. Only the first two matter.
        unsigned number = 0, modifiers = 1, kind = 1;
        bool hasNumber = false, hasKind = false;
        int field = 0, sub = 0;
        unsigned value = 0;
        bool digits = false;
        auto store = [&]() {
            if (digits) {
                if (field == 0 && sub == 0) number = value, hasNumber = true;
                if (field == 1 && sub == 0) modifiers = value;
                if (field == 1 && sub == 1) kind = value, hasKind = true;
            }
            value = 0, digits = false;
        };
        for (char c : parameters) {
            if (c >= '0' && c <= '9') {
                if (value < 1000000) value = value * 10 + (unsigned)(c - '0');
                digits = true;
            } else if (c == ':') {
                store(), sub++;
            } else if (c == ';') {
                store(), field++, sub = 0;
            }
        }
        store();
        if (kind < 1 || kind > 3) kind = 1;
        const bool reported = hasKind || decoder.kitty;
        Key key = {VK_UNKNOWN_KEY, 0, ModifiersOf(modifiers)};
        if (final == 'u') {
            const Key k = KeyOfKittyCode(hasNumber ? number : 0);
            key.code = k.code, key.ascii = k.ascii, key.modifiers |= k.modifiers & SHIFT_PRESSED;
            if (kind == 1 && (key.modifiers & LEFT_CTRL_PRESSED)) {
                if (number == 'c') replies.signal = SIGINT;
                if (number == '\\') replies.signal = SIGQUIT;
                if (number == 'z') replies.signal = SIGTSTP;
            }
        } else if (final == '~') {
            if (number == 27 && field >= 2) {  // xterm modifyOtherKeys: CSI 27 ; modifiers ; key ~
                const size_t last = parameters.rfind(';');
                const Key k = KeyOfCharacter((unsigned)atoi(parameters.c_str() + last + 1));
                key.code = k.code, key.ascii = k.ascii;
            } else if (number == 200 || number == 201) {
                return;  // bracketed paste markers
            } else {
                key.code = KeyOfTilde(number);
            }
        } else {
            key.code = KeyOfLetter(final);
            if (key.code == 0) return;
        }
        Emit(key, (int)kind, reported);
    }

    // A reply in an operating system command, application program command
    // or device control string, ended by BEL or ST; 0 while unfinished.
    size_t StringSequence(const std::string& text, size_t at) {
        for (size_t i = at + 2; i < text.size(); i++) {
            const bool bell = text[i] == '\a', st = text[i] == 0x1B;
            if (!bell && !st) continue;
            if (st && i + 1 >= text.size()) return 0;
            const std::string body = text.substr(at + 2, i - at - 2);
            if (text[at + 1] == ']' && body.compare(0, 2, "4;") == 0) {
                replies.palette = true;
                PaletteReply(body.substr(2), replies);
            }
            if (text[at + 1] == '_' && body[0] == 'G' && body.find(";OK") != std::string::npos) replies.kittyGraphics = true;
            return i + (bell ? 1 : 2) - at;
        }
        return text.size() - at > 4096 ? text.size() - at : 0;  // endless: dropped
    }

    // Decodes text from its start; returns how many bytes were used, or 0
    // when the text ends inside a sequence that may still be completed.
    size_t DecodeOne(const std::string& text, size_t at) {
        const size_t left = text.size() - at;
        const unsigned char b = (unsigned char)text[at];
        if (b == 0x1B) {
            if (left < 2) return 0;
            const char c = text[at + 1];
            if (c == '[') {
                if (left < 3) return 0;
                if (text[at + 2] == '[') {  // Linux console F1-F5: ESC [ [ A..E
                    if (left < 4) return 0;
                    const char f = text[at + 3];
                    EmitLegacy({f >= 'A' && f <= 'E' ? (WORD)(VK_F1 + f - 'A') : VK_UNKNOWN_KEY, 0, 0});
                    return 4;
                }
                size_t i = at + 2;
                std::string parameters, intermediates;
                while (i < text.size() && (unsigned char)text[i] >= 0x30 && (unsigned char)text[i] <= 0x3F)
                    parameters += text[i++];
                while (i < text.size() && (unsigned char)text[i] >= 0x20 && (unsigned char)text[i] <= 0x2F)
                    intermediates += text[i++];
                if (i == text.size()) return i - at > 64 ? (EmitLegacy({VK_UNKNOWN_KEY, 0, 0}), i - at) : 0;
                const unsigned char final = (unsigned char)text[i];
                if (final < 0x40 || final > 0x7E) {  // not a control sequence after all
                    EmitLegacy({VK_UNKNOWN_KEY, 0, 0});
                    return i - at;
                }
                if (final == 'M' && parameters.empty() && intermediates.empty()) {
                    // X10 mouse report: CSI M, then button, column and row as one byte each.
                    return i + 3 < text.size() ? i + 4 - at : 0;
                }
                ControlSequence(parameters, intermediates, (char)final);
                return i + 1 - at;
            }
            if (decoder.replies && (c == ']' || c == '_' || c == 'P')) return StringSequence(text, at);
            if (c == 'O') {
                if (left < 3) return 0;
                const WORD code = KeyOfLetter(text[at + 2]);
                if (code != 0) EmitLegacy({code, 0, 0});
                return 3;
            }
            if (c == 0x1B) {
                EmitLegacy(KeyOfCharacter(0x1B));
                return 1;
            }
            // ALT with a key: the key.
            const size_t used = DecodeOne(text, at + 1);
            if (used > 0 && !events.empty()) events.back().Event.KeyEvent.dwControlKeyState |= LEFT_ALT_PRESSED;
            return used == 0 ? 0 : used + 1;
        }
        if (b >= 0x80) {  // a UTF-8 character: some key
            const size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : b >= 0xC0 ? 2 : 1;
            if (left < length) return 0;
            EmitLegacy({VK_UNKNOWN_KEY, '?', 0});
            return length;
        }
        EmitLegacy(KeyOfCharacter(b));
        return 1;
    }

    // Decodes text; what ends unfinished stays pending. With force, an
    // unfinished sequence is given up: a lone ESC is the ESC key; a sequence
    // begun (ESC and more, or a cut UTF-8 character) is some key, never ESC,
    // and goes whole. Returns how many bytes were used.
    size_t Decode(const std::string& text, bool force) {
        size_t at = 0;
        while (at < text.size()) {
            const size_t used = DecodeOne(text, at);
            if (used > 0) {
                at += used;
                continue;
            }
            if (!force) break;
            const bool loneEscape = text[at] == 0x1B && at + 1 == text.size();
            EmitLegacy(loneEscape ? KeyOfCharacter(0x1B) : Key{VK_UNKNOWN_KEY, '?', 0});
            at = text.size();  // an unfinished sequence runs to the end of the text
        }
        decoder.pending.assign(text, at, std::string::npos);
        return at;
    }
};

}  // namespace

void DecodeTerminalInput(KeyDecoder& decoder, const char* bytes, size_t length, DWORD now,
                         std::vector<INPUT_RECORD>& events, TerminalReplies& replies) {
    events.insert(events.end(), decoder.releases.begin(), decoder.releases.end());
    decoder.releases.clear();
    Decoding decoding{decoder, events, replies};
    const bool hadPending = !decoder.pending.empty();
    if (hadPending && (DWORD)(now - decoder.pendingSince) >= ESCAPE_GRACE_MS) {
        // Nothing completed the sequence in time: a lone ESC after all.
        decoding.Decode(decoder.pending, true);
    }
    if (length == 0) return;
    const bool wasPending = !decoder.pending.empty();
    const size_t used = decoding.Decode(decoder.pending + std::string(bytes, length), false);
    // A sequence's grace runs from its first byte: one that this read began
    // (after finishing another, perhaps) is timed from now.
    if (!decoder.pending.empty() && (!wasPending || used > 0)) decoder.pendingSince = now;
}
