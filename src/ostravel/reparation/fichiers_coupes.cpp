/*
 * Walks folders to list the interrupted recordings still to rebuild, and picks for a given one the
 * healthy file to take the index from. a_reparer keeps files by extension, size and content and
 * drops those whose sortie_par_defaut already exists; reference_pour filters its candidates
 * through candidat_sain and takes the one whose number lies nearest. Both rely on the "_repare"
 * mark that sortie_par_defaut puts in a name to keep rebuilt films out of their results.
 */
#include "ostravel/reparation/fichiers_coupes.h"

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <limits>
#include <string>
#include <system_error>
#include <tuple>

#include "ostravel/reparation/atomes.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::reparation {

namespace fs = std::filesystem;

namespace {

// All the digits of a name read as one integer (saturating), or -1 without any digit.
std::int64_t numero(const std::string& nom) {
    // -1 marks a name without digits; separate digit groups are joined, so "C0012_3" gives 123.
    std::int64_t n = -1;
    for (unsigned char c : nom) {
        if (!std::isdigit(c)) continue;
        if (n < 0) n = 0;
        const int chiffre = c - '0';
        // Tested before multiplying, as signed overflow is undefined; once at the maximum, n stays
        // there for each further digit.
        if (n > (std::numeric_limits<std::int64_t>::max() - chiffre) / 10) n = std::numeric_limits<std::int64_t>::max();
        else n = n * 10 + chiffre;
    }
    return n;
}

bool candidat_sain(const fs::path& p, const fs::path& abime) {
    const std::string nom = p.filename().string();
    if (nom.empty() || nom[0] == '.') return false;
    const std::string ext = minuscules_ascii(p.extension().string());
    const bool mp4_voulu = minuscules_ascii(abime.extension().string()) == ".mp4";
    if (ext != ".mov" && !(mp4_voulu && ext == ".mp4")) return false;
    if (minuscules_ascii(p.stem().string()).find("_repare") != std::string::npos) return false;
    // The whole folder path is searched, so a clip anywhere below a proxy folder is refused; the
    // file's own name is not looked at here.
    const std::string parent = majuscules_ascii(p.parent_path().string());
    if (parent.find("PRXY") != std::string::npos || parent.find("PROXY") != std::string::npos) return false;
    std::error_code ec;
    // Compares the files themselves rather than their paths, so another spelling of the damaged
    // path is caught too.
    if (fs::equivalent(p, abime, ec)) return false;
    return fs::is_regular_file(p, ec);
}

}  // namespace

bool extension_coupee(const fs::path& chemin) {
    const std::string ext = minuscules_ascii(chemin.extension().string());
    return ext == ".mdt" || ext == ".mvd";
}

fs::path sortie_par_defaut(const fs::path& abime) {
    return abime.parent_path() / (abime.stem().string() + "_repare.mov");
}

std::vector<fs::path> a_reparer(const fs::path& racine) {
    std::vector<fs::path> trouves;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(racine, fs::directory_options::skip_permission_denied, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const fs::path& p = it->path();
        const std::string nom = p.filename().string();
        if (nom.empty() || nom[0] == '.') continue;
        const std::string ext = minuscules_ascii(p.extension().string());
        const bool film = ext == ".mov" || ext == ".mp4";
        if (!extension_coupee(p) && !film) continue;
        // A separate error code: a failure on one file skips that file, whereas an error in ec
        // ends the walk.
        std::error_code e2;
        if (!it->is_regular_file(e2) || it->file_size(e2) == 0 || e2) continue;
        if (film) {
            if (minuscules_ascii(p.stem().string()).find("_repare") != std::string::npos) continue;
            try {
                if (!enregistrement_sans_index(p)) continue;
            } catch (const std::exception&) {
                continue;  // unreadable: not ours to judge here
            }
        }
        if (fs::exists(sortie_par_defaut(p), e2)) continue;
        trouves.push_back(p);
    }
    std::sort(trouves.begin(), trouves.end());
    return trouves;
}

std::optional<fs::path> reference_pour(const fs::path& abime, const fs::path& racine) {
    std::vector<fs::path> candidats;
    std::error_code ec;
    for (auto it = fs::directory_iterator(abime.parent_path(), ec); !ec && it != fs::directory_iterator();
         it.increment(ec))
        if (candidat_sain(it->path(), abime)) candidats.push_back(it->path());
    // The wider search runs only when the damaged file's own folder offers nothing, so a neighbour
    // wins over a closer number elsewhere.
    if (candidats.empty()) {
        ec.clear();
        for (auto it = fs::recursive_directory_iterator(racine, fs::directory_options::skip_permission_denied, ec);
             !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
            if (candidat_sain(it->path(), abime)) candidats.push_back(it->path());
    }
    if (candidats.empty()) return std::nullopt;
    const std::int64_t cible = numero(abime.stem().string());
    auto cle = [&](const fs::path& p) {
        const std::int64_t ecart = numero(p.stem().string()) - cible;
        // Saturated numbers stay comparable: the distance is taken as an unsigned magnitude.
        const std::uint64_t distance =
            ecart < 0 ? 0 - static_cast<std::uint64_t>(ecart) : static_cast<std::uint64_t>(ecart);
        // Ties go to the file name, then the full path, so the choice does not depend on directory
        // order: for 0042, candidates 0041 and 0043 are both at distance 1 and 0041 is taken.
        return std::make_tuple(distance, p.filename().string(), p.string());
    };
    return *std::min_element(candidats.begin(), candidats.end(),
                             [&](const fs::path& a, const fs::path& b) { return cle(a) < cle(b); });
}

}  // namespace vireline::ostravel::reparation
