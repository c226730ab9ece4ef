/*
 * Sorts the cameras of a multicam shoot: finds each one's video files, guesses its role from a
 * name, and picks the take that spans a given stretch of time. The role guess runs in two stages
 * on a normalized copy of the name, first the keyword table, then the first letter. The tables are
 * constant and built on first use, so calls share no changing state and need no particular order.
 */
#include "ostravel/multicam/angles.h"

#include <algorithm>
#include <array>
#include <utility>

#include "ostravel/beat/media_info.h"

namespace vireline::ostravel::multicam {

namespace fs = std::filesystem;

namespace {

struct RoleKeywords {
    const char* role;
    std::vector<std::string> keywords;
};

// Tried in this order: the first role with a keyword anywhere in the name wins.
const std::vector<RoleKeywords>& role_keywords() {
    // Searched in the output of normalize_name, so keywords must be lowercase and unaccented or
    // they can never match. Order settles names that fit several roles: "dos dj" gives ROLE_DOS,
    // because "dj" is only tried last.
    static const std::vector<RoleKeywords> table = {
        {ROLE_PUBLIC, {"public", "foule", "crowd", "audience", "salle", "dancefloor"}},
        {ROLE_DOS, {"dos", "back", "arriere", "derriere", "stage", "scene", "epaule"}},
        {ROLE_FACE, {"face", "front", "dj", "platine", "fixe"}},
    };
    return table;
}

// Latin-1 supplement letters are two bytes in UTF-8: C3 80 .. C3 BF.
constexpr unsigned char LATIN1_LEAD = 0xC3;

}  // namespace

// Has an entry for each value role_for_name can return; a new role needs its label here too.
const std::map<std::string, std::string>& ROLE_LABELS() {
    static const std::map<std::string, std::string> labels = {
        {ROLE_FACE, "face DJ"}, {ROLE_PUBLIC, "public"}, {ROLE_DOS, "derrière le DJ"}, {ROLE_AUTRE, "non identifié"}};
    return labels;
}

// Works on UTF-8 bytes, without the locale. "É" is C3 89: 89 + 20 gives A9, which the table turns
// into "e". The result is never longer than the input.
std::string normalize_name(const std::string& name) {
    // Second bytes of é è ê à â î ï ô û ù ç after C3, and what they become.
    static const std::array<std::pair<unsigned char, char>, 11> accents = {{{0xA9, 'e'},
                                                                            {0xA8, 'e'},
                                                                            {0xAA, 'e'},
                                                                            {0xA0, 'a'},
                                                                            {0xA2, 'a'},
                                                                            {0xAE, 'i'},
                                                                            {0xAF, 'i'},
                                                                            {0xB4, 'o'},
                                                                            {0xBB, 'u'},
                                                                            {0xB9, 'u'},
                                                                            {0xA7, 'c'}}};
    std::string out;
    out.reserve(name.size());
    for (std::size_t i = 0; i < name.size(); ++i) {
        const auto c = static_cast<unsigned char>(name[i]);
        if (c >= 'A' && c <= 'Z') {
            out.push_back(static_cast<char>(c - 'A' + 'a'));
        } else if (c == LATIN1_LEAD && i + 1 < name.size()) {
            auto second = static_cast<unsigned char>(name[i + 1]);
            // Capitals À..Þ (but ×) are their small letter minus 0x20.
            if (second >= 0x80 && second <= 0x9E && second != 0x97) second = static_cast<unsigned char>(second + 0x20);
            auto it = std::find_if(accents.begin(), accents.end(), [&](const auto& a) { return a.first == second; });
            if (it != accents.end()) {
                out.push_back(it->second);
            } else {
                // A letter without a plain equivalent keeps both bytes, lowercased: "Ñ" (C3 91)
                // becomes C3 B1.
                out.push_back(static_cast<char>(c));
                out.push_back(static_cast<char>(second));
            }
            // Steps over the second byte, which would otherwise be output again on the next turn.
            ++i;
        } else {
            out.push_back(static_cast<char>(c));
        }
    }
    return out;
}

std::string role_for_name(const std::string& name) {
    const std::string normalized = normalize_name(name);
    for (const auto& entry : role_keywords()) {
        for (const auto& keyword : entry.keywords) {
            if (normalized.find(keyword) != std::string::npos) return entry.role;
        }
    }
    // Without a keyword the first letter decides, skipping digits, spaces and punctuation: "1-B"
    // gives ROLE_PUBLIC.
    for (std::size_t i = 0; i < normalized.size(); ++i) {
        const auto c = static_cast<unsigned char>(normalized[i]);
        if (c >= 'a' && c <= 'z') {
            if (c == 'a') return ROLE_FACE;
            if (c == 'b') return ROLE_PUBLIC;
            if (c == 'c') return ROLE_DOS;
            return ROLE_AUTRE;
        }
        // Any other accented Latin letter is a first letter too, of no role.
        if (c == LATIN1_LEAD && i + 1 < normalized.size()) {
            // 97 and B7 are the signs × and ÷, not letters, so the search continues past them.
            const auto second = static_cast<unsigned char>(normalized[i + 1]);
            if (second >= 0x80 && second != 0x97 && second != 0xB7) return ROLE_AUTRE;
        }
    }
    return ROLE_AUTRE;
}

// Both bounds are inclusive and loosened by COVER_MARGIN, so a take starting exactly that much
// after s still counts.
bool Take::covers(double s, double e) const { return start() <= s + COVER_MARGIN && end() >= e - COVER_MARGIN; }

// The first match in stored order wins, and one take must cover the whole span. The pointer refers
// into takes, so it must not outlive a change to that container; null means no match.
const Take* Angle::take_for(double s, double e) const {
    for (const Take& take : takes) {
        if (take.covers(s, e)) return &take;
    }
    return nullptr;
}

// Looks exactly one level down: videos lying directly in the folder or in deeper subfolders are
// ignored, and a subfolder without videos gets no entry.
std::map<std::string, std::vector<fs::path>> discover_angle_folders(const fs::path& folder) {
    // Passing ec makes a missing or unreadable path come back as false, hence NotAFolderError; the
    // directory iterators below take no ec and can throw filesystem_error.
    std::error_code ec;
    if (!fs::is_directory(folder, ec)) throw beat::NotAFolderError(folder.string() + " n'est pas un dossier.");
    std::map<std::string, std::vector<fs::path>> angles;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string name = entry.path().filename().string();
        if (name.empty() || name[0] == '.' || !entry.is_directory(ec)) continue;
        std::vector<fs::path> files;
        for (const auto& file : fs::directory_iterator(entry.path())) {
            const std::string file_name = file.path().filename().string();
            if (file_name.empty() || file_name[0] == '.' || !file.is_regular_file(ec)) continue;
            if (beat::is_video_file_name(file.path())) files.push_back(file.path());
        }
        if (files.empty()) continue;
        // Directory iteration has no specified order. The sort compares text, so "clip10" comes
        // before "clip2".
        std::sort(files.begin(), files.end());
        angles.emplace(name, std::move(files));
    }
    return angles;
}

}  // namespace vireline::ostravel::multicam
