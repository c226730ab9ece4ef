/*
 * Sorts the shots of a conference into folders, then numbers the folders. classer ties the
 * speakers' names to face prints, reads who is visible in each shot, has a model predict each
 * shot's class from a row of features, and for stage shots works out and smooths the group of
 * speakers, whose joined names become the folder. numeroter takes that map and an order of paths
 * and gives each folder its numbered name. Plans, readings, classes and groups share one index,
 * and their order matters, because features, borrowed groups and smoothing all look at
 * neighbouring shots.
 */
#include "ostravel/conference/arrangement.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "ostravel/conference/constantes.h"
#include "ostravel/conference/nom_speaker.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::conference {

namespace {

// Marks a measure that was not taken, which is not the same as a measure of 0. caracteristiques
// leaves it out of its means.
constexpr double MANQUE = std::numeric_limits<double>::quiet_NaN();

// The shot's own 13 + L features.
std::vector<double> propres(const MesurePlan& p, const LectureNoms& noms, const std::vector<std::string>& etiquettes) {
    // Every branch pushes something, even for a missing measure, because caracteristiques averages
    // column k across shots and needs rows of equal length. The order of the pushes is the order
    // of the columns.
    std::vector<double> v;
    double plus_haut = 0.0;
    for (const auto& f : p.faces) plus_haut = std::max(plus_haut, f.hauteur);
    // The floor of 1 avoids dividing by zero for a shot without images; 6 faces over 3 images give
    // 2.
    v.push_back(static_cast<double>(p.faces.size()) / std::max(p.images, 1));
    v.push_back(plus_haut);
    v.push_back(noms.presence.empty() ? 0.0 : 1.0);
    v.push_back(noms.graine ? 1.0 : 0.0);
    for (int k = 0; k < 4; ++k) v.push_back(p.son ? (*p.son)[static_cast<std::size_t>(k)] : MANQUE);
    v.push_back(p.vision.posture ? p.vision.posture->debout : MANQUE);
    v.push_back(p.vision.posture ? p.vision.posture->assis : MANQUE);
    v.push_back(p.vision.silhouettes ? p.vision.silhouettes->humains : MANQUE);
    v.push_back(p.vision.silhouettes ? p.vision.silhouettes->visages : MANQUE);
    v.push_back(p.vision.silhouettes ? p.vision.silhouettes->haut : MANQUE);
    for (const auto& e : etiquettes) {
        if (!p.vision.etiquettes) {
            v.push_back(MANQUE);
            continue;
        }
        // Labels were read for this shot, so an absent one counts as 0 and not as missing.
        auto it = p.vision.etiquettes->find(e);
        v.push_back(it == p.vision.etiquettes->end() ? 0.0 : it->second);
    }
    return v;
}

std::string joindre(const std::vector<std::string>& noms) {
    std::string out;
    for (const auto& n : noms) out += (out.empty() ? "" : " + ") + n;
    return out;
}

}  // namespace

bool est_public(const std::string& dossier) { return std::find(PUBLIC.begin(), PUBLIC.end(), dossier) != PUBLIC.end(); }

std::map<int, std::string> noms_des_cartes(const std::map<std::string, std::string>& noms) {
    std::map<int, std::string> out;
    for (const auto& [id, tape] : noms) {
        // Entries whose id is not an integer, or whose typed name comes out empty from
        // nom_de_speaker, are left out, so their faces stay unnamed.
        const auto n = fondation::lire_entier(id);
        if (!n) continue;
        const std::string nom = nom_de_speaker(tape);
        if (!nom.empty()) out[static_cast<int>(*n)] = nom;
    }
    return out;
}

// Collects the instants at which each named speaker is seen, and whether the shot shows speakers
// clearly enough to set graine. The index i must be the shot's position in the plans, since nommes
// is keyed by shot and print.
LectureNoms lire_noms(const MesurePlan& plan, int i, const std::map<std::pair<int, int>, std::string>& nommes) {
    LectureNoms l;
    std::map<double, std::vector<const VisageVu*>> par_instant;
    for (const auto& f : plan.faces) {
        // Every face is filed under its instant before the filters below, because the unnamed ones
        // are needed when the instants are judged.
        par_instant[f.instant_s].push_back(&f);
        if (f.empreinte < 0 || f.hauteur < H_PRESENT) continue;
        auto it = nommes.find({i, f.empreinte});
        if (it == nommes.end()) continue;
        auto p =
            std::find_if(l.presence.begin(), l.presence.end(), [&](const auto& e) { return e.first == it->second; });
        // Names stay in order of first appearance, and two prints bearing the same name share one
        // set of instants.
        if (p == l.presence.end()) l.presence.push_back({it->second, {f.instant_s}});
        else p->second.insert(f.instant_s);
    }
    int vus = 0;
    int bons = 0;
    for (const auto& [instant, faces] : par_instant) {
        double speaker = 0.0;
        for (const VisageVu* f : faces) {
            if (f->empreinte >= 0 && f->hauteur >= H_PRESENT && nommes.count({i, f->empreinte})) {
                speaker = std::max(speaker, f->hauteur);
            }
        }
        // Instants without a named speaker of sufficient height count neither for nor against the
        // shot.
        if (speaker == 0.0) continue;
        ++vus;
        // An instant is good when no unnamed face is at least half as tall as the tallest speaker.
        // Beside a speaker of 0.4, an unnamed face of 0.2 spoils it and one of 0.19 does not.
        const bool bon = std::none_of(faces.begin(), faces.end(), [&](const VisageVu* f) {
            const bool nomme = f->empreinte >= 0 && nommes.count({i, f->empreinte});
            return !nomme && f->hauteur >= speaker / 2.0;
        });
        bons += bon;
    }
    // Takes two good instants at least, making up half of those with a speaker: 2 of 4 is enough,
    // 2 of 5 is not.
    l.graine = bons >= 2 && 2 * bons >= vus;
    return l;
}

// Starts from the person seen at the most instants and adds those seen together with the group.
Groupe sur_scene(const Presence& presence) {
    if (presence.empty()) return {};
    std::vector<std::size_t> ordre(presence.size());
    for (std::size_t k = 0; k < ordre.size(); ++k) ordre[k] = k;
    // The stable sort leaves equal counts in order of first appearance.
    std::stable_sort(ordre.begin(), ordre.end(), [&](std::size_t a, std::size_t b) {
        return presence[a].second.size() > presence[b].second.size();
    });
    Groupe groupe = {presence[ordre[0]].first};
    std::set<double> partages = presence[ordre[0]].second;
    for (std::size_t k = 1; k < ordre.size(); ++k) {
        const auto& [nom, instants] = presence[ordre[k]];
        // The first person is in the group even with a single instant; the others need two, so one
        // stray match adds nobody.
        if (instants.size() < 2) continue;
        const bool ensemble =
            std::any_of(instants.begin(), instants.end(), [&](double t) { return partages.count(t) > 0; });
        if (!ensemble) continue;
        groupe.insert(nom);
        // Sharing an instant with any member is enough: with A at 1, 2, 3, B at 3, 4 and C at 4,
        // 5, C joins through B. There is one pass, so C has to come after B in the order.
        partages.insert(instants.begin(), instants.end());
    }
    return groupe;
}

std::vector<std::vector<double>> caracteristiques(const std::vector<MesurePlan>& plans,
                                                  const std::vector<LectureNoms>& noms,
                                                  const std::vector<std::string>& etiquettes) {
    std::vector<std::vector<double>> siennes;
    // All rows are complete before any mean is taken, so the means use the neighbours' own values.
    for (std::size_t i = 0; i < plans.size(); ++i) siennes.push_back(propres(plans[i], noms[i], etiquettes));
    std::vector<std::vector<double>> lignes;
    const auto n = static_cast<long>(plans.size());
    for (long i = 0; i < n; ++i) {
        std::vector<double> ligne = siennes[static_cast<std::size_t>(i)];
        const std::size_t d = ligne.size();
        for (std::size_t k = 0; k < d; ++k) {
            double somme = 0.0;
            int compte = 0;
            // The window includes the shot itself and is cut short at both ends of the list.
            for (long j = std::max(0L, i - VOISINS); j <= std::min(n - 1, i + VOISINS); ++j) {
                const double x = siennes[static_cast<std::size_t>(j)][k];
                if (std::isnan(x)) continue;
                somme += x;
                ++compte;
            }
            // The means follow the shot's own values and double the row. Values 0.2, missing and
            // 0.6 give 0.4; a column missing in the whole window stays missing.
            ligne.push_back(compte ? somme / compte : MANQUE);
        }
        lignes.push_back(std::move(ligne));
    }
    return lignes;
}

std::vector<Groupe> lisser(std::vector<Groupe> g, const std::optional<std::vector<double>>& durees) {
    const std::size_t n = g.size();
    // Sandwich: a duo on both sides of shots showing part of it is on stage all along.
    for (std::size_t a = 0; a < n; ++a) {
        if (g[a].size() < 2) continue;
        // Leaves between 1 and SANDWICH shots in the middle, and stops at the nearest shot with
        // the same group.
        for (std::size_t b = a + 2; b <= a + 1 + SANDWICH && b < n; ++b) {
            if (g[b] != g[a]) continue;
            // Each shot between must hold a strict part of the group. {A, B}, {A}, {A, B} becomes
            // {A, B} throughout, while {A, C} in the middle blocks the filling.
            const bool parties = std::all_of(
                g.begin() + static_cast<long>(a) + 1, g.begin() + static_cast<long>(b), [&](const Groupe& x) {
                    return x.size() < g[a].size() && std::includes(g[a].begin(), g[a].end(), x.begin(), x.end());
                });
            if (parties) {
                for (std::size_t k = a + 1; k < b; ++k) g[k] = g[a];
            }
            break;
        }
    }
    // Lone speaker: someone almost always seen with others is with them in the rare solo shots.
    Groupe tous;
    for (const auto& x : g) tous.insert(x.begin(), x.end());
    for (const std::string& x : tous) {
        std::vector<std::size_t> seul;
        std::vector<std::size_t> avec;
        for (std::size_t k = 0; k < n; ++k) {
            if (g[k] == Groupe{x}) seul.push_back(k);
            else if (g[k].count(x) && g[k].size() >= 2) avec.push_back(k);
        }
        // One long solo shot shows that the person really is alone on stage at times, so all their
        // solo shots are kept. durees, when given, needs one entry per group.
        if (durees && std::any_of(seul.begin(), seul.end(), [&](std::size_t k) { return (*durees)[k] >= SEUL_LONG; })) {
            continue;
        }
        // Needs 3 shared shots at least and no more than half as many solo ones: 2 solos against 4
        // shared are merged, 2 against 3 are not.
        if (avec.size() < 3 || 2 * seul.size() > avec.size()) continue;
        const std::set<std::size_t> est_avec(avec.begin(), avec.end());
        const std::vector<Groupe> avant = g;
        for (std::size_t k : seul) {
            // Searches outwards for the nearest shared shot; at equal distance the earlier one
            // wins.
            for (std::size_t d = 1; d < n; ++d) {
                if (k >= d && est_avec.count(k - d)) {
                    g[k] = avant[k - d];
                    break;
                }
                if (k + d < n && est_avec.count(k + d)) {
                    g[k] = avant[k + d];
                    break;
                }
            }
        }
    }
    return g;
}

std::map<std::string, std::string> classer(const EtatConference& etat, const std::map<std::string, std::string>& noms,
                                           const std::filesystem::path& fichier_modele) {
    const ModeleConference modele = lire_modele(fichier_modele);
    const auto& plans = etat.plans;
    if (plans.empty()) return {};
    const std::map<int, std::string> noms_cartes = noms_des_cartes(noms);
    std::map<std::pair<int, int>, std::string> nommes;
    for (const auto& c : etat.personnes) {
        auto it = noms_cartes.find(c.id);
        if (it == noms_cartes.end()) continue;
        // Each member is a pair of shot index and print, the same key lire_noms looks up.
        for (const auto& m : c.membres) nommes[m] = it->second;
    }
    std::vector<LectureNoms> lectures;
    for (std::size_t i = 0; i < plans.size(); ++i) lectures.push_back(lire_noms(plans[i], static_cast<int>(i), nommes));
    std::vector<std::string> classes = predire(modele, caracteristiques(plans, lectures, modele.etiquettes));

    // Who is on stage; stage shots without anybody take the nearest earlier (else later) ones'.
    std::vector<Groupe> groupes(plans.size());
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (classes[i] == CLASSE_SCENE) groupes[i] = sur_scene(lectures[i].presence);
    }
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (classes[i] != CLASSE_SCENE || !groupes[i].empty()) continue;
        // Counts down to 0 without the unsigned index wrapping. Groups borrowed by earlier shots
        // are already in place and can be passed on.
        for (std::size_t j = i; j-- > 0;) {
            if (classes[j] == CLASSE_SCENE && !groupes[j].empty()) {
                groupes[i] = groupes[j];
                break;
            }
        }
        for (std::size_t j = i + 1; groupes[i].empty() && j < plans.size(); ++j) {
            if (classes[j] == CLASSE_SCENE && !groupes[j].empty()) groupes[i] = groupes[j];
        }
        // Happens only when no stage shot has a recognised speaker, as any group in the list would
        // have been found by one of the two searches.
        if (groupes[i].empty()) classes[i] = PUBLIC_ASSIS;
    }

    // scene maps each position in sur back to its shot. The smoothing thus sees stage shots as
    // direct neighbours even when audience shots lie between them.
    std::vector<std::size_t> scene;
    std::vector<Groupe> sur;
    std::vector<double> durees;
    for (std::size_t i = 0; i < plans.size(); ++i) {
        if (classes[i] != CLASSE_SCENE) continue;
        scene.push_back(i);
        sur.push_back(groupes[i]);
        durees.push_back(plans[i].duree_s);
    }
    sur = lisser(std::move(sur), durees);

    std::map<std::string, std::size_t> premier;  // speaker → their first stage shot
    for (std::size_t k = 0; k < sur.size(); ++k) {
        // emplace does not overwrite, so the first stage shot of each speaker is the one kept.
        for (const auto& s : sur[k]) premier.emplace(s, k);
    }
    std::map<std::string, std::string> placement;
    // Every shot first receives its class; the loop below replaces it for stage shots with the
    // speakers' names.
    for (std::size_t i = 0; i < plans.size(); ++i) placement[plans[i].chemin] = classes[i];
    for (std::size_t k = 0; k < scene.size(); ++k) {
        std::vector<std::string> noms_tries(sur[k].begin(), sur[k].end());
        // Speakers are listed by first appearance, and those who appear together stay in the set's
        // alphabetical order. The same group therefore always gives the same folder name.
        std::stable_sort(noms_tries.begin(), noms_tries.end(),
                         [&](const std::string& a, const std::string& b) { return premier[a] < premier[b]; });
        placement[plans[scene[k]].chemin] = joindre(noms_tries);
    }
    return placement;
}

// Speaker folders are numbered by the first of their shots in ordre, and the audience folders
// follow in the fixed order of PUBLIC, wherever their shots fall.
std::map<std::string, std::string> numeroter(const std::map<std::string, std::string>& placement,
                                             const std::vector<std::string>& ordre) {
    std::vector<std::string> dossiers;
    std::set<std::string> publics;
    for (const auto& chemin : ordre) {
        auto it = placement.find(chemin);
        // Paths without a placement are skipped, and a folder with no path in ordre gets no
        // number.
        if (it == placement.end()) continue;
        if (est_public(it->second)) publics.insert(it->second);
        else if (std::find(dossiers.begin(), dossiers.end(), it->second) == dossiers.end())
            dossiers.push_back(it->second);
    }
    for (const char* p : PUBLIC) {
        if (publics.count(p)) dossiers.push_back(p);
    }
    std::map<std::string, std::string> out;
    for (std::size_t k = 0; k < dossiers.size(); ++k) {
        const std::size_t numero = k + 1;
        // The leading zero keeps names in numeric order when sorted as text, up to 99 folders; the
        // third folder "A + B" becomes "03 - A + B".
        out[dossiers[k]] = (numero < 10 ? "0" : "") + std::to_string(numero) + " - " + dossiers[k];
    }
    return out;
}

}  // namespace vireline::ostravel::conference
