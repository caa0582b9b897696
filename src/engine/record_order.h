#pragma once

#include <string_view>

namespace spurfix {

// How a disc's name trees order the records of a folder: the order a player that reads
// one of them finds its entries in.

// Files as an ISO 9660 directory sorts their records: each name made of d-characters
// (ASCII letters upper-cased; every character but A-Z, 0-9 and "_" as "_"), the part
// before the last dot compared first, then the extension, the shorter padded with
// spaces. Names equal so far by their bytes, so that the order is total.
[[nodiscard]] bool IsoRecordLess(std::string_view a, std::string_view b);
// Folders the same way, without an extension.
[[nodiscard]] bool IsoFolderRecordLess(std::string_view a, std::string_view b);

// Names as a Joliet directory records them: by their UCS-2 code, case-sensitive, with the
// characters Joliet refuses (* / : ; ? and the backslash) and those beyond UCS-2 (such as
// emoji) as "_"; a byte that is not UTF-8 counts as the Latin-1 character it would be.
// Names equal so far by their bytes.
[[nodiscard]] bool JolietRecordLess(std::string_view a, std::string_view b);

}  // namespace spurfix
