/*
 * Brings the audio clips of a timeline towards the target loudness of their role, and can take
 * those changes back. A balance first saves the earlier gains to disk, lets Resolve's normaliser
 * act where it can, then measures and sets the clips it left unchanged, applies the limits and
 * turns on the Dialogue Leveler. What it set is recorded as poses in the same file, named after
 * the timeline's unique id. The undo compares these poses with the present gains to tell its own
 * changes from the editor's, so both sides must agree on what a pose means.
 */
#include "ostravel/audio/balance.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <set>
#include <stdexcept>

#include "ostravel/audio/gains_sauves.h"
#include "ostravel/audio/releve.h"
#include "ostravel/audio/roles.h"
#include "ostravel/audio/verrous.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/sonie.h"
#include "ostravel/resolve/connexion.h"

namespace vireline::ostravel::audio {

namespace fs = std::filesystem;
using namespace resolve;
using nlohmann::json;

namespace {

// Two gains Resolve reads back as the same.
constexpr double EGAL_DB = 0.05;

// A missing value equals nothing, not even another missing one, so a gain that cannot be read back
// counts as not held.
bool egaux(std::optional<double> a, std::optional<double> b) { return a && b && std::fabs(*a - *b) <= EGAL_DB; }

double arrondi_dixieme(double db) { return std::round(db * 10.0) / 10.0; }

// A text answer is treated as no gain, so that it is never taken for a number.
std::optional<double> gain_lu(const TimelineItem& item) {
    const Valeur v = item.GetProperty(CLE_GAIN);
    if (v.est_texte()) return std::nullopt;
    return v.nombre();
}

std::string cible_texte(double cible) { return fondation::decimales(cible, 0); }

// One run's knowledge of what Resolve accepts: a refused write is not tried again.
struct Ecriture {
    bool permise = true;
    std::string refus;
};

struct Contexte {
    Timeline timeline;
    std::map<std::string, TimelineItem> items;  // by unique id, every audio track
    std::string version;
};

// Sets `gain` and reads it back. True only when Resolve now holds it.
bool regler(const TimelineItem& item, double gain, Ecriture& ecriture) {
    if (!ecriture.permise) return false;
    const bool accepte = item.SetProperty(CLE_GAIN, Valeur(gain));
    if (accepte && egaux(gain_lu(item), gain)) return true;
    // One failure ends gain writing for the whole run: later calls return false at once, and their
    // clips join the by-hand list with this first reason.
    ecriture.permise = false;
    ecriture.refus =
        accepte ? "Resolve accepte le gain mais ne le garde pas" : "Resolve refuse de régler le gain par script";
    return false;
}

Dict reglages_normalisation(double cible, const Valeur& mode) {
    Dict d;
    d[Cle("normalizationMode")] = MODE_NORMALISATION;
    d[Cle("targetLoudness")] = cible;
    d[Cle("setLevelMode")] = mode;
    return d;
}

}  // namespace

// A clip that cannot be measured or set is reported in the result and does not stop the run. An
// exception after the first save leaves the file marked unfinished, which annuler takes into
// account.
json equilibrer(const Resolve& resolve, const OptionsBalance& options, const Progression& progression) {
    ProjectContext ctx = get_context(resolve, false);
    if (!ctx.timeline) throw ResolveConnectionError("Ouvre d'abord la timeline à équilibrer dans DaVinci Resolve.");
    Timeline timeline = ctx.timeline;
    const std::string nom_timeline = timeline.GetName();
    ctx.project.SetCurrentTimeline(timeline);

    const std::vector<EntreeReleve> clips = releve(timeline, ctx.fps);
    if (clips.empty()) throw std::runtime_error("« " + nom_timeline + " » n'a aucun son.");

    // The gains from before the first balance, on disk before anything changes.
    const fs::path dossier =
        options.dossier_gains.empty() ? dossier_gains(fondation::Environnement::courant()) : options.dossier_gains;
    const std::string uid_timeline = timeline.GetUniqueId();
    const fs::path fichier = chemin_gains(dossier, uid_timeline);
    GainsSauves sauves;
    // An existing file is continued, not replaced: its gains date from before the first balance.
    // Saving the present ones over them would make an undo restore already balanced gains. Earlier
    // poses are kept for the same reason.
    if (auto lus = lire_gains(fichier)) sauves = std::move(*lus);
    else sauves = {ctx.project.GetName(), nom_timeline, uid_timeline, {}, {}};
    std::set<std::string> deja;
    for (const auto& c : sauves.clips) deja.insert(c.uid);
    for (const auto& c : clips)  // clips added since an earlier balance keep their own gain too
        if (!deja.count(c.uid)) sauves.clips.push_back(c);
    // Marked unfinished until the end: an undo after a failure then knows any gain may be ours.
    sauves.interrompue = true;
    ecrire_gains(fichier, sauves);

    std::map<std::string, TimelineItem> items;
    // Resolve numbers tracks from 1, so the upper bound is included.
    for (int a = 1; a <= timeline.GetTrackCount("audio"); ++a)
        for (const auto& item : timeline.GetItemListInTrack("audio", a)) items[item.GetUniqueId()] = item;

    // One readable gain is enough to show that this Resolve exposes the property. With none,
    // nothing is written to the clips and the gains are listed for the editor.
    const bool lisible =
        std::any_of(clips.begin(), clips.end(), [](const EntreeReleve& c) { return c.gain.has_value(); });
    // The normaliser is used only when gains can be read, since its effect is judged by comparing
    // them before and after.
    const bool normaliseur = lisible && timeline.offre("NormalizeAudioLevel");
    const std::string version = resolve.offre("GetVersionString") ? resolve.appeler("GetVersionString").texte() : "";
    const std::string voie = normaliseur ? "normaliseur" : lisible ? "mesure" : "a_la_main";

    json resultat = {{"timeline", nom_timeline},
                     {"voie", voie},
                     {"regles", 0},
                     {"rattrapes", 0},
                     {"brides", 0},
                     {"leveler", 0},
                     {"a_la_main", json::array()},
                     {"non_mesures", json::array()},
                     {"remarques", json::array()},
                     {"gains", fichier.string()}};
    for (const auto& r : roles())
        resultat[r.nom] =
            std::count_if(clips.begin(), clips.end(), [&](const EntreeReleve& c) { return c.role == r.nom; });
    if (!lisible)
        resultat["remarques"].push_back("DaVinci Resolve " + version +
                                        " ne laisse ni lire ni régler le gain d'un clip par script : "
                                        "les gains à régler à la main sont listés.");
    else if (!timeline.offre("NormalizeAudioLevel"))
        resultat["remarques"].push_back(
            "Cette version de DaVinci Resolve n'a pas de normalisation par script : "
            "Vireline mesure chaque clip lui-même (EBU R128).");

    std::vector<GainALaMain> a_la_main;
    // Feeds two outputs at once: the vector becomes the CSV file at the end, the JSON array goes
    // to the caller.
    auto ajouter_a_la_main = [&](const EntreeReleve& c, double gain, const std::string& raison) {
        a_la_main.push_back({c.piste, c.nom, c.role, gain, raison});
        resultat["a_la_main"].push_back(
            {{"uid", c.uid}, {"nom", c.nom}, {"piste", c.piste}, {"role", c.role}, {"gain", gain}, {"raison", raison}});
    };

    {
        // Tracks are unlocked only when writes will be tried. The enclosing block ends this
        // object's life before the project is saved.
        std::optional<PistesDeverrouillees> verrous;
        if (lisible) verrous.emplace(timeline);

        // 1. Resolve's normaliser: the pieces of one music together (relative), each other
        // role's clips each to its target (independent).
        if (normaliseur) {
            struct Lot {
                std::string role;
                double cible;
                std::vector<TimelineItem> items;
                bool relatif;
            };
            std::vector<Lot> lots;
            for (const auto& r : roles()) {
                if (std::string(r.nom) == MUSIQUE) {
                    std::map<std::string, std::vector<TimelineItem>> par_nom;  // names in order
                    for (const auto& c : clips)
                        if (c.role == MUSIQUE && items.count(c.uid)) par_nom[c.nom].push_back(items.at(c.uid));
                    // Each music name makes its own lot, so two different pieces are not levelled
                    // against each other. Without music the map is empty and adds no lot, as the
                    // emptiness test does for the other roles.
                    for (auto& [nom, liste] : par_nom) lots.push_back({r.nom, r.cible_lufs, std::move(liste), true});
                } else {
                    Lot lot{r.nom, r.cible_lufs, {}, false};
                    for (const auto& c : clips)
                        if (c.role == r.nom && items.count(c.uid)) lot.items.push_back(items.at(c.uid));
                    if (!lot.items.empty()) lots.push_back(std::move(lot));
                }
            }
            const Valeur relatif = resolve.NORMALIZE_AUDIO_SET_LEVEL_RELATIVE();
            const Valeur independant = resolve.NORMALIZE_AUDIO_SET_LEVEL_INDEPENDENT();
            for (std::size_t n = 0; n < lots.size(); ++n) {
                const Lot& lot = lots[n];
                if (progression)
                    progression(static_cast<int>(n) + 1, static_cast<int>(lots.size()),
                                lot.role + " → " + cible_texte(lot.cible) + " LUFS");
                // Its answer is not relied on: only the gains read back count.
                timeline.NormalizeAudioLevel(lot.items,
                                             reglages_normalisation(lot.cible, lot.relatif ? relatif : independant));
            }
        }

        // 2. Each clip the normaliser did not change (all of them without it): our own
        // measurement of its span of its file, the pieces of one music taken together.
        Ecriture ecriture;
        // These three vectors run parallel to clips: the gain now on the clip, its measured
        // loudness, and whether this run has still left it unchanged. The later steps choose their
        // clips from them.
        std::vector<std::optional<double>> apres(clips.size());
        std::vector<std::optional<double>> sonie(clips.size());
        std::vector<bool> a_mesurer(clips.size(), false);
        for (std::size_t i = 0; i < clips.size(); ++i) {
            auto it = items.find(clips[i].uid);
            // A clip no longer found on the timeline keeps empty values and a false flag, so the
            // steps below pass over it.
            if (it == items.end()) continue;
            apres[i] = lisible ? gain_lu(it->second) : std::nullopt;
            // Both readings are needed to call it a change: 0.0 then -4.2 is one, -3.0 then -3.03
            // is not. An unchanged clip may already be on target or may have been ignored by the
            // normaliser; the measurement tells which.
            const bool change = apres[i] && clips[i].gain && !egaux(apres[i], clips[i].gain);
            if (change) {
                resultat["regles"] = resultat["regles"].get<int>() + 1;
                // Records the value as read back, not as requested, because annuler compares it
                // with another reading.
                sauves.poses[clips[i].uid].gain = apres[i];
            } else {
                a_mesurer[i] = true;
            }
        }
        // The caller may supply its own measuring function; otherwise the default one is used.
        const Mesureur mesurer = options.mesurer ? options.mesurer : Mesureur(fondation::mesurer_sonie);
        const int total_mesures = static_cast<int>(std::count(a_mesurer.begin(), a_mesurer.end(), true));
        int mesures = 0;
        for (std::size_t i = 0; i < clips.size(); ++i) {
            if (!a_mesurer[i]) continue;
            const EntreeReleve& c = clips[i];
            // With the normaliser, progress was already reported lot by lot, so this second count
            // stays silent.
            if (progression && !normaliseur) progression(++mesures, total_mesures, "mesure de « " + c.nom + " »");
            // A clip without a file or with no duration is not measured: it is named in
            // non_mesures and gets no gain from the next loop.
            if (!c.f.empty() && c.duree > 0) sonie[i] = mesurer(c.f, c.ss, c.duree);
            if (!sonie[i]) resultat["non_mesures"].push_back(c.nom);
        }
        // Music pieces of one name share one loudness, so that they keep their levels.
        std::map<std::string, std::vector<fondation::SonieMorceau>> musiques;
        for (std::size_t i = 0; i < clips.size(); ++i)
            if (sonie[i] && clips[i].role == MUSIQUE) musiques[clips[i].nom].push_back({*sonie[i], clips[i].duree});

        for (std::size_t i = 0; i < clips.size(); ++i) {
            const EntreeReleve& c = clips[i];
            if (!sonie[i]) continue;
            // The dereference requires a target for the role of each measured clip, so a new role
            // must come with one.
            const double cible_role = *cible(c.role);
            double mesure = *sonie[i];
            // The pieces of one music take their joint loudness and so receive the same gain; if
            // no joint value comes out, the clip's own measurement stands.
            if (c.role == MUSIQUE)
                if (auto l = fondation::sonie_ensemble(musiques[c.nom])) mesure = *l;
            // What the clip sounds like now: its file's loudness plus the gain it carries.
            const double actuel = mesure + apres[i].value_or(c.gain.value_or(0.0));
            // The tolerance applies only when gains are readable. Otherwise the present level is
            // unknown, and the clip is listed whatever this estimate says.
            if (lisible && std::fabs(actuel - cible_role) <= TOLERANCE_LU) continue;
            // The new gain replaces the one carried, so it starts from the file's loudness and not
            // from the present level. With a target of -16, a file at -23.04 carrying +2 needs
            // 7.04, rounded to 7.0, and not 5.
            const double voulu = arrondi_dixieme(cible_role - mesure);
            const double borne = std::clamp(voulu, GAIN_MIN_DB, GAIN_MAX_DB);
            // The exact comparison is sound because clamp returns the value itself when it lies
            // within the limits.
            const bool bride = borne != voulu;
            if (!lisible) {
                ajouter_a_la_main(c, borne, "gain illisible et non réglable par script dans cette version de Resolve");
            } else if (regler(items.at(c.uid), borne, ecriture)) {
                resultat["regles"] = resultat["regles"].get<int>() + 1;
                // Counts the clips that the normaliser left unchanged and that our own measurement
                // then corrected.
                if (normaliseur) resultat["rattrapes"] = resultat["rattrapes"].get<int>() + 1;
                if (bride) resultat["brides"] = resultat["brides"].get<int>() + 1;
                sauves.poses[c.uid].gain = borne;
                apres[i] = borne;
                a_mesurer[i] = false;  // ours now, already within the limits
            } else {
                ajouter_a_la_main(c, borne, ecriture.refus);
            }
        }

        // 3. Limits, on the gains changed in this run only: a clip the editor set by hand and
        // that we left alone keeps its gain.
        for (std::size_t i = 0; i < clips.size(); ++i) {
            const EntreeReleve& c = clips[i];
            // The flag is needed as well as the pose: a pose may come from an earlier balance,
            // while this run left the clip alone. In practice this step reaches the gains set by
            // the normaliser, as ours were already limited.
            if (a_mesurer[i] || !apres[i] || !sauves.poses.count(c.uid)) continue;
            const double borne = std::clamp(*apres[i], GAIN_MIN_DB, GAIN_MAX_DB);
            if (borne == *apres[i]) continue;
            if (regler(items.at(c.uid), borne, ecriture)) {
                resultat["brides"] = resultat["brides"].get<int>() + 1;
                // The pose must follow the limited gain; with the old value, annuler would take
                // the clip for one changed by the editor.
                sauves.poses[c.uid].gain = borne;
            } else {
                ajouter_a_la_main(c, borne, ecriture.refus);
            }
        }

        // 4. The Dialogue Leveler on voice clips, counted where it reads as on.
        bool leveler_refuse = false;
        for (const auto& c : clips) {
            if (c.role != VOIX || !items.count(c.uid)) continue;
            const TimelineItem& item = items.at(c.uid);
            // Read before switching on, so that a leveler the editor had already enabled is not
            // recorded as ours and survives an undo.
            const bool avant = item.GetProperty(cles_dialogue_leveler().front()).vrai();
            if (lisible)
                for (const auto& cle : cles_dialogue_leveler()) item.SetProperty(cle, Valeur(true));
            // The setting is judged by reading it back. The value must be a real boolean, so
            // another type does not count as on.
            const Valeur lu = item.GetProperty(cles_dialogue_leveler().front());
            if (lu.est_bool() && lu.vrai()) {
                resultat["leveler"] = resultat["leveler"].get<int>() + 1;
                // The flag is set and never cleared: on a second balance the leveler already reads
                // as on, and the pose from the first one still says it was ours.
                if (!avant) sauves.poses[c.uid].leveler = true;
            } else {
                leveler_refuse = true;
            }
        }
        if (leveler_refuse)
            resultat["remarques"].push_back(
                "Le Dialogue Leveler n'a pas pu être activé par script : "
                "active-le à la main sur les clips de voix (Fairlight, inspecteur).");

        // The poses before the locks, so that an undo finds them even if relocking fails.
        sauves.interrompue = false;
        // Replaces the copy written at the start. An exception before this line leaves that copy,
        // unfinished and without the poses of this run.
        ecrire_gains(fichier, sauves);
        // verrous is empty when nothing was unlocked. A failed relock becomes a remark, since the
        // gains are already in place.
        if (verrous && !verrous->reverrouiller())
            resultat["remarques"].push_back("Une piste audio n'a pas pu être verrouillée de nouveau : vérifie-la.");
    }

    if (!a_la_main.empty()) {
        const fs::path csv = chemin_gains_a_la_main(dossier, uid_timeline);
        ecrire_gains_a_la_main(csv, a_la_main);
        resultat["fichier_a_la_main"] = csv.string();
    }
    // A failed save is only a remark, because the changes are already in the open project and the
    // editor can save it.
    if (!ctx.project_manager.SaveProject())
        resultat["remarques"].push_back("Le projet n'a pas pu être enregistré : enregistre-le dans Resolve.");
    return resultat;
}

json equilibrer(const Progression& progression) { return equilibrer(bootstrap_resolve(true), {}, progression); }

// Goes through the saved clips, not those of the timeline, so clips added since the balance are
// left alone. Each one is missing, without a pose, or compared with its pose before anything is
// given back.
json annuler(const Resolve& resolve, const OptionsBalance& options) {
    ProjectContext ctx = get_context(resolve, false);
    if (!ctx.timeline) throw ResolveConnectionError("Ouvre la timeline à remettre comme avant.");
    Timeline timeline = ctx.timeline;
    const std::string nom_timeline = timeline.GetName();
    const fs::path dossier =
        options.dossier_gains.empty() ? dossier_gains(fondation::Environnement::courant()) : options.dossier_gains;
    const fs::path fichier = chemin_gains(dossier, timeline.GetUniqueId());
    // The saved file is the only trace of a balance: without it there is nothing to undo, and the
    // function stops before touching the timeline.
    auto sauves = lire_gains(fichier);
    if (!sauves) throw std::runtime_error("Aucune balance audio de Vireline à annuler sur « " + nom_timeline + " ».");
    ctx.project.SetCurrentTimeline(timeline);

    std::map<std::string, TimelineItem> items;
    for (int a = 1; a <= timeline.GetTrackCount("audio"); ++a)
        for (const auto& item : timeline.GetItemListInTrack("audio", a)) items[item.GetUniqueId()] = item;

    json resultat = {{"timeline", nom_timeline},   {"remis", 0},
                     {"introuvables", 0},          {"modifies", json::array()},
                     {"non_remis", json::array()}, {"remarques", json::array()}};
    {
        PistesDeverrouillees verrous(timeline);
        for (const auto& c : sauves->clips) {
            auto it = items.find(c.uid);
            // The clip has left the timeline since the balance; it is counted and nothing is
            // written.
            if (it == items.end()) {
                resultat["introuvables"] = resultat["introuvables"].get<int>() + 1;
                continue;
            }
            const TimelineItem& item = it->second;
            auto pose = sauves->poses.find(c.uid);
            if (pose == sauves->poses.end()) {
                // Never changed by a finished balance; after an unfinished one, any change may
                // be its own: the gain from before is given back.
                if (!sauves->interrompue || !c.gain || egaux(gain_lu(item), c.gain)) continue;
                // As in regler, an accepted write counts only if the gain reads back as asked.
                // Here, however, a failure does not stop the attempts on the following clips.
                if (item.SetProperty(CLE_GAIN, Valeur(*c.gain)) && egaux(gain_lu(item), c.gain))
                    resultat["remis"] = resultat["remis"].get<int>() + 1;
                else resultat["non_remis"].push_back(c.nom);
                continue;
            }
            // Done before the gain tests, so our leveler is turned off even on a clip whose gain
            // the editor has since changed.
            if (pose->second.leveler && item.GetProperty(cles_dialogue_leveler().front()).vrai())
                item.SetProperty(cles_dialogue_leveler().front(), Valeur(false));
            // A pose may hold the leveler alone, in which case there is no gain to give back.
            if (!pose->second.gain) continue;
            // Only a gain still at what we left is ours to give back; one the editor changed
            // since is theirs.
            if (!egaux(gain_lu(item), pose->second.gain)) {
                resultat["modifies"].push_back(c.nom);
                continue;
            }
            // With -3.0 before and a pose of 2.5, a present gain of 2.52 is within the margin and
            // goes back to -3.0, while 4.0 is listed in modifies. A clip whose earlier gain was
            // not readable returns to 0.
            const double avant = c.gain.value_or(0.0);
            if (item.SetProperty(CLE_GAIN, Valeur(avant)) && egaux(gain_lu(item), avant))
                resultat["remis"] = resultat["remis"].get<int>() + 1;
            else resultat["non_remis"].push_back(c.nom);
        }
        if (!verrous.reverrouiller())
            resultat["remarques"].push_back("Une piste audio n'a pas pu être verrouillée de nouveau : vérifie-la.");
    }
    if (sauves->interrompue)
        resultat["remarques"].push_back(
            "La dernière balance s'était arrêtée en route : chaque clip changé depuis "
            "a été remis à son gain d'avant.");
    else if (sauves->poses.empty())
        resultat["remarques"].push_back(
            "La balance n'avait réglé aucun gain par script : rien à remettre. "
            "Les gains réglés à la main se remettent à la main.");
    if (!ctx.project_manager.SaveProject())
        resultat["remarques"].push_back("Le projet n'a pas pu être enregistré : enregistre-le dans Resolve.");
    // Kept while a clip could not be given back, so that a later undo can try again.
    if (resultat["non_remis"].empty()) {
        std::error_code ec;
        // Once the file is gone, the next balance takes the gains it finds as the new starting
        // point. The error code keeps a failed removal from throwing after the gains are restored.
        fs::remove(fichier, ec);
        fs::remove(chemin_gains_a_la_main(dossier, sauves->timeline_uid), ec);
    }
    return resultat;
}

json annuler() { return annuler(bootstrap_resolve(true), {}); }

}  // namespace vireline::ostravel::audio
