/*
 * Turns a folder tree of sorted rushes into sections, one for each folder that directly holds
 * video files. A shared depth-first walk calls back for every folder below the root; one caller
 * keeps the ordinary folders as sections, the other keeps the proxy folders and groups their clips
 * by name. The walk does not visit the root itself, so its own clips are read separately.
 */
#include "ostravel/montage/lecture_rangement.h"

#include <algorithm>
#include <functional>

#include "ostravel/beat/media_info.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

namespace fs = std::filesystem;

namespace {

inline constexpr const char* DOSSIER_PHOTOS = "Photos";

bool cache(const fs::path& p) {
    const std::string nom = p.filename().string();
    return nom.empty() || nom[0] == '.';
}

// A sorter's folder that holds no rushes to assemble: unreadable clips and photos.
bool dossier_du_trieur(const std::string& nom) { return nom == beat::BIN_ERROR || nom == DOSSIER_PHOTOS; }

// The real folders directly in `dossier`, in natural order. Links are never followed: one
// inside the root points at material read at its own place, one outside is not the card.
std::vector<fs::path> sous_dossiers(const fs::path& dossier) {
    std::vector<fs::path> out;
    std::error_code ec;
    // Uses the error-code forms, so a folder that cannot be read ends the listing with what was
    // found so far and does not throw.
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code e2;
        // The link test has to come first because is_directory follows links. The separate error
        // code keeps one unreadable entry from ending the loop.
        if (cache(it->path()) || it->is_symlink(e2) || !it->is_directory(e2)) continue;
        out.push_back(it->path());
    }
    std::sort(out.begin(), out.end(), [](const fs::path& a, const fs::path& b) {
        return avant_naturel(a.filename().string(), b.filename().string());
    });
    return out;
}

// Every folder under `dossier`, depth first: a folder's sub-folders follow it directly.
void parcourir(const fs::path& racine, const fs::path& dossier, const std::function<void(const fs::path&)>& visiter) {
    for (const auto& sous : sous_dossiers(dossier)) {
        // These names are skipped, along with all they contain, only directly under the root; a
        // deeper folder called "Photos" is visited as usual.
        if (dossier_du_trieur(sous.filename().string()) && sous.parent_path() == racine) continue;
        visiter(sous);
        parcourir(racine, sous, visiter);
    }
}

std::string nom_de_section(const fs::path& relatif) {
    std::string nom;
    for (const auto& part : relatif) {
        if (!nom.empty()) nom += SEPARATEUR_NOM;
        nom += part.string();
    }
    // Composed form makes accented names compare equal whichever way the file system stores them.
    return texte_nfc(nom);
}

}  // namespace

std::vector<fs::path> clips_du_dossier(const fs::path& dossier) {
    std::vector<fs::path> clips;
    std::error_code ec;
    for (fs::directory_iterator it(dossier, ec), fin; !ec && it != fin; it.increment(ec)) {
        std::error_code e2;
        if (cache(it->path()) || it->is_symlink(e2) || !it->is_regular_file(e2)) continue;
        if (beat::is_video_file_name(it->path())) clips.push_back(it->path());
    }
    std::sort(clips.begin(), clips.end(), [](const fs::path& a, const fs::path& b) {
        const int c = comparer_naturel(a.filename().string(), b.filename().string());
        // Names that the natural comparison holds equal are put in byte order, so the result does
        // not depend on the order in which the disk lists them.
        return c != 0 ? c < 0 : a.filename().string() < b.filename().string();
    });
    return clips;
}

bool est_chemin_proxy(const fs::path& relatif) {
    for (const auto& part : relatif) {
        // "Proxy" must be the whole name of a folder, while "_PRXY" may appear anywhere in one.
        // Callers pass a path relative to the root, so the names of folders above the root have no
        // effect.
        const std::string nom = part.string();
        if (nom == "Proxy" || nom.find("_PRXY") != std::string::npos) return true;
    }
    return false;
}

std::vector<Section> lire_rangement(const fs::path& racine) {
    std::error_code ec;
    if (!fs::is_directory(racine, ec)) throw MontageImpossible("« " + racine.string() + " » n'est pas un dossier.");
    std::vector<Section> lues;
    if (auto clips = clips_du_dossier(racine); !clips.empty()) {
        // A path that ends in a separator has an empty file name: for "/rushes/" the name comes
        // from the parent path, giving "rushes".
        fs::path nom = racine.filename().empty() ? racine.parent_path().filename() : racine.filename();
        lues.push_back({texte_nfc(nom.string()), racine, std::move(clips), {}, true});
    }
    parcourir(racine, racine, [&](const fs::path& dossier) {
        const fs::path relatif = dossier.lexically_relative(racine);
        // The walk still goes down into this folder, but its sub-folders carry the same path
        // component and are turned away as well.
        if (est_chemin_proxy(relatif)) return;
        auto clips = clips_du_dossier(dossier);
        if (clips.empty()) return;
        lues.push_back({nom_de_section(relatif), dossier, std::move(clips), {}, true});
    });
    if (lues.empty()) throw MontageImpossible("Aucun rush trouvé sous « " + racine.string() + " ».");
    // Speeches go last, each group in reading order.
    std::stable_partition(lues.begin(), lues.end(), [](const Section& s) { return !est_parole(s); });
    return lues;
}

std::map<std::string, std::vector<fs::path>> proxys_du_rangement(const fs::path& racine) {
    std::map<std::string, std::vector<fs::path>> groupes;
    parcourir(racine, racine, [&](const fs::path& dossier) {
        if (!est_chemin_proxy(dossier.lexically_relative(racine))) return;
        for (const auto& clip : clips_du_dossier(dossier))
            groupes[majuscules_ascii(clip.stem().string())].push_back(clip);
    });
    return groupes;
}

}  // namespace vireline::ostravel::montage
