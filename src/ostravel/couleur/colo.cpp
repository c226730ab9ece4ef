/*
 * Lays one white balance pass on the open timeline, or takes back what the recorded passes did. A
 * pass makes two sweeps: the first samples the ungraded shots and stores a Mesure for those it can
 * take, the second lays the corrections, so no grade changes until the measuring is over. Pass and
 * undo meet in etat.json, keyed by shot uid: the pass notes the nodes, LUTs and flag it found,
 * then a fingerprint of the grade it left, and the undo compares that with the present grade
 * before resetting it. The project backup has to succeed before the first correction.
 */
#include "ostravel/couleur/colo.h"

#include <algorithm>
#include <map>

#include "ostravel/couleur/dossiers_colo.h"
#include "ostravel/couleur/emplacement_luts.h"
#include "ostravel/couleur/etat_colo.h"
#include "ostravel/couleur/image.h"
#include "ostravel/couleur/luts_resolve.h"
#include "ostravel/couleur/plans_timeline.h"
#include "ostravel/couleur/profils.h"
#include "ostravel/couleur/projet_drp.h"
#include "ostravel/couleur/resolve_colo.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace resolve;

namespace {

// A shot measured for the pass, in order of its start.
struct Mesure {
    // Points into the PlansTimeline held by balancer, which has to outlive the measures.
    const PlanColo* plan = nullptr;
    std::string profil;
    // Empty when no neutral was found, when the cast is out of bounds or when the shot is already
    // neutral.
    std::optional<Cdl> correction;
};

}  // namespace

json balancer(const Resolve& resolve, const std::string& passe, const ProgressionColo& progression,
              const OptionsColo& options) {
    if (passe != "709" && passe != "log")
        throw std::runtime_error("Passe inconnue « " + passe + " » : « 709 » ou « log ».");
    const bool log = passe == "log";
    OuvertureColo o = ouvrir_colo(resolve, options);
    const Timeline& timeline = o.ctx.timeline;
    const fs::path maitre = dossier_lut_resolve(options.env);
    if (log) {
        // Tested ahead of the LUT installation and the backup, so a refusal comes before either.
        // The message names three clips at most but gives the full count.
        const auto deja = conversion_deja_posee(timeline);
        if (!deja.empty()) {
            std::string noms;
            for (std::size_t i = 0; i < deja.size() && i < 3; ++i) noms += (i ? ", " : "") + deja[i];
            throw std::runtime_error("Une conversion (LUT) est déjà posée sur " + std::to_string(deja.size()) +
                                     " clip(s) d'ajustement (" + noms +
                                     ") : convertir chaque plan en plus la ferait deux fois. Retire-la d'abord, ou "
                                     "utilise la colorimétrie Rec.709.");
        }
        installer_luts(o.ctx.project, dossier_luts(options.env), maitre);
    }
    const PlansTimeline lus = plans_de(timeline, o.ctx.fps);
    EtatColo etat(o.dossier / "etat.json");  // unreadable: refused before anything changes
    const fs::path sauvegarde = o.dossier / ("sauvegarde_avant_colo_" + std::to_string(secondes_epoch()) + ".drp");
    if (!exporter_projet(o, sauvegarde))
        throw std::runtime_error("Impossible de sauvegarder le projet avant la colorimétrie : rien n'a été touché.");
    // Read from the backup itself, so the list of ungraded shots describes the project as it stood
    // before the first correction.
    const GradesProjet grades = grades_du_projet(sauvegarde);

    std::vector<const PlanColo*> ordre;
    for (const auto& p : lus.plans) ordre.push_back(&p);
    // Shots with the same start keep the order plans_de gave them.
    std::stable_sort(ordre.begin(), ordre.end(),
                     [](const PlanColo* a, const PlanColo* b) { return a->start < b->start; });

    const std::string ffmpeg = options.ffmpeg.empty() ? fondation::find_tool("ffmpeg", options.env) : options.ffmpeg;
    // The keys lut_refusee and refuses are not set here: push_back creates them as arrays at the
    // first refusal, so a reader has to allow for their absence.
    json res{{"plans", lus.plans.size()},
             {"corriges", 0},
             {"convertis", 0},
             {"a_voir", 0},
             {"noms_a_voir", json::array()},
             {"sans_neutre", 0},
             {"noms_sans_neutre", json::array()},
             {"deja", 0},
             {"autre_passe", 0},
             {"non_pris", json::array()},
             {"par_log", json::object()},
             {"timeline", timeline.GetName()},
             {"sauvegarde", sauvegarde.string()},
             {"ecartes", json::array()}};
    for (const auto& e : lus.ecartes) res["ecartes"].push_back({{"nom", e.nom}, {"raison", e.raison}});

    std::map<std::string, std::string> profils;  // one reading per source file
    std::vector<Mesure> mesures;
    const int total = static_cast<int>(ordre.size());
    for (int k = 0; k < total; ++k) {
        const PlanColo& p = *ordre[static_cast<std::size_t>(k)];
        if (progression) progression(k, total, p.nom);
        // Only what nobody graded: no correction in the export, no LUT on any node.
        bool vierge = grades.vierges.count(p.uid) != 0;
        // One LUT on any node is enough to count as graded. A shot without a node graph is judged
        // on the export alone.
        if (vierge)
            if (const NodeGraph g = p.it.GetNodeGraph()) {
                for (int n = 1, nn = g.GetNumNodes(); n <= nn && vierge; ++n) vierge = g.GetLUT(n).empty();
            }
        if (!vierge) {
            res["deja"] = res["deja"].get<int>() + 1;
            continue;
        }
        auto pr = profils.find(p.chemin);
        if (pr == profils.end()) pr = profils.emplace(p.chemin, profil_du_rush(p.chemin)).first;
        const std::string& profil = pr->second;
        const Mode mode = profil == "video" ? Mode::video : Mode::log;
        // In pass 709 a shot with a log profile gives true != false: it is counted in autre_passe
        // and left for the other pass.
        if ((mode == Mode::log) != log) {
            res["autre_passe"] = res["autre_passe"].get<int>() + 1;
            continue;
        }
        // Without a camera entry there is no conversion LUT to lay, so the shot is only reported,
        // with the name of its log.
        if (log && !profil_camera(profil)) {
            res["non_pris"].push_back(p.nom + " (" + nom_du_log(profil) + ")");
            continue;
        }
        if (log) {
            // A make whose LUT comes with Resolve: said, and the shot left alone, when it is missing.
            if (const auto absente = lut_resolve_absente(*profil_camera(profil), maitre)) {
                res["ecartes"].push_back({{"nom", p.nom}, {"raison", *absente}});
                continue;
            }
        }
        std::vector<double> temps;
        // Takes the middle of each third of the used range, away from the cuts: a shot using 10 s
        // to 16 s of its file is sampled at 11, 13 and 15 s.
        for (int i = 0; i < 3; ++i) temps.push_back(p.debut_s + (p.fin_s - p.debut_s) * (i + 0.5) / 3.0);
        std::vector<Rgb> pixels;
        for (auto& im : images(ffmpeg, p.chemin, temps)) pixels.insert(pixels.end(), im.begin(), im.end());
        Mesure m{&p, profil, std::nullopt};
        // No pixels at all, as when no image could be read, ends in the same count as no neutral
        // found. In each of these cases the measure is still stored, because a log shot needs its
        // conversion even without a correction.
        const auto d = pixels.empty() ? std::nullopt : dominante(pixels, mode);
        if (!d) {
            res["sans_neutre"] = res["sans_neutre"].get<int>() + 1;
            res["noms_sans_neutre"].push_back(p.nom);
        } else if (!d->corrigeable(mode)) {
            res["a_voir"] = res["a_voir"].get<int>() + 1;
            res["noms_a_voir"].push_back(p.nom);
        } else if (Cdl c = correction(d->dR, d->dB, mode); !c.identite()) {
            m.correction = c;  // else already neutral
        }
        mesures.push_back(std::move(m));
    }

    std::vector<std::string> changes;
    for (const auto& m : mesures) {
        // In pass 709 a shot without a correction has nothing to receive; in pass log it goes on
        // with an identity CDL.
        if (!log && !m.correction) continue;
        const TimelineItem& it = m.plan->it;
        const NodeGraph graphe = it.GetNodeGraph();
        ChangementColo c;
        c.nom = m.plan->nom;
        c.passe = passe;
        c.cdl = m.correction.value_or(Cdl{});
        c.noeuds_avant = graphe ? graphe.GetNumNodes() : 0;
        // Resolve numbers nodes from 1, so the LUT of node n sits at index n - 1, which annuler
        // relies on.
        for (int n = 1; n <= c.noeuds_avant; ++n) c.luts_avant.push_back(graphe.GetLUT(n));
        c.drapeau_avant = a_le_drapeau(it);
        const ProfilCamera* camera = log ? profil_camera(m.profil) : nullptr;
        c.lut = camera ? camera->lut : "";
        etat.noter(m.plan->uid, c);  // before the change: a pass cut short can still be undone
        bool reussi = poser_cdl(it, c.cdl);
        if (camera) {
            reussi = poser_lut(graphe, 1, camera->lut, maitre);
            if (reussi) {
                res["convertis"] = res["convertis"].get<int>() + 1;
                res["par_log"][camera->nom] = res["par_log"].value(camera->nom, 0) + 1;
            } else {
                // The record must not claim a LUT that is not there: annuler would find node 1
                // different from c.lut and take the shot for one the editor regraded.
                c.lut.clear();
                res["lut_refusee"].push_back(m.plan->nom);
            }
        }
        if (!reussi && !camera) {
            etat.oublier(m.plan->uid);  // Resolve refused: nothing changed
            res["refuses"].push_back(m.plan->nom);
            continue;
        }
        // An existing flag of this colour is the editor's; drapeau_avant keeps annuler from
        // clearing it.
        if (!c.drapeau_avant) it.AddFlag(DRAPEAU);
        c.termine = true;
        // Overwrites the first record under the same uid, now marked finished and holding the LUT
        // that was really laid.
        etat.noter(m.plan->uid, c);
        changes.push_back(m.plan->uid);
        if (m.correction) res["corriges"] = res["corriges"].get<int>() + 1;
    }

    // What our grades look like in an export: a later undo tells from it whether the editor
    // graded one of them after us.
    if (!changes.empty()) {
        const fs::path apres = o.dossier / ("apres_colo_" + std::to_string(secondes_epoch()) + ".drp");
        // If this export fails, the fingerprints stay as they were recorded and the pass still
        // succeeds; with an empty one annuler has only the LUT on node 1 to compare.
        if (exporter_projet(o, apres)) {
            const GradesProjet g = grades_du_projet(apres);
            for (const auto& uid : changes) {
                ChangementColo c = etat.changements().at(uid);
                auto e = g.empreintes.find(uid);
                c.empreinte = e == g.empreintes.end() ? "" : e->second;
                etat.noter(uid, c);
            }
            std::error_code ec;
            fs::remove(apres, ec);
        }
    }
    o.ctx.project_manager.SaveProject();
    return res;
}

// Walks the recorded changes rather than the timeline, and resets a shot only when its grade still
// matches its record. Shots regraded since are named in retouches and keep their grade.
json annuler(const Resolve& resolve, const OptionsColo& options) {
    OuvertureColo o = ouvrir_colo(resolve, options, false);  // undoing is always allowed
    json res{{"remis", 0},
             {"timeline", o.ctx.timeline.GetName()},
             {"retouches", json::array()},
             {"noeuds_non_retablis", json::array()}};
    const fs::path fichier = o.dossier / "etat.json";
    std::error_code ec;
    // With no state file there is nothing to undo: the answer says remis 0 and the project is not
    // saved.
    if (!fs::exists(fichier, ec)) return res;
    EtatColo etat(fichier);
    const PlansTimeline lus = plans_de(o.ctx.timeline, o.ctx.fps);
    std::map<std::string, const PlanColo*> presents;
    for (const auto& p : lus.plans) presents[p.uid] = &p;

    const fs::path maintenant = o.dossier / ("avant_annulation_" + std::to_string(secondes_epoch()) + ".drp");
    std::optional<GradesProjet> grades;
    // The present grades are exported only to be compared. If the export fails, grades stays empty
    // and the LUT test alone decides.
    if (exporter_projet(o, maintenant)) grades = grades_du_projet(maintenant);
    fs::remove(maintenant, ec);

    for (const auto& [uid, c] : etat.changements()) {
        auto p = presents.find(uid);
        if (p == presents.end()) continue;
        const TimelineItem& it = p->second->it;
        const NodeGraph graphe = it.GetNodeGraph();
        if (!graphe) continue;
        // Graded by the editor after us: its grade no longer reads as ours.
        bool retouche = !c.lut.empty() && graphe.GetLUT(1) != c.lut;
        // A shot with no fingerprint left in the new export counts as retouched too, since the one
        // recorded for it was not empty.
        if (!retouche && grades && !c.empreinte.empty()) {
            auto e = grades->empreintes.find(uid);
            retouche = e == grades->empreintes.end() || e->second != c.empreinte;
        }
        if (retouche) {
            res["retouches"].push_back(c.nom);
            continue;
        }
        // When the reset is refused the shot is skipped and not counted in remis.
        if (!graphe.ResetAllGrades()) continue;
        // What a reset leaves of the tree is Resolve's: put back the LUTs that were there, and
        // say when nodes that existed before are gone (no call adds nodes).
        const int noeuds = graphe.GetNumNodes();
        // Stops at the shorter of the two node lists: with three nodes recorded and one left after
        // the reset, only node 1 gets its LUT back and the shot is named in noeuds_non_retablis.
        for (int n = 1; n <= std::min<int>(noeuds, static_cast<int>(c.luts_avant.size())); ++n)
            if (!c.luts_avant[static_cast<std::size_t>(n - 1)].empty())
                graphe.SetLUT(n, c.luts_avant[static_cast<std::size_t>(n - 1)]);
        if (noeuds < c.noeuds_avant) res["noeuds_non_retablis"].push_back(c.nom);
        if (!c.drapeau_avant) it.ClearFlags(DRAPEAU);
        res["remis"] = res["remis"].get<int>() + 1;
    }
    // The whole record is set aside, skipped shots included, so a second call finds no etat.json
    // and returns early. A failed rename is ignored.
    fs::rename(fichier, o.dossier / ("etat_annule_" + std::to_string(secondes_epoch()) + ".json"), ec);
    o.ctx.project_manager.SaveProject();
    return res;
}

json balancer(const std::string& passe, const ProgressionColo& progression) {
    return balancer(bootstrap_resolve(true), passe, progression);
}

json annuler() { return annuler(bootstrap_resolve(true)); }

}  // namespace vireline::ostravel::couleur
