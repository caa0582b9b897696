/*
 * Makes the text of song lines from tags and playing times, and puts folder times into folder
 * labels. SongLineMaker is set up once per build. Its constructor replaces %DAUER% in the label
 * template with a NUL mark, or removes it. songLine makes each song's line. finish runs once the
 * whole preview exists and replaces each mark with the sum of the File lines below its label.
 * SplitPlayingTime and TotalPlayingTime read the same SongInfoTable back for outputs.
 * SplitPlayingTime looks for exactly the suffix songLine appends, so both must format times
 * through PlayingTimeText.
 */
#include "engine/song_line.h"

#include <algorithm>

#include "engine/name_rules.h"

namespace spurfix {

namespace {

// The placeholder a folder label template uses for the folder's playing time.
constexpr std::string_view kFolderTime = "%DAUER%";
// Stands for a folder's time in a label until its songs are known. No file or folder
// name holds a NUL byte, so it cannot come from a name.
constexpr std::string_view kFolderTimeMark{"\0", 1};

// A folder time counts only where folder labels are shown and their template names the
// placeholder.
bool UsesFolderTime(const ListOptions& options) {
    return options.folderLabels && options.labelTemplate.find(kFolderTime) != std::string::npos;
}

// The template's placeholders in one pass, left to right.
std::string FillTemplate(std::string_view pattern, const SongInfo& song) {
    // At each '%' the first field whose name starts there is taken. A value is appended to the
    // result while scanning goes on in the pattern, so a '%' inside a tag text is never read as a
    // placeholder.
    const std::pair<std::string_view, const std::string*> fields[] = {
        {"%INTERPRET%", &song.artist}, {"%TITELNR%", &song.track}, {"%TITEL%", &song.title},
        {"%ALBUM%", &song.album},      {"%JAHR%", &song.year},
    };
    std::string result;
    size_t pos = 0;
    while (pos < pattern.size()) {
        const size_t percent = pattern.find('%', pos);
        if (percent == std::string_view::npos) {
            break;
        }
        result.append(pattern.substr(pos, percent - pos));
        const auto field = std::find_if(std::begin(fields), std::end(fields), [&](const auto& f) {
            return pattern.substr(percent).starts_with(f.first);
        });
        // A '%' that starts no known name is kept as text, and scanning resumes right after it:
        // "100% %TITEL%" keeps "100% ".
        if (field == std::end(fields)) {
            result.push_back('%');
            pos = percent + 1;
            continue;
        }
        result.append(*field->second);
        pos = percent + field->first.size();
    }
    // Appends the rest after the last placeholder, or everything from pos when no further '%' was
    // found.
    return result.append(pattern.substr(std::min(pos, pattern.size())));
}

// A template filled from partial tags leaves separators and brackets with nothing
// between them ("Titel - ", "(, )"): those go, so that the line reads well.
std::string Tidied(std::string text) {
    constexpr std::pair<std::string_view, std::string_view> kRules[] = {
        {"( ", "("}, {" )", ")"}, {"(,", "("}, {",)", ")"}, {"()", ""},  {"[ ", "["}, {" ]", "]"},
        {"[,", "["}, {",]", "]"}, {"[]", ""},  {" ,", ","}, {",,", ","}, {"  ", " "},
    };
    // Whole passes repeat until none changes anything, since one rule's result can make room for
    // another. "A ( , ) B" goes to "A (, ) B", "A (,) B", "A () B", "A  B" and finally "A B".
    for (bool changed = true; changed;) {
        changed = false;
        for (const auto& [from, to] : kRules) {
            for (size_t at; (at = text.find(from)) != std::string::npos; changed = true) {
                text.replace(at, from.size(), to);
            }
        }
    }
    // Separators left at either end go as well: "Titel - " becomes "Titel", and a text made only
    // of them becomes empty.
    constexpr std::string_view kEdge = " -/,.;:|";
    const size_t first = text.find_first_not_of(kEdge);
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(kEdge) - first + 1);
}

// A label whose folder time is not known loses the mark, the brackets right around it
// and the spaces it leaves at either end.
std::string WithoutFolderTime(std::string text) {
    for (size_t at; (at = text.find(kFolderTimeMark)) != std::string::npos;) {
        // The checks at > 0 and at + 1 < size keep both neighbours inside the text. "Rock (\0)"
        // loses "(\0)" and then its trailing space, which leaves "Rock".
        const bool bracketed = at > 0 && at + 1 < text.size() &&
                               ((text[at - 1] == '(' && text[at + 1] == ')') ||
                                (text[at - 1] == '[' && text[at + 1] == ']'));
        if (bracketed) {
            text.erase(at - 1, 3);
        } else {
            text.erase(at, 1);
        }
    }
    const size_t first = text.find_first_not_of(' ');
    if (first == std::string::npos) {
        return {};
    }
    return text.substr(first, text.find_last_not_of(' ') - first + 1);
}

}  // namespace

SongFactsWanted SongFactsFor(const ListOptions& options) {
    // Times are read when song lines show them or when a folder label needs them. Checks are made
    // only while the files are read anyway for tags or times.
    SongFactsWanted wanted{options.titlesFromTags,
                           options.showPlayingTimes || UsesFolderTime(options)};
    wanted.checks = wanted.any() && options.checkSongs;
    return wanted;
}

std::string PlayingTimeText(int64_t milliseconds, bool estimate) {
    // Rounds to the nearest second: 224500 ms gives 225 s and "3:45". 3723000 ms gives "1:02:03",
    // with minutes padded to two digits only from one hour on.
    const int64_t seconds = (milliseconds + 500) / 1000;
    std::string text = estimate ? "ca. " : "";
    const int64_t hours = seconds / 3600;
    const int64_t minutes = seconds / 60 % 60;
    const auto twoDigits = [](int64_t value) {
        return std::string(value < 10 ? "0" : "") + std::to_string(value);
    };
    if (hours > 0) {
        text.append(std::to_string(hours)).append(":").append(twoDigits(minutes));
    } else {
        text.append(std::to_string(minutes));
    }
    return text.append(":").append(twoDigits(seconds % 60));
}

TimedText SplitPlayingTime(const PreviewList& preview, size_t line, std::string_view text,
                           const SongInfoTable* times) {
    // Only File lines with a scan line can have a song and a time.
    if (times == nullptr || preview.kind(line) != EntryKind::File || !preview.hasSourceLine(line)) {
        return {text, nullptr};
    }
    const SongInfo* song = times->find(preview.sourceLine(line));
    if (song == nullptr || song->milliseconds < 0) {
        return {text, nullptr};
    }
    // Rebuilds the suffix exactly as songLine appends it. A line showing no time, or another one,
    // does not match and stays whole.
    const std::string suffix =
        " (" + PlayingTimeText(song->milliseconds, song->timeIsEstimate) + ")";
    if (!text.ends_with(suffix)) {
        return {text, nullptr};
    }
    // The returned view points into the caller's text, so that text must outlive it.
    text.remove_suffix(suffix.size());
    return {text, song};
}

std::optional<TotalTime> TotalPlayingTime(const PreviewList& preview, const SongInfoTable* times) {
    if (times == nullptr) {
        return std::nullopt;
    }
    TotalTime total;
    bool anySong = false;
    for (size_t i = 0; i < preview.size(); ++i) {
        if (preview.kind(i) != EntryKind::File) {
            continue;
        }
        const SongInfo* song =
            preview.hasSourceLine(i) ? times->find(preview.sourceLine(i)) : nullptr;
        if (song == nullptr || song->milliseconds < 0) {
            // One song without a known time makes the whole total unknown, so that it is never too
            // short. A list without song lines gives nothing through anySong.
            return std::nullopt;
        }
        total.milliseconds += song->milliseconds;
        total.estimate = total.estimate || song->timeIsEstimate;
        anySong = true;
    }
    return anySong ? std::optional(total) : std::nullopt;
}

std::string TagTitle(const SongInfo& song, std::string_view tagTemplate) {
    // An empty result lets songLine fall back to the name rules' title.
    if (song.title.empty()) {
        return {};
    }
    return Tidied(FillTemplate(tagTemplate, song));
}

std::vector<uint32_t> SongLinesOf(const PreviewList& preview) {
    std::vector<uint32_t> lines;
    for (size_t i = 0; i < preview.size(); ++i) {
        if (preview.kind(i) == EntryKind::File && preview.hasSourceLine(i)) {
            lines.push_back(preview.sourceLine(i));
        }
    }
    // Sorted and without duplicates, as SongInfoTable::lines must be for its lower_bound search. A
    // file listed twice is read once.
    std::sort(lines.begin(), lines.end());
    lines.erase(std::unique(lines.begin(), lines.end()), lines.end());
    return lines;
}

SongLineMaker::SongLineMaker(const ListOptions& options, const SongInfoTable* songs)
    : options_(options), songs_(songs), labelTemplate_(options.labelTemplate) {
    // Every %DAUER% becomes the mark where folder times can be filled in later, and is removed
    // otherwise, so a label never shows the placeholder itself.
    folderTimes_ = songs != nullptr && UsesFolderTime(options);
    for (size_t at; (at = labelTemplate_.find(kFolderTime)) != std::string::npos;) {
        labelTemplate_.replace(at, kFolderTime.size(), folderTimes_ ? kFolderTimeMark : "");
    }
}

bool SongLineMaker::songLine(uint32_t scanLine, std::string_view nameTitle, int32_t number,
                             int32_t width, std::string& line) const {
    const SongInfo* song = songs_ != nullptr ? songs_->find(scanLine) : nullptr;
    // Without an entry for this song, or with neither tags nor times wanted, the name rules' line
    // stays.
    if (song == nullptr || (!options_.titlesFromTags && !options_.showPlayingTimes)) {
        return false;
    }
    std::string title = options_.titlesFromTags ? TagTitle(*song, options_.tagTitleTemplate) : "";
    // An unknown time (-1) is left out, not shown as zero.
    const bool withTime = options_.showPlayingTimes && song->milliseconds >= 0;
    if (title.empty() && !withTime) {
        return false;
    }
    line.clear();
    if (number > 0) {
        line.append(PadLeft(number, width, '0')).append(" - ");
    }
    // The tag title is used where there is one, and the name rules' title otherwise.
    line.append(title.empty() ? nameTitle : std::string_view(title));
    if (withTime) {
        line.append(" (")
            .append(PlayingTimeText(song->milliseconds, song->timeIsEstimate))
            .append(")");
    }
    return true;
}

void SongLineMaker::finish(PreviewList& preview, const ScanList& scanList, int32_t width,
                           BuildSteps& steps) const {
    // Without folder times no label holds a mark, so the preview stays as it is.
    if (!folderTimes_) {
        return;
    }
    // Builds a new list and moves it over the old one at the end, since filled labels change their
    // texts.
    PreviewList finished(scanList, width);
    finished.reserve(preview.size());
    std::string label;
    std::string scratch;
    for (size_t i = 0; i < preview.size(); ++i) {
        steps.step();
        const std::string text = preview.text(i);
        if (preview.kind(i) == EntryKind::File && preview.hasSourceLine(i)) {
            finished.appendFileWithTitle(preview.title(i, scratch), preview.number(i),
                                         preview.sourceLine(i));
            continue;
        }
        // Lines other than File lines and marked labels are copied as they are, with their scan
        // line where they have one.
        if (preview.kind(i) != EntryKind::DirectoryLabel ||
            text.find(kFolderTimeMark) == std::string::npos) {
            if (preview.hasSourceLine(i)) {
                finished.append(text, preview.kind(i), preview.sourceLine(i));
            } else {
                finished.append(text, preview.kind(i));
            }
            continue;
        }
        // The songs listed below this label, up to the next one.
        int64_t total = 0;
        bool known = true;
        bool estimate = false;
        // The sum covers the run of File lines right after the label, up to the first line of
        // another kind. One song without a known time leaves the whole folder time unknown.
        for (size_t j = i + 1; j < preview.size() && preview.kind(j) == EntryKind::File; ++j) {
            steps.step();
            const SongInfo* song =
                preview.hasSourceLine(j) ? songs_->find(preview.sourceLine(j)) : nullptr;
            if (song == nullptr || song->milliseconds < 0) {
                known = false;
                break;
            }
            total += song->milliseconds;
            estimate = estimate || song->timeIsEstimate;
        }
        if (known) {
            const std::string time = PlayingTimeText(total, estimate);
            label.clear();
            size_t pos = 0;
            // Every mark in the label gets the same time. "Album (\0)" over songs of 60000 and
            // 125000 ms becomes "Album (3:05)".
            for (size_t at; (at = text.find(kFolderTimeMark, pos)) != std::string::npos;
                 pos = at + kFolderTimeMark.size()) {
                label.append(text, pos, at - pos).append(time);
            }
            label.append(text, pos);
        } else {
            // An unknown time takes the mark, its brackets and the spaces left at the ends out of
            // the label.
            label = WithoutFolderTime(text);
        }
        finished.append(label, EntryKind::DirectoryLabel, preview.sourceLine(i));
    }
    preview = std::move(finished);
}

}  // namespace spurfix
