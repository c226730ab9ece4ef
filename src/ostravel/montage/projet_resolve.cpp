/*
 * Opens or creates a Resolve project by name, indexes its media pool and prepares bins and
 * timelines for assembly. Nothing is cached between calls: names, bins and clips are read from
 * Resolve again each time. ouvrir_projet comes first and leaves the wanted project open;
 * nouvelle_timeline then picks a name through nom_libre, which reads timelines_du_projet. A
 * refusal by Resolve shows as an empty handle tested as a boolean, and only a refused project or a
 * refused frame rate becomes MontageImpossible.
 */
#include "ostravel/montage/projet_resolve.h"

#include <set>

#include "ostravel/montage/section.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

using namespace resolve;

namespace {

// Takes the answer as a list or as a dictionary, whose values are then the names; entries that are
// not text are skipped. A failed call gives an empty list, so ouvrir_projet goes straight to its
// own error.
std::vector<std::string> projets_du_dossier(const ProjectManager& pm) {
    std::vector<std::string> noms;
    try {
        Valeur v = pm.appeler("GetProjectListInCurrentFolder");
        auto ajouter = [&](const Valeur& e) {
            if (e.est_texte()) noms.push_back(e.texte());
        };
        if (v.est_liste())
            for (const auto& e : v.comme_liste()) ajouter(e);
        if (v.est_dict())
            for (const auto& [k, e] : v.comme_dict()) ajouter(e);
    } catch (const std::exception&) {
        // no list: nothing to release the switch with
    }
    return noms;
}

Project creer_ou_charger(const ProjectManager& pm, const std::string& nom) {
    if (Project p = pm.CreateProject(nom)) return p;
    return pm.LoadProject(nom);
}

void parcourir_bins(const Folder& bin, std::map<std::string, MediaPoolItem>& index) {
    for (const auto& clip : bin.GetClipList()) {
        if (!clip) continue;
        const std::string chemin = clip.GetClipProperty("File Path");
        // emplace leaves an existing key alone, which is what makes the first clip win when
        // several share a file; assigning through the key would keep the last one.
        if (!chemin.empty()) index.emplace(cle_chemin(chemin), clip);
    }
    for (const auto& sous : bin.GetSubFolderList())
        if (sous) parcourir_bins(sous, index);
}

}  // namespace

Project ouvrir_projet(const ProjectManager& pm, const std::string& nom) {
    Project courant = pm.GetCurrentProject();
    if (courant && courant.GetName() == nom) return courant;
    // Saved before switching: leaving a project drops what was not saved. The default project
    // cannot be saved (without a window the call never returns), so it is left alone.
    if (courant && courant.GetName() != PROJET_SANS_TITRE) pm.SaveProject();
    if (Project p = creer_ou_charger(pm, nom)) return p;
    // Nothing from both: the open project may be blocking the switch. A clean saved project
    // releases it.
    for (const auto& autre : projets_du_dossier(pm)) {
        if (autre == nom || autre == PROJET_SANS_TITRE) continue;
        // Loading the project that is already open would switch nothing, so it could not release
        // the block.
        if (courant && autre == courant.GetName()) continue;
        // Projects that refuse to load are passed over; the first one that loads gets the single
        // retry, whatever its outcome.
        if (!pm.LoadProject(autre)) continue;
        if (Project p = creer_ou_charger(pm, nom)) return p;
        break;
    }
    throw MontageImpossible("Resolve refuse de créer ou d'ouvrir le projet « " + nom +
                            " ». Enregistre ou ferme le projet ouvert dans Resolve, puis recommence.");
}

// An accented letter may be stored as one code point or as a letter plus an accent. Lookups must
// go through this function too, or the same file could be missed in the index.
std::string cle_chemin(const std::string& chemin) { return texte_nfc(chemin); }

std::map<std::string, MediaPoolItem> index_du_pool(const MediaPool& pool) {
    std::map<std::string, MediaPoolItem> index;
    if (Folder racine = pool.GetRootFolder()) parcourir_bins(racine, index);
    return index;
}

// Only direct children of the root are compared, byte for byte, so a bin of the same name deeper
// down is not found.
Folder bin_de_section(const MediaPool& pool, const std::string& nom) {
    Folder racine = pool.GetRootFolder();
    for (const auto& bin : racine.GetSubFolderList())
        if (bin && bin.GetName() == nom) return bin;
    if (Folder nouveau = pool.AddSubFolder(racine, nom)) return nouveau;
    return racine;
}

std::vector<Timeline> timelines_du_projet(const Project& projet) {
    std::vector<Timeline> out;
    const int n = projet.GetTimelineCount();
    // Resolve numbers timelines from 1, hence the inclusive upper bound.
    for (int i = 1; i <= n; ++i)
        if (Timeline t = projet.GetTimelineByIndex(i)) out.push_back(t);
    return out;
}

std::optional<std::string> nom_libre(const Project& projet, const std::string& base) {
    std::set<std::string> pris;
    for (const auto& t : timelines_du_projet(projet)) pris.insert(t.GetName());
    // With "Montage" and "Montage (2)" taken, n = 3 gives "Montage (3)". Once all 39 forms are
    // taken the answer is empty.
    for (int n = 1; n <= 39; ++n) {
        std::string nom = n == 1 ? base : base + " (" + std::to_string(n) + ")";
        if (!pris.count(nom)) return nom;
    }
    return std::nullopt;
}

Timeline nouvelle_timeline(const Project& projet, const MediaPool& pool, const std::string& base,
                           const std::string& cadence) {
    Timeline timeline;
    for (int essai = 0; essai < 39 && !timeline; ++essai) {
        auto nom = nom_libre(projet, base);
        if (!nom) break;
        timeline = pool.CreateEmptyTimeline(*nom);
        if (!timeline) {
            // Refused although free in the list: stop rather than loop on the same name.
            break;
        }
    }
    if (!timeline) return timeline;
    // Custom settings are switched on first, because a timeline otherwise follows the project's
    // settings instead of a rate of its own.
    timeline.SetSetting("useCustomSettings", "1");
    if (!timeline.SetSetting("timelineFrameRate", cadence))
        throw MontageImpossible("Resolve refuse la cadence " + cadence + " pour la timeline.");
    projet.SetCurrentTimeline(timeline);
    return timeline;
}

bool est_timeline_vireline(const Timeline& timeline) {
    for (const auto& [frame, marqueur] : timeline.GetMarkers()) {
        // A marker that is not a dictionary is passed over, and the custom data must equal the
        // mark exactly, not merely contain it.
        if (!marqueur.est_dict()) continue;
        const auto& d = marqueur.comme_dict();
        auto it = d.find(Cle(std::string("customData")));
        if (it != d.end() && it->second.est_texte() && it->second.texte() == MARQUE_VIRELINE) return true;
    }
    return false;
}

}  // namespace vireline::ostravel::montage
