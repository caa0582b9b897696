#include "engine/record_order.h"

#include <unicode/utf8.h>

#include <cstdint>
#include <utility>

namespace spurfix {

namespace {

// The next UCS-2 character of a name from `at`, as Joliet records it.
uint16_t NextJolietUnit(std::string_view name, size_t& at) {
    const size_t start = at;
    UChar32 code = 0;
    U8_NEXT(name.data(), at, name.size(), code);
    if (code < 0) {
        at = start + 1;
        return static_cast<unsigned char>(name[start]);  // Latin-1
    }
    switch (code) {
        case '*':
        case '/':
        case ':':
        case ';':
        case '?':
        case '\\':
            return '_';
        default:
            break;
    }
    // Joliet holds UCS-2: a character beyond it is recorded as "_".
    return code >= 0x10000 ? uint16_t{'_'} : static_cast<uint16_t>(code);
}

// The d-characters an ISO 9660 record makes of a part of a name: ASCII letters
// upper-cased, digits and "_" kept, every other character (a UTF-8 sequence as one, a
// byte that is none as one) "_"; padded with spaces once the part ends.
class IsoCharacters {
  public:
    explicit IsoCharacters(std::string_view part) : part_(part) {}
    [[nodiscard]] bool ended() const { return at_ >= part_.size(); }
    char next() {
        if (ended()) {
            return ' ';
        }
        const auto c = static_cast<unsigned char>(part_[at_++]);
        if (c >= 'a' && c <= 'z') {
            return static_cast<char>(c - 'a' + 'A');
        }
        if ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') {
            return static_cast<char>(c);
        }
        if (c >= 0xC2 && c < 0xF5) {
            const size_t length = c < 0xE0 ? 2 : c < 0xF0 ? 3 : 4;
            size_t k = 1;
            while (k < length && at_ < part_.size() &&
                   (static_cast<unsigned char>(part_[at_]) & 0xC0) == 0x80) {
                ++at_;
                ++k;
            }
        }
        return '_';
    }

  private:
    std::string_view part_;
    size_t at_ = 0;
};

// Compares two parts of names as ISO 9660 sorts them: the shorter padded with spaces.
int CompareIsoParts(std::string_view a, std::string_view b) {
    IsoCharacters x(a);
    IsoCharacters y(b);
    while (!x.ended() || !y.ended()) {
        const char p = x.next();
        const char q = y.next();
        if (p != q) {
            return p < q ? -1 : 1;
        }
    }
    return 0;
}

// A file's name before its last dot and its extension after it.
std::pair<std::string_view, std::string_view> NameAndExtension(std::string_view name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string_view::npos) {
        return {name, {}};
    }
    return {name.substr(0, dot), name.substr(dot + 1)};
}

}  // namespace

bool IsoRecordLess(std::string_view a, std::string_view b) {
    const auto [nameA, extensionA] = NameAndExtension(a);
    const auto [nameB, extensionB] = NameAndExtension(b);
    int order = CompareIsoParts(nameA, nameB);
    if (order == 0) {
        order = CompareIsoParts(extensionA, extensionB);
    }
    return order != 0 ? order < 0 : a < b;
}

bool IsoFolderRecordLess(std::string_view a, std::string_view b) {
    const int order = CompareIsoParts(a, b);
    return order != 0 ? order < 0 : a < b;
}

bool JolietRecordLess(std::string_view a, std::string_view b) {
    size_t i = 0;
    size_t j = 0;
    while (i < a.size() && j < b.size()) {
        const uint16_t x = NextJolietUnit(a, i);
        const uint16_t y = NextJolietUnit(b, j);
        if (x != y) {
            return x < y;
        }
    }
    const bool aLeft = i < a.size();
    const bool bLeft = j < b.size();
    return aLeft != bLeft ? bLeft : a < b;
}

}  // namespace spurfix
