/*
 * Finds who appears in a timeline's shots and turns the editor's choices about them into markers.
 * analyser reads the faces of each shot, groups them into persons, attaches the remembered choices
 * and saves the detection; reprendre rebuilds the same state from that save if the shots have not
 * changed. appliquer places the markers and writes the choices to a second file, which
 * attacher_choix reads back on the next analysis or resumption. Both files are found by the
 * timeline's unique id, and failing to write either one never stops the work.
 */
#include "ostravel/personnes/analyse.h"

#include <cmath>

#include "ostravel/en_parallele.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/modeles/modeles.h"
#include "ostravel/personnes/fichiers.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::personnes {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

fs::path dossier_de(const OptionsPersonnes& o) {
    return o.dossier.empty() ? dossier_visages(fondation::Environnement::courant()) : o.dossier;
}

double seuil_de(const OptionsPersonnes& o) {
    // Tests whether a threshold was given, not its value, so an explicit 0 is respected.
    return o.seuil ? *o.seuil : modeles::jeu_modeles(fondation::Environnement::courant()).empreinte.seuil_meme;
}

// Keeps timeline order, which reprendre relies on to notice shots that were moved.
std::vector<std::string> uids(const std::vector<PlanTimeline>& plans) {
    std::vector<std::string> u;
    for (const auto& p : plans) u.push_back(p.uid);
    return u;
}

Etat etat_vide(const resolve::Timeline& timeline) {
    Etat e;
    e.timeline = timeline;
    e.uid = timeline.GetUniqueId();
    e.nom = timeline.GetName();
    e.cadence = cadence_de(timeline);
    return e;
}

}  // namespace

resolve::Timeline _timeline_ouverte(const resolve::Resolve& resolve) {
    const resolve::ProjectContext ctx = resolve::get_context(resolve, false);
    if (!ctx.project || !ctx.timeline)
        throw resolve::ResolveConnectionError("Ouvre d'abord une timeline dans DaVinci Resolve.");
    return ctx.timeline;
}

double cadence_de(const resolve::Timeline& timeline) {
    const auto n = fondation::lire_reel(timeline.GetSetting("timelineFrameRate"));
    // Zero and negative rates also fall back to 25, which keeps the division by the rate in
    // analyser valid.
    return n && *n > 0 ? *n : 25.0;
}

Etat analyser(const resolve::Timeline& timeline, const Progression& progression, const OptionsPersonnes& options) {
    Etat etat = etat_vide(timeline);
    etat.items = plans_de_la_timeline(timeline, etat.cadence);
    const std::int64_t origine = timeline.GetStartFrame();
    const LecteurVisages lecteur =
        options.lecteur ? options.lecteur : [](const std::string& chemin, double debut_s, double duree_s) {
            return visages::visages_du_plan(chemin, debut_s, duree_s, IMAGES_PAR_PLAN, true);
        };

    const size_t n = etat.items.size();
    // Sized in full before the threads start: each task then writes to its own element, and the
    // vector never reallocates under them.
    std::vector<PlanVu> vus(n);
    for (size_t k = 0; k < n; ++k) {
        vus[k].nom = etat.items[k].nom;
        // Shot positions count from the timeline's own start frame, which is often not 0: a shot
        // at 90050 in a timeline starting at 90000, at 25 frames per second, is at 2 s.
        vus[k].t_s = static_cast<double>(etat.items[k].start - origine) / etat.cadence;
    }
    // The faces are read in batches of four shots so that progress reaches the caller's thread
    // (the only one that may report) in shot order as the batches end.
    for (size_t debut = 0; debut < n; debut += FILS_VISAGES) {
        // The last batch may be short: 10 shots go as 4, 4 and 2.
        const size_t taille = std::min<size_t>(FILS_VISAGES, n - debut);
        // A reader given in the options is called from several threads at once and must allow for
        // it.
        en_parallele(taille, FILS_VISAGES, [&](size_t i) {
            const PlanTimeline& p = etat.items[debut + i];
            vus[debut + i].visages = lecteur(p.chemin, p.debut_s, p.duree_s);
        });
        if (progression)
            for (size_t i = 0; i < taille; ++i)
                progression(static_cast<int>(debut + i + 1), static_cast<int>(n), etat.items[debut + i].nom);
    }
    etat.personnes = personnes_des_plans(vus, seuil_de(options));
    // Follows the grouping because choices are matched against each person's centre.
    attacher_choix(etat.personnes, etat.uid, options);
    enregistrer(etat, options);
    return etat;
}

std::optional<Etat> reprendre(const resolve::Timeline& timeline, const OptionsPersonnes& options) {
    Etat etat = etat_vide(timeline);
    const auto sauve = lire_json(fichier_analyse(dossier_de(options), etat.uid));
    if (!sauve || !sauve->is_object()) return std::nullopt;
    etat.items = plans_de_la_timeline(timeline, etat.cadence);
    try {
        // A shot added, removed, replaced or moved makes the lists differ, and the caller gets
        // nothing rather than persons tied to the wrong shots. A missing key throws and ends the
        // same way.
        if (sauve->at("uids").get<std::vector<std::string>>() != uids(etat.items)) return std::nullopt;
        etat.cadence = sauve->at("cadence").get<double>();
        for (const json& p : sauve->at("personnes")) etat.personnes.push_back(personne_depuis_json(p));
    } catch (const json::exception&) {
        return std::nullopt;  // unreadable: as if absent
    }
    // The saved detection holds no choices, so they are read afresh from their own file.
    attacher_choix(etat.personnes, etat.uid, options);
    return etat;
}

void enregistrer(const Etat& etat, const OptionsPersonnes& options) {
    json personnes = json::array();
    for (const Personne& p : etat.personnes) {
        json j = en_json(p);
        j.erase("choix");  // choices live in their own file, matched by face
        personnes.push_back(std::move(j));
    }
    try {
        ecrire_json(fichier_analyse(dossier_de(options), etat.uid),
                    {{"uids", uids(etat.items)}, {"cadence", etat.cadence}, {"personnes", personnes}});
    } catch (const std::exception&) {
        // Only costs a new detection next time.
    }
}

void attacher_choix(std::vector<Personne>& personnes, const std::string& uid_timeline,
                    const OptionsPersonnes& options) {
    const auto sauve = lire_json(fichier_choix(dossier_de(options), uid_timeline));
    std::vector<std::pair<visages::Empreinte, json>> entrees;
    if (sauve && sauve->is_object() && sauve->contains("personnes") && (*sauve)["personnes"].is_array()) {
        for (const json& e : (*sauve)["personnes"]) {
            // The try sits inside the loop so that one malformed entry is skipped and the others
            // still count.
            try {
                entrees.emplace_back(e.at("centre").get<visages::Empreinte>(), e.at("choix"));
            } catch (const json::exception&) {
            }
        }
    }
    const double seuil = seuil_de(options);
    for (Personne& p : personnes) {
        // Cleared first, so a person without a match ends with no choice rather than an old one.
        p.choix = nullptr;
        for (const auto& [centre, choix] : entrees)
            if (visages::similarite(centre, p.centre) >= seuil) {
                // The first entry in file order to reach the threshold wins, even if a later one
                // is closer: with a threshold of 0.5, a first entry at 0.55 is taken before a
                // second at 0.9. One entry can serve several persons.
                p.choix = choix;
                break;
            }
    }
}

json appliquer(const Etat& etat, const json& choix, const OptionsPersonnes& options) {
    const resolve::Timeline& timeline = etat.timeline;
    // Each call removes one marker bearing MARQUE and returns false when none is left, so other
    // markers stay. The bound ends the loop even if Resolve kept reporting success.
    for (int k = 0; k < 10000 && timeline.DeleteMarkerByCustomData(MARQUE); ++k) {
    }
    const Decisions d = decisions(etat.personnes, choix);
    const std::int64_t origine = timeline.GetStartFrame();
    int placees = 0;
    for (const Marque& m : d.marques) {
        if (m.plan < 0 || m.plan >= static_cast<int>(etat.items.size())) continue;
        const PlanTimeline& p = etat.items[m.plan];
        // Resolve refuses a marker on a frame that already has one, so the following frames are
        // tried, at most 8 and without leaving the shot: a 3-frame shot gets 3 tries, and a
        // duration of 0 still gets one. If all are refused, the marker is left out and not
        // counted.
        const std::int64_t essais = std::min<std::int64_t>(8, std::max<std::int64_t>(1, p.duree));
        for (std::int64_t k = 0; k < essais; ++k) {
            // AddMarker wants a frame relative to the timeline's start, hence the subtraction.
            if (timeline.AddMarker(p.start - origine + k, m.couleur, m.titre, m.note, 1, MARQUE)) {
                ++placees;
                break;
            }
        }
    }
    json personnes = json::array();
    int retirer = 0, principaux = 0;
    for (const Personne& p : etat.personnes) {
        const json c = choix_de(choix, p.id);
        // Persons without a choice are not written, and since the file is rebuilt from this list,
        // a choice taken back is forgotten.
        if (c.is_null()) continue;
        // The centre is stored, not the id, because attacher_choix recognises the person by
        // similarity to it.
        personnes.push_back({{"centre", p.centre}, {"choix", c}});
        const std::string role = lire_choix(c).role;
        retirer += role == "retirer";
        principaux += role == "principal";
    }
    try {
        ecrire_json(fichier_choix(dossier_de(options), etat.uid), {{"personnes", personnes}});
    } catch (const std::exception&) {
        // The markers are placed; only the memory of the choices is lost.
    }
    json manques = json::array();
    for (const Manque& m : d.manques) manques.push_back(json::array({m.nom, m.passages, m.minimum}));
    // "marques" is the number of markers Resolve accepted, which can be lower than the number the
    // choices called for.
    return {{"marques", placees}, {"retirer", retirer}, {"manques", manques}, {"principaux", principaux}};
}

}  // namespace vireline::ostravel::personnes
