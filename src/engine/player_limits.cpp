/*
 * Turns the facts about a finished list into at most one German hint line. The checks run in a
 * fixed order: repeated numbers without headings, songs in one folder, folders with songs, folder
 * depth, name length, folders that Joliet and ISO players play differently, and folders whose
 * songs are split up. The first check that holds gives the hint, and later ones are not mentioned.
 */
#include "engine/player_limits.h"

namespace spurfix {

std::string PlayerLimitHint(const ListFacts& facts) {
    // Turns a count into decimal text for the messages.
    const auto n = [](int32_t value) { return std::to_string(value); };
    if (facts.numbersRepeatUnheaded) {
        return "Hinweis: Ohne Überschriften wiederholen sich die Nummern; auf Papier ist nicht "
               "zu sehen, welches Lied gemeint ist.";
    }
    // The limit is exceeded only strictly: 255 songs in a folder gives no hint, 256 does.
    if (facts.mostSongsInAFolder > kPlayerSongsPerFolder) {
        return "Hinweis: " + n(facts.mostSongsInAFolder) +
               " Lieder in einem Verzeichnis; viele Spieler lesen nur " + n(kPlayerSongsPerFolder) +
               ".";
    }
    if (facts.foldersWithSongs > kPlayerFolders) {
        return "Hinweis: " + n(facts.foldersWithSongs) +
               " Verzeichnisse mit Liedern; viele Spieler lesen nur " + n(kPlayerFolders) + ".";
    }
    if (facts.deepestFolderWithSongs > kPlayerLevels) {
        return "Hinweis: Lieder " + n(facts.deepestFolderWithSongs) +
               " Ebenen tief; viele Spieler lesen nur " + n(kPlayerLevels) + ".";
    }
    if (facts.longestName > kJolietNameLength) {
        return "Hinweis: Ein Name hat " + n(facts.longestName) + " Zeichen; Joliet kürzt ihn auf " +
               n(kJolietNameLength) + ".";
    }
    if (facts.foldersTreesDiffer > 0) {
        // Exactly one folder gets the singular wording; any other count is written out with its
        // number.
        return std::string("Hinweis: In ") +
               (facts.foldersTreesDiffer == 1 ? "einem Verzeichnis"
                                              : n(facts.foldersTreesDiffer) + " Verzeichnissen") +
               " spielen Joliet- und ISO-Spieler verschieden.";
    }
    if (facts.foldersSplit > 0) {
        // The same singular or plural choice as above, for folders whose songs stand apart.
        return std::string("Hinweis: Die Lieder ") +
               (facts.foldersSplit == 1 ? "eines Verzeichnisses"
                                        : "von " + n(facts.foldersSplit) + " Verzeichnissen") +
               " stehen nicht beisammen; „CD-Spieler: Ordner für Ordner“ nummeriert wie die "
               "meisten Spieler.";
    }
    // An empty string tells the caller there is nothing to say.
    return {};
}

}  // namespace spurfix
