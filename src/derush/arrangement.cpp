/*
 * Turns analysed rows into an arrangement for one shoot type. ranger_contenu() converts rows to
 * projets::Clip, lets projets::ranger() give the type and placements, and writes the results back
 * into the same rows, matched by path. Clips whose analysis failed take part only when a shooting
 * time is found for them. The order of steps matters: folder numbers need the full set of
 * sequences in use, and camera folders need the numbered folders.
 */
#include "derush/arrangement.h"

#include <sys/stat.h>

#include <algorithm>
#include <map>
#include <set>

#include "ostravel/beat/shot_quality.h"
#include "ostravel/metadonnees.h"
#include "ostravel/projets/catalogue.h"
#include "ostravel/projets/detection.h"
#include "ostravel/projets/numerotation.h"
#include "ostravel/projets/ranger.h"

namespace vireline::derush {

namespace fs = std::filesystem;
namespace projets = ostravel::projets;

namespace {

bool non_analyse(const LigneAnalyse& row) { return row.category == ostravel::beat::BIN_ERROR; }

// Keys absent from the row become neutral values: no tags, nobody seen, not a drone, unnamed
// camera. The classifier therefore gets the same input for "not read" as for "nothing found".
projets::Clip clip_de(const LigneAnalyse& row) {
    projets::Clip c;
    c.fichier = row.path;
    c.date = row.date;
    c.etiquettes = row.etiquettes.value_or(std::map<std::string, double>{});
    c.personnes = row.personnes.value_or(0);
    c.silhouettes_vues = row.silhouettes.value_or(false);
    c.drone = row.drone.value_or(false);
    c.duree = row.duration;
    c.camera = row.camera.value_or("");
    c.empreinte = row.empreinte.value_or(std::vector<double>{});
    return c;
}

// The two types for which ranger_contenu() adds no camera folders.
bool range_par_sujet(const projets::TypeProjet& type) {
    return type == projets::GENERIQUE() || type == projets::COURT_METRAGE();
}

// One camera folder per camera in sequences filmed by at least two; the camera that filmed
// most is "Caméra 1" everywhere. Drones and unreadable clips are not cameras.
void ajouter_dossiers_camera(std::vector<LigneAnalyse>& rows) {
    auto ground = [](const LigneAnalyse& r) {
        return r.dossier && !r.drone.value_or(false) && !r.illisible.value_or(false);
    };
    std::vector<std::string> order;
    std::map<std::string, int> counts;
    std::map<std::string, std::set<std::string>> cameras_of_folder;
    for (const auto& r : rows) {
        if (!ground(r)) continue;
        const std::string camera = r.camera.value_or("");
        // The first sighting of a camera fixes its place in `order`, and the stable sort keeps
        // that place between equal counts. Rows from B, A, A, B, A give A 3 and B 2, so A becomes
        // "Caméra 1 - A" and B "Caméra 2 - B".
        if (counts[camera]++ == 0) order.push_back(camera);
        cameras_of_folder[*r.dossier].insert(camera);
    }
    std::stable_sort(order.begin(), order.end(), [&](const auto& a, const auto& b) { return counts[a] > counts[b]; });
    std::map<std::string, std::string> names;
    for (size_t i = 0; i < order.size(); ++i) {
        // Clips without a camera name count together as one camera, whose folder has a number and
        // no suffix.
        names[order[i]] = "Caméra " + std::to_string(i + 1) + (order[i].empty() ? "" : " - " + order[i]);
    }
    for (auto& r : rows) {
        // Numbers are shared by all folders, so a sequence filmed by the first and third cameras
        // has "Caméra 1" and "Caméra 3" but no 2.
        if (ground(r) && cameras_of_folder[*r.dossier].size() >= 2) r.dossier_camera = names[r.camera.value_or("")];
    }
}

}  // namespace

bool contenu_disponible(const std::vector<LigneAnalyse>& rows) {
    // Tests that the key is present, so a row with an empty tag map still counts.
    return std::any_of(rows.begin(), rows.end(), [](const LigneAnalyse& r) { return r.etiquettes.has_value(); });
}

bool metadonnees_disponibles(const std::vector<LigneAnalyse>& rows) {
    // `drone` stands for the whole tag block, so a value of false counts as tags present.
    return std::any_of(rows.begin(), rows.end(), [](const LigneAnalyse& r) { return r.drone.has_value(); });
}

std::optional<double> heure_de_tournage(const fs::path& path, const LecteurHeure& date_metadonnees) {
    try {
        if (date_metadonnees) {
            if (auto date = date_metadonnees(path); date && *date != 0.0) return date;
        }
    } catch (const std::exception&) {
        // An unreadable tag block or a missing ffprobe: the file time still tells.
    }
    struct stat st {};
    // stat follows links, so a linked clip gives the time of its target.
    if (::stat(path.c_str(), &st) != 0) return std::nullopt;
#if defined(__APPLE__)
    const struct timespec& t = st.st_mtimespec;
#else
    const struct timespec& t = st.st_mtim;
#endif
    // Joins both parts into fractional seconds: 1700000000 s and 500000000 ns give 1700000000.5.
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

std::optional<double> heure_de_tournage(const fs::path& path) {
    return heure_de_tournage(path, [](const fs::path& p) { return ostravel::metadonnees(p.string()).date; });
}

std::optional<ostravel::projets::TypeProjet> ranger_contenu(std::vector<LigneAnalyse>& rows,
                                                            const std::optional<std::string>& type_force,
                                                            const OptionsRangement& options) {
    // Without any image read, a trip chosen by the user is still cut into its days by the clips'
    // dates; detecting a type, and the other types' sequences, need the images.
    const bool contenu = contenu_disponible(rows);
    const bool par_dates =
        options.voyage_par_dates && type_force && *type_force == projets::VOYAGE().cle && metadonnees_disponibles(rows);
    if (!contenu && !par_dates) return std::nullopt;
    // The lambda selects the one-argument overload; the bare overloaded name could not be
    // converted to a std::function.
    const LecteurHeure heure =
        options.heure ? options.heure : LecteurHeure([](const fs::path& p) { return heure_de_tournage(p); });

    // Nothing changes in the rows until the classifier has answered: a failure (an unreadable
    // wedding model) leaves the previous arrangement in place.
    std::vector<projets::Clip> clips;
    std::map<std::string, double> unreadable_dated;  // path → shooting time
    for (const auto& r : rows) {
        if (!non_analyse(r)) {
            clips.push_back(clip_de(r));
            continue;
        }
        // A date already in the row wins, including one stored by an earlier call, so trying
        // another type does not look it up again. Without any time the clip is not submitted to
        // the classifier.
        std::optional<double> when = r.date ? r.date : heure(r.path);
        if (!when) continue;
        unreadable_dated[r.path] = *when;
        projets::Clip c;
        c.fichier = r.path;
        c.date = when;
        c.duree = r.duration;
        clips.push_back(c);
    }

    const projets::Rangement rangement = projets::ranger(clips, type_force, options.modele);
    for (auto& r : rows) {
        // Clears what an earlier call left. `illisible` has to be set again before the loop below
        // and ajouter_dossiers_camera() read it.
        r.dossier_camera.reset();
        r.illisible.reset();
        if (auto it = unreadable_dated.find(r.path); it != unreadable_dated.end() && non_analyse(r)) {
            r.date = it->second;
            r.illisible = true;
        }
    }
    const projets::TypeProjet& type = *rangement.type;
    const std::string parole = projets::sequence_de_parole(type);

    std::set<std::string> present;
    for (auto& r : rows) {
        auto it = rangement.placements.find(r.path);
        // A row with no placement, such as an unreadable clip without a time, falls back to
        // A_CLASSER.
        projets::Placement p =
            it != rangement.placements.end() ? it->second : projets::Placement{projets::A_CLASSER, false};
        if (r.illisible.value_or(false) || !contenu) p.broll = false;  // nobody looked for people
        // Replaces the whole placement: a face-to-camera clip of at least DUREE_PAROLE goes to the
        // type's speech sequence and out of B-roll, while a shorter one keeps what the classifier
        // chose.
        if (r.face_camera.value_or(false) && r.duration >= projets::DUREE_PAROLE) p = {parole, false};
        r.sequence = p.sequence;
        r.broll = p.broll;
        present.insert(p.sequence);
    }
    // `present` is filled after the overrides above, so it holds the final sequences. at() would
    // throw for a sequence that received no folder.
    const auto folders = projets::numeroter(type, present);
    for (auto& r : rows) r.dossier = folders.at(*r.sequence);
    if (!range_par_sujet(type)) ajouter_dossiers_camera(rows);
    return type;
}

}  // namespace vireline::derush
