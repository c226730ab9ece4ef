/*
 * Turns the sections of a sorted folder into an xmeml document on disk and a JSON summary. monter
 * reads the folder, interleaves it when it is a conference and hands over to monter_sections.
 * There the rushes are probed, the timeline rate and picture size are chosen from them, bins are
 * added, and plans are gathered section by section. Places are computed only when the plan list is
 * final, because markers and layers read them by plan index. The xml is written after the
 * sequences and the panel copy, so a failure before that leaves no new xml.
 */
#include "ostravel/premiere/monter_premiere.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>

#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/emplacement_luts.h"
#include "ostravel/coupe/verdict.h"
#include "ostravel/en_parallele.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/ressources.h"
#include "ostravel/metadonnees.h"
#include "ostravel/montage/cadence_timeline.h"
#include "ostravel/montage/couleurs.h"
#include "ostravel/montage/entrelacement.h"
#include "ostravel/montage/lecture_rangement.h"
#include "ostravel/montage/ralenti.h"
#include "ostravel/montage/segments.h"
#include "ostravel/parole/marqueurs.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/parole/transcrire_clips.h"
#include "ostravel/premiere/bandes_png.h"
#include "ostravel/premiere/calques.h"
#include "ostravel/premiere/ecriture.h"
#include "ostravel/premiere/etiquettes.h"
#include "ostravel/premiere/infos.h"
#include "ostravel/premiere/texte_xml.h"
#include "ostravel/premiere/xmeml.h"
#include "ostravel/resolve/images.h"

namespace vireline::ostravel::premiere {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* NOM_LUT_VLOG = "Vireline vlog.cube";
// Only the stem of this name is used, to name the LUT written into the output folder; no file of
// this name is read here.
constexpr const char* NOM_LUT_LOOK = "Vireline look.cube";

// A piece taken out of a rush: in and out points in seconds of the rush, already aligned to its
// frames, and the reason, which later gives its colour label and marker name.
struct Chute {
    std::string chemin;
    double entree = 0.0;
    double sortie = 0.0;
    std::string raison;
};

// A path that ends in a slash has an empty filename, so its parent is taken: "/rushes/jour1/"
// gives "jour1", just as "/rushes/jour1" does.
std::string nom_du_dossier(const fs::path& racine) {
    fs::path p = racine.lexically_normal();
    if (p.filename().empty()) p = p.parent_path();
    return p.filename().string();
}

// A piece in seconds as Resolve's measuring gives it: taken to the clip's own frames and back.
std::pair<double, double> en_images_source(double debut, double fin, double fps) {
    // A rate of zero or less would make the divisions below meaningless; 25 takes its place.
    const double cadence = fps > 0.0 ? fps : 25.0;
    const auto a = resolve::seconds_to_frames(debut, cadence);
    // A piece keeps at least one frame. At 25 fps a piece from 2.0 s to 2.0 s has a = 50 and b =
    // 51, and comes back as 2.0 s to 2.04 s.
    const auto b = std::max(a + 1, resolve::seconds_to_frames(fin, cadence));
    return {static_cast<double>(a) / cadence, static_cast<double>(b) / cadence};
}

// Totals added up over all the sections for the summary. `rognes` grows by one per trimmed shot,
// however many pieces it leaves.
struct Comptes {
    int rognes = 0;
    int ecartes = 0;
    int sols = 0;
};

// One section's plans with cutting on: the pieces kept of every measured shot, whole shots
// where measuring failed, removed pieces collected with their reasons. The measuring and its
// verdict are the Resolve assembly's, on the duration already probed here.
std::vector<std::pair<std::string, std::pair<double, double>>> plans_coupes(
    const std::vector<std::string>& clips, const std::map<std::string, InfosMedia>& infos, bool broll, bool parole,
    int fils, std::vector<Chute>& chutes, Comptes& comptes) {
    // Each task writes only its own slot of a vector sized beforehand, so no lock is needed, and
    // the pieces below come out in clip order whichever measurement ends first.
    std::vector<montage::MesurePlan> mesures(clips.size());
    // infos.at relies on the caller having left out the clips that could not be probed. The max
    // keeps one worker when `fils` is zero or negative.
    en_parallele(clips.size(), static_cast<std::size_t>(std::max(1, fils)), [&](std::size_t i) {
        mesures[i] = montage::mesurer_plan_de_duree(clips[i], infos.at(clips[i]).duree, broll, parole);
    });
    std::vector<std::pair<std::string, std::pair<double, double>>> morceaux;
    for (std::size_t i = 0; i < clips.size(); ++i) {
        const InfosMedia& info = infos.at(clips[i]);
        const montage::MesurePlan& m = mesures[i];
        if (!m.mesure || info.duree <= 0.0) {
            morceaux.push_back({clips[i], {0.0, info.duree}});
            continue;
        }
        // Removed pieces are gathered before the verdict is looked at, so a shot dropped
        // altogether still sends its pieces to the sequence of removed pieces.
        for (const auto& c : coupe::chutes_dans_l_ordre(m.decoupe)) {
            const auto [a, b] = en_images_source(c.morceau.debut, c.morceau.fin, info.fps);
            chutes.push_back({clips[i], a, b, c.raison});
        }
        comptes.sols += m.sols;
        switch (coupe::verdict(m.decoupe, info.duree)) {
            case coupe::Verdict::ecarte:
                // A dropped shot with at least one `sols` is already in that total; adding it here
                // too would report it twice.
                if (m.sols == 0) ++comptes.ecartes;
                break;
            case coupe::Verdict::entier: morceaux.push_back({clips[i], {0.0, info.duree}}); break;
            // One entry per kept piece: a shot left with three pieces adds three plans of the same
            // clip, in the order of `morceaux`.
            case coupe::Verdict::rogne:
                for (const auto& g : m.decoupe.morceaux)
                    morceaux.push_back({clips[i], en_images_source(g.debut, g.fin, info.fps)});
                ++comptes.rognes;
                break;
        }
    }
    return morceaux;
}

// A path given in the options wins; only an empty one falls back to the resources folder. Whether
// the result exists is left to the caller.
fs::path chemin_ressource(const fs::path& donne, const fs::path& relatif) {
    if (!donne.empty()) return donne;
    return fondation::dossier_ressources() / relatif;
}

// Binary mode keeps the line endings as they are on disk. A file that cannot be opened gives an
// empty text, not an error.
std::string lire_texte(const fs::path& chemin) {
    std::ifstream flux(chemin, std::ios::binary);
    std::ostringstream tout;
    tout << flux.rdbuf();
    return tout.str();
}

// What the transcription hands to the summary and the main sequence. `transcrits` counts clips,
// not sentences, and `document` stays empty when no document was written.
struct PhrasesMarquees {
    int transcrits = 0;
    std::vector<Marqueur> marqueurs;
    std::string document;
    std::vector<std::string> remarques;
};

// The speech plans' clips transcribed once each, a marker at every sentence that starts inside a
// plan (at the plan's place plus the sentence's offset from the plan's in point), and the
// document written into the first speech plan's section folder. A failing recogniser (a missing
// model offline, say) leaves the export whole and is reported.
PhrasesMarquees marquer_phrases(const std::vector<Plan>& plans, const std::vector<PlanPlace>& places,
                                const std::vector<std::size_t>& plans_parole, const fs::path& dossier_document,
                                double cadence, const Progression& progression) {
    PhrasesMarquees sortie;
    // Without speech plans the recogniser is not asked for at all.
    if (plans_parole.empty()) return sortie;
    std::vector<fs::path> clips;
    for (std::size_t k : plans_parole) clips.emplace_back(plans[k].chemin);
    // Passed as a function and not as an engine: moteur_du_processus() runs only if
    // transcrire_clips calls it.
    const parole::FabriqueMoteur moteur = []() -> parole::MoteurParole& { return parole::moteur_du_processus(); };
    try {
        parole::ClipsTranscrits transcrits = parole::transcrire_clips(clips, moteur, [&](int n, int total) {
            if (progression) progression(n, total, "Transcription des prises de parole (" + std::to_string(n) + ")");
        });
        // Points into `transcrits` instead of copying, so `transcrits.clips` must stay unchanged
        // while this map is in use. Several plans cut from one clip share the same sentences.
        std::map<std::string, const std::vector<parole::Phrase>*> phrases_du_clip;
        for (const parole::ClipTranscrit& c : transcrits.clips)
            phrases_du_clip.emplace(c.chemin.string(), &c.transcription.phrases);
        for (std::size_t k : plans_parole) {
            const Plan& plan = plans[k];
            const auto trouve = phrases_du_clip.find(plan.chemin);
            if (trouve == phrases_du_clip.end()) continue;
            for (const parole::Phrase& phrase : *trouve->second) {
                // The range is half-open: a sentence that starts exactly on a cut belongs to the
                // piece after it, so two adjoining pieces never both mark it.
                if (phrase.debut_s < plan.entree || phrase.debut_s >= plan.sortie) continue;
                // The offset in the rush divided by the speed is the offset on the timeline. For a
                // plan placed at frame 100 with its in point at 10 s, a sentence at 12 s at speed
                // 1 and 25 fps falls on 100 + 50 = 150.
                const std::int64_t image =
                    places[k].debut + images((phrase.debut_s - plan.entree) / plan.vitesse, cadence);
                // The plan's out point is rounded to whole frames: never past its last frame.
                if (image >= places[k].fin) continue;
                // The marker's name is shortened, while its comment carries the whole sentence.
                sortie.marqueurs.push_back(
                    {image, premiers_caracteres(phrase.texte, parole::LONGUEUR_NOM_MARQUEUR), phrase.texte});
            }
        }
        sortie.transcrits = static_cast<int>(transcrits.clips.size());
        sortie.remarques = std::move(transcrits.remarques);
        if (!transcrits.clips.empty()) sortie.document = parole::ecrire(dossier_document, transcrits.clips).string();
    } catch (const std::exception& e) {
        // Writing the document can fail once markers have been gathered. Clearing everything first
        // keeps those markers from appearing in an export that reports the transcription as not
        // done.
        sortie = {};
        sortie.remarques.push_back(std::string("Transcription non faite : ") + e.what() + ".");
    }
    return sortie;
}

}  // namespace

// Each stage feeds the next: the rate comes from the probes, the places from the rate and the full
// plan list, the markers and layers from the places. `infos` holds only readable rushes, and clips
// are filtered against it before any infos.at. A clip listed in two sections is probed once but
// placed in both.
json monter_sections(const fs::path& racine, const std::vector<Section>& sections, const OptionsPremiere& options,
                     bool conference) {
    // Everything that can stop the export is checked before any work starts.
    fondation::find_tool("ffprobe");
    if (options.couper) fondation::find_tool("ffmpeg");
    const std::string nom_racine = nom_du_dossier(racine);
    const std::string projet = options.projet.empty() ? nom_racine : options.projet;
    const fs::path sortie = options.sortie.empty() ? racine / DOSSIER_SORTIE : options.sortie;
    {
        // The error code only keeps create_directories from throwing. The test after it decides,
        // so a folder that was already there passes.
        std::error_code ec;
        fs::create_directories(sortie, ec);
        if (!fs::is_directory(sortie)) {
            throw std::runtime_error("Impossible de créer le dossier « " + sortie.string() +
                                     " » pour l'export Premiere.");
        }
    }
    std::string message_calques;
    // The conversion LUT the build generates (or the installed application carries).
    const fs::path lut_vlog = options.lut_vlog.empty()
                                  ? couleur::dossier_luts(fondation::Environnement::courant()) / NOM_LUT_VLOG
                                  : options.lut_vlog;
    // A missing LUT does not stop the export. It goes on without the combined LUT and the layers
    // file, and the message takes the place of that file's path in the summary.
    bool avec_lut = false;
    if (options.calques) {
        std::error_code ec;
        avec_lut = fs::is_regular_file(lut_vlog, ec);
        if (!avec_lut) {
            message_calques = "calques non posés : la LUT « " + std::string(NOM_LUT_VLOG) +
                              " » manque dans les données de l'application (" + lut_vlog.parent_path().string() + ").";
        }
    }
    // Calling an empty std::function throws, so the callback is tested here once for every caller
    // in this function.
    const auto progression = [&](int fait, int total, const std::string& texte) {
        if (options.progression) options.progression(fait, total, texte);
    };

    // Probing, eight at a time.
    std::vector<std::string> tous;
    // Each path enters once, in order of first appearance. That order also decides ties in the
    // picture size below.
    std::set<std::string> vus;
    for (const Section& section : sections)
        for (const fs::path& clip : section.clips)
            if (vus.insert(clip.string()).second) tous.push_back(clip.string());
    progression(0, static_cast<int>(tous.size()), "Lecture des rushes");
    const std::map<std::string, InfosMedia> infos = infos_de_tous(tous, options.fils_sonde);
    json illisibles = json::array();
    for (const std::string& chemin : tous)
        if (!infos.count(chemin)) illisibles.push_back(fs::path(chemin).filename().string());

    // Only readable rushes weigh in the choice of the rate, each with its duration.
    std::vector<fondation::ClipACadencer> a_cadencer;
    for (const std::string& chemin : tous)
        if (const auto info = infos.find(chemin); info != infos.end())
            a_cadencer.push_back({fs::path(chemin).filename().string(), info->second.fps, info->second.duree});
    const fondation::ChoixCadence choix = montage::cadence_du_montage(a_cadencer, options.cadence);
    const double cadence = choix.cadence.valeur();
    int largeur = 1920, hauteur = 1080;
    // The sequence takes the size of the longest rush at the chosen rate: with 40 s in 1920×1080
    // and 90 s in 3840×2160, both at that rate, it is 3840×2160. The strict comparison keeps the
    // first of two equal durations. When no rush has the rate, 1920×1080 stays.
    double plus_longue = -1.0;
    for (const std::string& chemin : tous) {
        const auto info = infos.find(chemin);
        if (info == infos.end() || !(fondation::cadence_de(info->second.fps) == choix.cadence)) continue;
        if (info->second.duree > plus_longue) {
            plus_longue = info->second.duree;
            largeur = info->second.largeur;
            hauteur = info->second.hauteur;
        }
    }

    Xmeml document(projet, cadence, largeur, hauteur);
    std::set<std::string> chutiers;
    for (const Section& section : sections) {
        if (!chutiers.insert(section.nom).second) continue;
        std::vector<std::string> clips;
        for (const fs::path& clip : section.clips) clips.push_back(clip.string());
        // Bins list their clips by path; the plans further down keep the section's own order.
        std::sort(clips.begin(), clips.end());
        document.chutier(section.nom, clips, infos);
    }

    // Plans, section by section; positions are settled once all plans are known.
    std::vector<Plan> plans;
    // An index is kept and not a frame, because no place exists before placer has seen the whole
    // list. The pointers stay valid since `sections` is not modified here.
    std::vector<std::pair<std::size_t, const Section*>> debuts_marques;  // first plan index, section
    std::vector<Chute> chutes;
    Comptes comptes;
    int sections_placees = 0, ralentis = 0, clips_faits = 0;
    std::vector<std::size_t> plans_parole;  // indices of the speech sections' plans
    fs::path dossier_parole;                // the first speech plan's section
    for (std::size_t n = 0; n < sections.size(); ++n) {
        const Section& section = sections[n];
        std::vector<std::string> clips;
        // Unreadable rushes drop out here, which is what allows infos.at in plans_coupes and in
        // the loops below.
        for (const fs::path& clip : section.clips)
            if (infos.count(clip.string())) clips.push_back(clip.string());
        std::vector<std::pair<std::string, std::pair<double, double>>> morceaux;
        if (options.couper) {
            morceaux = plans_coupes(clips, infos, montage::est_broll(section), montage::est_parole(section),
                                    options.fils_mesure, chutes, comptes);
        } else {
            for (const std::string& clip : clips) morceaux.push_back({clip, {0.0, infos.at(clip).duree}});
        }
        clips_faits += static_cast<int>(section.clips.size());
        // Leaving before the marker is recorded matters: the index of a section without plans
        // would point at the next section's first plan, or past the end of the list.
        if (morceaux.empty()) continue;
        std::string couleur = montage::couleur(section);
        // `n` is the rank among all sections, those without plans included, and wraps round: with
        // a palette of 10 colours, n = 12 takes index 2.
        if (couleur.empty()) couleur = montage::PALETTE()[n % montage::PALETTE().size()];
        // Taken before the section's plans are added, so plans.size() is the index of its first
        // plan.
        if (section.marqueur) debuts_marques.emplace_back(plans.size(), &section);
        // The list is still empty only at the first speech section that has something to place, so
        // the folder is set once. This test has to come before the loop that fills the list.
        if (montage::est_parole(section) && plans_parole.empty()) dossier_parole = section.dossier;
        for (const auto& [chemin, bornes] : morceaux) {
            if (montage::est_parole(section)) plans_parole.push_back(plans.size());
            Plan plan{chemin, bornes.first, bornes.second, 1.0, etiquette(couleur)};
            // The in and out points stay in seconds of the rush; placer divides them by the speed,
            // so 4 s of a B-roll at 0.5 take 8 s on the timeline.
            if (montage::est_broll(section) && montage::cadence_a_ralentir(infos.at(chemin).fps)) {
                plan.vitesse = 0.5;
                ++ralentis;
            }
            plans.push_back(plan);
        }
        ++sections_placees;
        progression(clips_faits, static_cast<int>(tous.size()), section.nom);
    }
    if (plans.empty()) {
        std::string message = "Aucun plan à poser sous « " + racine.string() + " ».";
        if (!illisibles.empty()) {
            message += " Rushes illisibles : " + std::to_string(illisibles.size()) + ".";
        }
        throw montage::MontageImpossible(message);
    }

    // Uses the rate given to `document`. sequence() calls placer again on the same plans and so
    // reaches the same frames, which keeps the markers on the cuts.
    const std::vector<PlanPlace> places = placer(plans, cadence);
    std::vector<Marqueur> marqueurs;
    for (const auto& [indice, section] : debuts_marques) marqueurs.push_back({places[indice].debut, section->nom, ""});
    // Counted before the sentence markers join the list, as the summary reports the two kinds
    // separately.
    const std::size_t marqueurs_sections = marqueurs.size();
    PhrasesMarquees phrases;
    if (options.transcrire) {
        phrases = marquer_phrases(plans, places, plans_parole, dossier_parole, cadence, options.progression);
        marqueurs.insert(marqueurs.end(), phrases.marqueurs.begin(), phrases.marqueurs.end());
        // Section markers stand first in the list, and a stable sort keeps them ahead of a
        // sentence marker on the same frame.
        std::stable_sort(marqueurs.begin(), marqueurs.end(),
                         [](const Marqueur& a, const Marqueur& b) { return a.image < b.image; });
    }
    const std::string timeline = nom_racine + " — montage";
    // back() is valid here: an empty plan list has already thrown, and placer gives one place per
    // plan.
    const std::int64_t fin = places.back().fin;

    // Layers: the bars picture, and with the conversion LUT the combined LUT and the layers file.
    fs::path image_bandes, chemin_calques, chemin_lut;
    // When this block is skipped the three paths stay empty, and sequence() takes an empty picture
    // path to mean no bars.
    if (options.calques && !conference) {
        image_bandes = png_bandes(sortie / ("Vireline bandes " + std::to_string(hauteur) + "p.png"), largeur, hauteur);
        // The LUT is written before the layers file, because that file has to carry the path
        // ecrire_sans_ecraser returned.
        if (avec_lut) {
            // The look LUT of the colour layers is not in the application yet: the combined LUT
            // is the conversion alone.
            chemin_lut =
                ecrire_sans_ecraser(lire_texte(lut_vlog), sortie, fs::path(NOM_LUT_LOOK).stem().string(), ".cube");
            // The same rules as the Resolve layers: the pieces of the sequence outside the
            // shots already in Rec.709, counted in frames, written in seconds.
            std::vector<std::pair<std::int64_t, std::int64_t>> epargnes;
            for (std::size_t k = 0; k < plans.size(); ++k) {
                if (couleur::est_rec709(fs::path(plans[k].chemin).filename().string(), plans[k].chemin)) {
                    epargnes.emplace_back(places[k].debut, places[k].fin);
                }
            }
            std::vector<std::pair<double, double>> debut_fin;
            // Each stretch comes as a start and a length, hence the sum. At 25 fps, frame 50 with
            // a length of 100 becomes 2.0 s to 6.0 s.
            for (const auto& [debut, longueur] : couleur::segments({0, fin}, epargnes)) {
                debut_fin.emplace_back(static_cast<double>(debut) / cadence,
                                       static_cast<double>(debut + longueur) / cadence);
            }
            chemin_calques = ecrire_sans_ecraser(fichier_calques(timeline, cadence, chemin_lut, debut_fin), sortie,
                                                 timeline + " — calques", ".json");
        }
    }

    document.sequence(timeline, plans, marqueurs, infos, image_bandes);

    std::string timeline_chutes;
    if (!chutes.empty()) {
        timeline_chutes = timeline + " — chutes";
        std::vector<Plan> plans_chutes;
        std::vector<Marqueur> marqueurs_chutes;
        double cumul = 0.0;
        for (const Chute& c : chutes) {
            // Removed pieces run at normal speed, even those of a B-roll that is slowed down in
            // the main sequence.
            plans_chutes.push_back({c.chemin, c.entree, c.sortie, 1.0, etiquette(montage::couleur_chute(c.raison))});
            marqueurs_chutes.push_back({images(cumul, cadence), c.raison, fs::path(c.chemin).filename().string()});
            cumul += c.sortie - c.entree;
        }
        document.sequence(timeline_chutes, plans_chutes, marqueurs_chutes, infos);
    }

    if (options.calques) {
        const fs::path panneau = chemin_ressource(options.panneau, fs::path("data") / "premiere");
        std::error_code ec;
        // Without a panel folder the export simply goes out without it. Once the folder is there,
        // a failed copy stops the export before the xml is written.
        if (fs::is_directory(panneau, ec)) {
            fs::copy(panneau, sortie / NOM_PANNEAU, fs::copy_options::recursive | fs::copy_options::overwrite_existing,
                     ec);
            if (ec) throw std::runtime_error("Copie du panneau Premiere impossible : " + ec.message());
        }
    }

    // The document is turned into text only now, with the bins and the sequences all in it.
    const fs::path fichier = ecrire_sans_ecraser(document.xml(), sortie, projet + " — Premiere", ".xml");

    json resume;
    resume["logiciel"] = "premiere";
    resume["fichier"] = fichier.string();
    resume["timeline"] = timeline;
    resume["projet"] = projet;
    resume["sections"] = sections_placees;
    // Counts plans and not rushes: one rush cut into three pieces counts three times.
    resume["clips"] = plans.size();
    resume["marqueurs"] = marqueurs_sections;
    resume["cadence"] = cadence;
    resume["conformes"] = choix.autres;
    resume["ralentis"] = ralentis;
    resume["rognes"] = comptes.rognes;
    resume["ecartes"] = comptes.ecartes;
    resume["sols"] = comptes.sols;
    resume["chutes"] = chutes.size();
    resume["timeline_chutes"] = timeline_chutes;
    resume["transcrits"] = phrases.transcrits;
    resume["phrases"] = phrases.marqueurs.size();
    resume["document"] = phrases.document;
    // Either the path of the layers file or the reason there is none. It is empty when layers are
    // switched off, and for a conference whose LUT was found.
    resume["calques"] = chemin_calques.empty() ? message_calques : chemin_calques.string();
    resume["lut"] = chemin_lut.string();
    resume["avertissement"] = "";
    resume["proxys"] = 0;
    int passages = 0;
    // Counts the sections for which _mix gives nothing; outside a conference the figure stays 0.
    if (conference)
        for (const Section& section : sections) passages += montage::_mix(section).empty() ? 1 : 0;
    resume["passages"] = passages;
    resume["illisibles"] = illisibles;
    resume["remarques"] = json::array();
    if (!choix.autres.empty()) resume["remarques"].push_back(montage::remarque_cadence(choix));
    for (const auto& r : phrases.remarques) resume["remarques"].push_back(r);
    if (!illisibles.empty()) {
        resume["avertissement"] =
            std::to_string(illisibles.size()) +
            (illisibles.size() == 1 ? " rush illisible laissé de côté." : " rushes illisibles laissés de côté.");
    }
    return resume;
}

json monter(const fs::path& racine, const OptionsPremiere& options) {
    // Checked before the folder is read, so a machine without ffprobe fails at once.
    // monter_sections checks again for those who call it directly.
    fondation::find_tool("ffprobe");
    std::vector<Section> sections = montage::lire_rangement(racine);
    const bool conference = montage::est_conference(sections);
    if (conference) {
        std::vector<std::string> clips;
        for (const Section& section : sections)
            for (const fs::path& clip : section.clips) clips.push_back(clip.string());
        // Tasks fill a vector, one slot each, and the map is built afterwards in a single thread,
        // since std::map does not allow concurrent insertions.
        std::vector<double> heures(clips.size(), 0.0);
        en_parallele(clips.size(), 8, [&](std::size_t i) {
            try {
                heures[i] = date_de_tournage(clips[i]).value_or(0.0);
            } catch (const std::exception&) {
                heures[i] = 0.0;  // a missing date counts 0
            }
        });
        montage::HeuresDeTournage par_clip;
        for (std::size_t i = 0; i < clips.size(); ++i) par_clip[clips[i]] = heures[i];
        sections = montage::entrelacer(sections, par_clip);
    }
    return monter_sections(racine, sections, options, conference);
}

}  // namespace vireline::ostravel::premiere
