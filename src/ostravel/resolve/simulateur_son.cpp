// The sound of timeline items: the level Resolve keeps per clip (the Inspector's volume), the
// Dialogue Leveler, and the loudness normaliser of the builds that offer it.
//
// Every measured build up to 21.0.4.5 refuses a per-clip level write ("Volume", "Level",
// "Gain", "AudioVolume" answer False) and reads no audio key; the level still exists in
// Resolve, where the normaliser or the editor sets it. Whether a later build lets a script
// read and write it is not recorded: Options::gain_audio_par_script plays that build.

#include <algorithm>
#include <cmath>

#include "ostravel/fondation/sonie.h"
#include "ostravel/resolve/simulateur_objets.h"

namespace vireline::ostravel::resolve::sim {

namespace {

constexpr const char* CLE_VOLUME = "AudioVolume";
const std::vector<std::string> CLES_LEVELER = {"AudioDialogueLevelerEnabled", "AudioDialogueLevelerLiftSoftDialogue",
                                               "AudioDialogueLevelerReduceLoudDialogue",
                                               "AudioDialogueLevelerBackgroundReduction"};

// Relative and independent, as the constants of the builds that offer them say.
constexpr std::int64_t MODE_RELATIF = 0;

bool cle_son(const std::string& cle) {
    return cle == CLE_VOLUME || std::find(CLES_LEVELER.begin(), CLES_LEVELER.end(), cle) != CLES_LEVELER.end();
}

bool sur_piste_verrouillee(TimelineSim& t, const std::shared_ptr<Plan>& plan) {
    for (const auto& p : t.pistes["audio"])
        if (std::find(p.plans.begin(), p.plans.end(), plan) != p.plans.end()) return p.verrouillee;
    return false;
}

Valeur valeur_son(const Plan& p, const std::string& cle) {
    auto it = p.son.find(Cle(cle));
    if (it != p.son.end()) return it->second;
    return cle == CLE_VOLUME ? Valeur(0.0) : Valeur(false);
}

// What Resolve's meter reads of the item's own span of its file.
std::optional<double> sonie_du_plan(const Plan& p) {
    if (!p.media) return std::nullopt;
    auto chemin = p.media->proprietes.find("File Path");
    if (chemin == p.media->proprietes.end() || chemin->second.empty()) return std::nullopt;
    const double fps = p.media->fps > 0 ? p.media->fps : 24.0;
    const double debut = static_cast<double>(p.source_debut) / fps;
    const double duree = static_cast<double>(p.source_fin - p.source_debut) / fps;
    if (duree <= 0) return std::nullopt;
    return fondation::mesurer_sonie(chemin->second, debut, duree);
}

}  // namespace

std::optional<Valeur> traiter_son(EtatSimulateur& e, TimelineSim& t, const std::shared_ptr<Plan>& plan,
                                  const std::string& m, const Liste& a) {
    if (plan->type_piste != "audio") return std::nullopt;
    const bool par_script = e.options.gain_audio_par_script;
    if (m == "GetProperty") {
        if (a.empty()) {
            if (!par_script) return std::nullopt;
            Dict tout = plan->proprietes;
            tout[Cle(CLE_VOLUME)] = valeur_son(*plan, CLE_VOLUME);
            for (const auto& c : CLES_LEVELER) tout[Cle(c)] = valeur_son(*plan, c);
            return Valeur(tout);
        }
        const std::string cle = arg_texte(a, 0, "GetProperty");
        if (!cle_son(cle)) return std::nullopt;
        return par_script ? valeur_son(*plan, cle) : Valeur();
    }
    if (m == "SetProperty") {
        const std::string cle = arg_texte(a, 0, "SetProperty");
        if (!cle_son(cle)) return std::nullopt;
        const Valeur& v = arg(a, 1, "SetProperty");
        if (!par_script || sur_piste_verrouillee(t, plan)) return Valeur(false);
        if (cle == CLE_VOLUME) {
            auto db = v.nombre();
            if (!db || v.est_texte() || !std::isfinite(*db)) return Valeur(false);
            plan->son[Cle(cle)] = *db;
        } else {
            if (!v.est_bool()) return Valeur(false);
            plan->son[Cle(cle)] = v;
        }
        return Valeur(true);
    }
    return std::nullopt;
}

Valeur normaliser_son(TimelineSim& t, const Liste& a) {
    std::vector<std::shared_ptr<Plan>> plans;
    for (const auto& o : arg_objets<ObjPlan>(a, 0, "NormalizeAudioLevel")) plans.push_back(o->plan);
    // The settings are optional: Resolve then normalises to "Sample Peak Program", relative.
    const Valeur reglages = a.size() > 1 ? a[1] : Valeur(Dict{});
    const std::string mode =
        reglages["normalizationMode"].est_texte() ? reglages["normalizationMode"].texte() : "Sample Peak Program";
    // Only the loudness mode is played; the peak modes are not simulated.
    if (mode != "ITU-R BS.1770-4") return Valeur(false);
    auto cible = reglages["targetLoudness"].nombre();
    if (!cible || reglages["targetLoudness"].est_texte()) return Valeur(false);
    const bool relatif =
        !reglages["setLevelMode"].nombre() || reglages["setLevelMode"].nombre() == std::optional<double>(MODE_RELATIF);

    struct Mesure {
        std::shared_ptr<Plan> plan;
        double lufs, duree_s;
    };
    std::vector<Mesure> mesures;
    for (const auto& p : plans) {
        if (p->type_piste != "audio" || sur_piste_verrouillee(t, p)) continue;
        if (auto l = sonie_du_plan(*p))
            mesures.push_back({p, *l, static_cast<double>(p->fin - p->debut) / t.cadence()});
    }
    if (mesures.empty()) return Valeur(false);
    // Relative: one gain for the whole batch, from its loudness taken together.
    std::optional<double> commun;
    if (relatif) {
        std::vector<fondation::SonieMorceau> morceaux;
        for (const auto& m : mesures) morceaux.push_back({m.lufs, m.duree_s});
        if (auto l = fondation::sonie_ensemble(morceaux)) commun = *cible - *l;
    }
    for (const auto& m : mesures) {
        const double gain = commun ? *commun : *cible - m.lufs;
        m.plan->son[Cle(CLE_VOLUME)] = std::round(gain * 100.0) / 100.0;
    }
    return Valeur(true);
}

}  // namespace vireline::ostravel::resolve::sim
