/*
 * Brings the shots of the timeline to a common look in three stages. A parallel stage reads the
 * pixels of each shot and measures them through its conversion LUT; the results give one contrast
 * width, and a second parallel stage fits every measured shot to it, from which the chroma target
 * is drawn. A last, sequential stage makes the Resolve changes and writes them to the same
 * etat.json as the other passes. The stages cannot be merged, since each target needs the measures
 * of all shots first.
 */
#include "ostravel/couleur/colo_complete.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "ostravel/couleur/dossiers_colo.h"
#include "ostravel/couleur/emplacement_luts.h"
#include "ostravel/couleur/etat_colo.h"
#include "ostravel/couleur/grade.h"
#include "ostravel/couleur/image.h"
#include "ostravel/couleur/luts_resolve.h"
#include "ostravel/couleur/plans_timeline.h"
#include "ostravel/couleur/profils.h"
#include "ostravel/couleur/projet_drp.h"
#include "ostravel/couleur/resolve_colo.h"
#include "ostravel/en_parallele.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/statistiques.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace resolve;

namespace {

struct Mesure {
    const PlanColo* plan = nullptr;
    std::string profil;
    bool log = false;
    // Null for a video shot; shots with the same profile share one table.
    std::shared_ptr<const LutCube> lut;
    // Stays the identity when the cast is missing or out of bounds; a_voir is then set and the
    // shot is graded all the same.
    Cdl wb;
    bool a_voir = false;
    bool drone = false;
    // Kept from the first stage so that the fitting needs no second ffmpeg run.
    std::vector<Rgb> px;
    Stats avant;
    Reglage reglage;
    double chroma = 0;
};

// Composed form first, so that an accented letter stored as letter plus combining mark in a path
// still matches the typed word.
std::string minuscules_nfc(const std::string& s) { return minuscules_ascii(texte_nfc(s)); }

}  // namespace

json uniformiser(const Resolve& resolve, const std::string& chaud, double depuis_s, const ProgressionColo& progression,
                 const OptionsColo& options) {
    OuvertureColo o = ouvrir_colo(resolve, options);
    const fs::path maitre = dossier_lut_resolve(options.env);
    const fs::path luts = dossier_luts(options.env);
    installer_luts(o.ctx.project, luts, maitre);
    const PlansTimeline lus = plans_de(o.ctx.timeline, o.ctx.fps);
    EtatColo etat(o.dossier / "etat.json");
    const fs::path sauvegarde =
        o.dossier / ("sauvegarde_avant_colo_complete_" + std::to_string(secondes_epoch()) + ".drp");
    if (!exporter_projet(o, sauvegarde))
        throw std::runtime_error("Impossible de sauvegarder le projet avant la colorimétrie : rien n'a été touché.");
    const GradesProjet grades = grades_du_projet(sauvegarde);
    // Item starts are compared with depuis_s relative to this frame: on a timeline starting at
    // 90000 with 25 fps, depuis_s = 10 lets through items from frame 90250 on.
    const std::int64_t debut_timeline = o.ctx.timeline.GetStartFrame();
    const std::string ffmpeg = options.ffmpeg.empty() ? fondation::find_tool("ffmpeg", options.env) : options.ffmpeg;

    // Measured in parallel: ffmpeg and arithmetic only, no Resolve call.
    std::map<std::string, std::shared_ptr<const LutCube>> cache;
    // Guards the LUT cache, the stored results, the counter and the progress call. It is released
    // between lut_de and the end of the task, which lock it in turn and never nested.
    std::mutex verrou;
    auto lut_de = [&](const std::string& cle) -> std::shared_ptr<const LutCube> {
        // Held while the file is read, so two workers wanting the same profile do not load it
        // twice. A missing file is cached as null as well.
        std::lock_guard g(verrou);
        auto it = cache.find(cle);
        if (it != cache.end()) return it->second;
        std::shared_ptr<const LutCube> l;
        const fs::path f = luts / ("Vireline " + cle + ".cube");
        std::error_code ec;
        if (fs::is_regular_file(f, ec)) l = std::make_shared<const LutCube>(lire_cube(f));
        return cache[cle] = l;
    };
    const std::size_t n = lus.plans.size();
    // One slot per shot, so results keep the order of lus.plans whichever worker ends first; an
    // empty slot is a shot that could not be measured.
    std::vector<std::optional<Mesure>> mesures(n);
    int faits = 0;
    en_parallele(n, 6, [&](std::size_t i) {
        const PlanColo& p = lus.plans[i];
        Mesure m;
        m.plan = &p;
        m.profil = profil_du_rush(p.chemin);
        m.log = m.profil != "video";
        bool mesurable = true;
        if (m.log) {
            const ProfilCamera* c = profil_camera(m.profil);
            m.lut = c && c->lut_propre ? lut_de(m.profil) : nullptr;
            mesurable = m.lut != nullptr;  // no formula, or a make whose LUT is Resolve's own
        }
        if (mesurable) {
            std::vector<double> temps;
            for (int k = 0; k < 3; ++k) temps.push_back(p.debut_s + (p.fin_s - p.debut_s) * (k + 0.5) / 3.0);
            std::vector<Rgb> pixels;
            for (auto& im : images(ffmpeg, p.chemin, temps)) pixels.insert(pixels.end(), im.begin(), im.end());
            if (pixels.empty()) mesurable = false;
            else {
                const Mode mode = m.log ? Mode::log : Mode::video;
                const auto d = dominante(pixels, mode);
                if (d && d->corrigeable(mode)) m.wb = correction(d->dR, d->dB, mode);
                else m.a_voir = true;
                m.px = echantillon(pixels);
                m.drone = majuscules_ascii(p.nom).find("DJI") != std::string::npos;
                // The starting point handed to regler: the shot through its LUT, with no
                // correction at all, not even the white balance.
                m.avant = stats(rendu(m.px, m.lut.get(), Cdl{}));
            }
        }
        std::lock_guard g(verrou);
        if (mesurable) mesures[i] = std::move(m);
        // Called under the lock, so one call at a time, in the order shots finish rather than that
        // of the timeline.
        if (progression) progression(++faits, static_cast<int>(n), p.nom);
    });
    std::vector<Mesure*> mesurees;
    // These pointers go into mesures, which must not be resized from here on.
    for (auto& m : mesures)
        if (m) mesurees.push_back(&*m);
    if (mesurees.empty()) throw std::runtime_error("Aucun plan mesurable dans cette timeline.");

    // One common target over every measured shot.
    std::vector<double> etendues;
    for (const auto* m : mesurees) etendues.push_back(m->avant.p98 - m->avant.p2);
    // The median keeps a few flat or harsh shots from moving the target, and the clamp bounds it:
    // a median spread of 0.60 gives 0.72, one of 0.90 gives 0.84.
    const double largeur = std::clamp(fondation::mediane(etendues), 0.72, 0.84);
    // Each task writes only to its own Mesure, so no lock is needed.
    en_parallele(mesurees.size(), 8, [&](std::size_t i) {
        Mesure& m = *mesurees[i];
        m.reglage = regler(m.px, m.lut.get(), m.log, m.wb, m.drone, m.avant, CIBLE_MED, largeur);
        m.chroma = chroma(rendu(m.px, m.lut.get(), m.reglage.cdl));
    });
    std::vector<double> chromas;
    // Drone shots neither weigh on the chroma target nor follow it: their saturation is set to 1.0
    // below. That is why the 0.0 used when there are no other shots never reaches a grade.
    for (const auto* m : mesurees)
        if (!m->drone) chromas.push_back(m->chroma);
    const double cible_chroma = chromas.empty() ? 0.0 : 1.08 * fondation::mediane(chromas);

    std::string mot = chaud;
    // A word made of blanks only is emptied here, and no shot is then warmed.
    mot.erase(0, mot.find_first_not_of(" \t"));
    mot.erase(mot.find_last_not_of(" \t") + 1);
    mot = minuscules_nfc(mot);

    json res{{"timeline", o.ctx.timeline.GetName()},
             {"plans", n},
             {"mesures", mesurees.size()},
             {"poses", 0},
             {"chauds", 0},
             {"a_voir", 0},
             {"noms_a_voir", json::array()},
             {"convertis", 0},
             {"sauvegarde", sauvegarde.string()},
             {"deja", json::array()},
             {"ecartes", json::array()}};
    for (const auto& e : lus.ecartes) res["ecartes"].push_back({{"nom", e.nom}, {"raison", e.raison}});
    // Start values reversed so that the first shot replaces them. The range covers all measured
    // shots, including those left unchanged further down.
    double med_min = 1, med_max = 0;
    std::vector<std::string> changes;
    for (Mesure* mp : mesurees) {
        Mesure& m = *mp;
        const PlanColo& p = *m.plan;
        if (m.a_voir) {
            res["a_voir"] = res["a_voir"].get<int>() + 1;
            res["noms_a_voir"].push_back(p.nom);
        }
        if (m.log) res["convertis"] = res["convertis"].get<int>() + 1;
        Cdl cdl = m.reglage.cdl;
        // With a target of 0.108, a shot at 0.12 gets 0.9, while one at 0.08 would need 1.35 and
        // is held at 1.2. A chroma of 0 has no ratio and keeps 1.0.
        cdl.saturation =
            m.drone || m.chroma == 0 ? 1.0 : std::round(std::clamp(cible_chroma / m.chroma, 0.85, 1.2) * 1000) / 1000;
        // The word is sought in the whole path, folders included. The warm offsets and saturation
        // come on top of the fitted grade, after the clamp.
        if (!mot.empty() && m.log && minuscules_nfc(p.chemin).find(mot) != std::string::npos) {
            for (int c = 0; c < 3; ++c) cdl.offset[c] = std::round((cdl.offset[c] + CHAUD_OFFSET[c]) * 1e5) / 1e5;
            cdl.saturation = std::round(cdl.saturation * CHAUD_SATURATION * 1000) / 1000;
            res["chauds"] = res["chauds"].get<int>() + 1;
        }
        med_min = std::min(med_min, m.reglage.apres.mediane);
        med_max = std::max(med_max, m.reglage.apres.mediane);
        // An approved part stays as it is.
        if (static_cast<double>(p.start - debut_timeline) < depuis_s * o.ctx.fps - 1e-9) continue;
        // The editor's own grade is never replaced: only ungraded items and ours.
        if (!grades.vierges.count(p.uid) && !etat.contient(p.uid)) {
            res["deja"].push_back(p.nom);
            continue;
        }
        const NodeGraph graphe = p.it.GetNodeGraph();
        ChangementColo c;
        if (etat.contient(p.uid)) {
            c = etat.changements().at(p.uid);  // keep what was there before our first pass
        } else {
            c.noeuds_avant = graphe ? graphe.GetNumNodes() : 0;
            for (int k = 1; k <= c.noeuds_avant; ++k) c.luts_avant.push_back(graphe.GetLUT(k));
            c.drapeau_avant = a_le_drapeau(p.it);
        }
        c.nom = p.nom;
        c.passe = "complete";
        c.cdl = cdl;
        c.termine = false;
        // The fingerprint of an earlier pass would not match the new grade, and annuler would take
        // the shot for one the editor had changed.
        c.empreinte.clear();
        const ProfilCamera* camera = m.log ? profil_camera(m.profil) : nullptr;
        // A LUT already on node 1, such as the one from an earlier pass, is kept along with its
        // record.
        if (camera && graphe && graphe.GetLUT(1).empty()) c.lut = camera->lut;
        etat.noter(p.uid, c);  // before the change
        if (camera && graphe && graphe.GetLUT(1).empty() && !poser_lut(graphe, 1, camera->lut, maitre)) {
            c.lut.clear();
            res["lut_refusee"].push_back(p.nom);
        }
        if (!poser_cdl(p.it, cdl)) {
            res["refuses"].push_back(p.nom);
            c.termine = true;
            // The record is kept, not forgotten as in balancer, because the LUT may already be on
            // node 1 and has to remain undoable.
            etat.noter(p.uid, c);
            continue;
        }
        res["poses"] = res["poses"].get<int>() + 1;
        if (!a_le_drapeau(p.it)) p.it.AddFlag(DRAPEAU);
        c.termine = true;
        etat.noter(p.uid, c);
        changes.push_back(p.uid);
    }
    res["mediane"] = json::array({std::round(med_min * 100) / 100, std::round(med_max * 100) / 100});
    // Same closing step as in balancer: the grades just laid are read back from a temporary
    // export, and their fingerprints complete the records.
    if (!changes.empty()) {
        const fs::path apres = o.dossier / ("apres_colo_complete_" + std::to_string(secondes_epoch()) + ".drp");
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

json uniformiser(const std::string& chaud, double depuis_s, const ProgressionColo& progression) {
    return uniformiser(bootstrap_resolve(true), chaud, depuis_s, progression);
}

}  // namespace vireline::ostravel::couleur
