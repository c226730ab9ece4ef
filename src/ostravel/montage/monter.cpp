/*
 * Builds a Resolve project and timeline from a sorted folder, then reports what is really there.
 * Sections of file paths become pool items at import, then pieces to place, then placements, and
 * the key made by cle_chemin from a path joins these stages. File probing runs on a background
 * thread while Resolve imports, and its results are collected just before placing. Placements are
 * read back after a save, and the counts, slow motion, markers and transcription work from that
 * reading. Scraps, transcription and layers may fail without stopping the assembly: their errors
 * become text in the summary.
 */
#include "ostravel/montage/monter.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <future>
#include <map>
#include <set>

#include "ostravel/beat/media_info.h"
#include "ostravel/en_parallele.h"
#include "ostravel/metadonnees.h"
#include "ostravel/montage/cadence_timeline.h"
#include "ostravel/montage/couleurs.h"
#include "ostravel/montage/entrelacement.h"
#include "ostravel/montage/habillage.h"
#include "ostravel/montage/images_reelles.h"
#include "ostravel/montage/lecture_rangement.h"
#include "ostravel/montage/pose.h"
#include "ostravel/montage/projet_resolve.h"
#include "ostravel/montage/ralenti.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/construction.h"
#include "ostravel/resolve/correspondance.h"
#include "ostravel/resolve/images.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

namespace fs = std::filesystem;
using namespace resolve;
using nlohmann::json;

namespace {

// A path ending in a separator has an empty filename, so its parent supplies the name:
// "/rushes/Mariage/" and "/rushes/Mariage" both give "Mariage". The NFC form makes composed and
// decomposed accents give the same name.
std::string nom_racine(const fs::path& racine) {
    fs::path nom = racine.filename().empty() ? racine.parent_path().filename() : racine.filename();
    return texte_nfc(nom.string());
}

// At most 12 names are written out, followed by the full count when some are left out: 15 names
// give the first 12, then " … (15 en tout)".
std::string liste_courte(const std::vector<std::string>& noms) {
    std::string out;
    for (std::size_t i = 0; i < noms.size() && i < 12; ++i) out += (i ? ", " : "") + noms[i];
    if (noms.size() > 12) out += " … (" + std::to_string(noms.size()) + " en tout)";
    return out;
}

// The outside calls once monde has filled in the defaults, so the helpers below use them without
// testing for an empty function.
struct Monde {
    Mesureur mesureur;
    std::function<std::optional<std::int64_t>(const std::string&)> compter_images;
    std::function<double(const std::string&)> duree;
    std::function<std::optional<double>(const std::string&)> date;
    Transcrire transcription;
    PoserCalques calques_colo;
};

Monde monde(const OptionsMontage& o) {
    Monde m{o.mesureur, o.compter_images, o.duree, o.date, o.transcription, o.calques_colo};
    if (!m.mesureur) m.mesureur = mesurer_plan;
    if (!m.compter_images) m.compter_images = [](const std::string& c) { return images_reelles(c); };
    if (!m.duree) m.duree = [](const std::string& c) { return beat::probe_duration(c); };
    if (!m.date) m.date = [](const std::string& c) { return date_de_tournage(c); };
    if (!m.transcription) m.transcription = transcrire_paroles;
    if (!m.calques_colo) m.calques_colo = poser_calques;
    return m;
}

// What the import gave: the pool index and the clips Resolve did not take.
struct Import {
    std::map<std::string, MediaPoolItem> index;
    std::vector<std::string> non_importes;
};

// Goes section by section because ImportMedia puts clips in the current bin. The index starts with
// what the pool already holds and grows with each import, so a clip known from an earlier run is
// not asked for again. A clip counts as refused when its path is still absent from the index
// afterwards, whatever ImportMedia returned.
Import importer(const MediaPool& pool, const std::vector<Section>& sections, const Progression& progression) {
    Import imp{index_du_pool(pool), {}};
    int total = 0, fait = 0;
    for (const auto& s : sections) total += static_cast<int>(s.clips.size());
    // A refused file present in two sections is asked for twice but reported once.
    std::set<std::string> signales;
    for (const auto& s : sections) {
        pool.SetCurrentFolder(bin_de_section(pool, s.nom));
        std::vector<std::string> a_importer;
        std::set<std::string> demandes;
        for (const auto& c : s.clips) {
            const std::string cle = cle_chemin(c.string());
            if (!imp.index.count(cle) && demandes.insert(cle).second) a_importer.push_back(c.string());
        }
        if (!a_importer.empty()) {
            for (const auto& item : pool.ImportMedia(a_importer)) {
                if (!item) continue;
                const std::string chemin = item.GetClipProperty("File Path");
                if (!chemin.empty()) imp.index.emplace(cle_chemin(chemin), item);
            }
        }
        for (const auto& c : s.clips) {
            if (!imp.index.count(cle_chemin(c.string())) && signales.insert(c.string()).second)
                imp.non_importes.push_back(c.filename().string());
        }
        // Refused and already known clips count too, so the progress reaches the total.
        fait += static_cast<int>(s.clips.size());
        if (progression) progression(fait, total, s.nom);
    }
    return imp;
}

// Keeps the section's order but leaves out clips the index lacks, so positions here need not match
// those in s.clips.
std::vector<MediaPoolItem> items_de(const Section& s, const std::map<std::string, MediaPoolItem>& index) {
    std::vector<MediaPoolItem> out;
    for (const auto& c : s.clips)
        if (auto it = index.find(cle_chemin(c.string())); it != index.end()) out.push_back(it->second);
    return out;
}

// Finds a clip's proxy by name, then by duration, since several files can share one name. Gives
// the number of links Resolve accepted.
int lier_proxys(const fs::path& racine, const std::vector<MediaPoolItem>& items, const Monde& m) {
    const auto groupes = proxys_du_rangement(racine);
    if (groupes.empty()) return 0;
    int liens = 0;
    for (const auto& item : items) {
        const fs::path chemin = item.GetClipProperty("File Path");
        std::string cle = majuscules_ascii(chemin.stem().string());
        const std::string repare = "_REPARE";
        // A "_REPARE" ending is dropped so that the file finds the proxy filed under the rest of
        // its name: "C001_repare.mov" gives "C001_REPARE", then "C001". The size test keeps a file
        // named just "_REPARE" from ending with an empty key.
        if (cle.size() > repare.size() && cle.compare(cle.size() - repare.size(), repare.size(), repare) == 0)
            cle.resize(cle.size() - repare.size());
        auto it = groupes.find(cle);
        if (it == groupes.end()) continue;
        try {
            const double d = m.duree(chemin.string());
            for (const auto& candidat : it->second) {
                // The first candidate within 1.0 of the clip's duration is the one tried: for
                // 12.4, 13.1 passes and 13.6 does not. The search ends there even if Resolve
                // refuses the link.
                if (std::fabs(m.duree(candidat.string()) - d) <= 1.0) {
                    if (item.LinkProxyMedia(candidat.string())) ++liens;
                    break;
                }
            }
        } catch (const std::exception&) {
            // no proxy for this clip
        }
    }
    return liens;
}

// Dates are read in parallel, each into its own slot, and the map is filled afterwards by one
// thread, so no lock is needed. A clip whose date is missing or unreadable has no entry.
HeuresDeTournage heures(const std::vector<Section>& sections, const Monde& m) {
    std::vector<std::string> chemins;
    for (const auto& s : sections)
        for (const auto& c : s.clips) chemins.push_back(c.string());
    std::vector<std::optional<double>> dates(chemins.size());
    en_parallele(chemins.size(), OUVRIERS_SONDES, [&](std::size_t i) {
        try {
            dates[i] = m.date(chemins[i]);
        } catch (const std::exception&) {
            dates[i] = std::nullopt;
        }
    });
    HeuresDeTournage h;
    for (std::size_t i = 0; i < chemins.size(); ++i)
        if (dates[i]) h[chemins[i]] = *dates[i];
    return h;
}

// What is read from the files themselves: their pictures and, when cutting, their measurement.
// It needs no answer from Resolve, so it runs while Resolve imports.
struct Sondage {
    // Both stay empty for a file passed over after an abandon; mesure also stays empty when not
    // cutting.
    std::optional<std::int64_t> images;
    std::optional<MesurePlan> mesure;
};
using Sondages = std::map<std::string, Sondage>;  // by cle_chemin of the file's path

bool drapeau_broll(const Section& s) { return est_broll(s); }
// B-roll wins over speech. In a conference, a section for which _mix gives nothing is treated as
// speech even if est_parole says no.
bool drapeau_parole(const Section& s, bool conference) {
    return !est_broll(s) && (est_parole(s) || (conference && _mix(s).empty()));
}

// Lists each file once, even when several sections hold it; the flags then come from the first of
// them. Workers write to separate slots of a vector sized beforehand, and the map is built when
// they have finished.
Sondages sonder_fichiers(const std::vector<Section>& sections, bool conference, bool couper, const Monde& m,
                         const std::atomic<bool>& abandon) {
    struct Tache {
        std::string chemin;
        bool broll, parole;
    };
    std::vector<Tache> taches;
    std::set<std::string> vus;
    for (const auto& s : sections)
        for (const auto& c : s.clips)
            if (vus.insert(cle_chemin(c.string())).second)
                taches.push_back({c.string(), drapeau_broll(s), drapeau_parole(s, conference)});
    std::vector<Sondage> faits(taches.size());
    en_parallele(taches.size(), couper ? OUVRIERS_MESURE : OUVRIERS_SONDES, [&](std::size_t i) {
        // Tested before each file, so a file already started is finished and the remaining ones
        // are passed over quickly.
        if (abandon) return;
        if (couper) {
            try {
                faits[i].mesure = m.mesureur(taches[i].chemin, taches[i].broll, taches[i].parole);
            } catch (const std::exception&) {
                // A default measurement instead of none: monter measures again when mesure is
                // empty, which would repeat the failure there, outside this catch.
                faits[i].mesure = MesurePlan{};
            }
            // The measuring probe counted the pictures already: no second run of ffprobe.
            if (faits[i].mesure->images) {
                faits[i].images = faits[i].mesure->images;
                return;
            }
        }
        try {
            faits[i].images = m.compter_images(taches[i].chemin);
        } catch (const std::exception&) {
            faits[i].images = std::nullopt;
        }
    });
    Sondages out;
    for (std::size_t i = 0; i < taches.size(); ++i) out.emplace(cle_chemin(taches[i].chemin), std::move(faits[i]));
    return out;
}

// What Resolve and the file say of each clip's pictures, read once per clip.
std::map<std::string, ClipAPlacer> decrire(const std::vector<MediaPoolItem>& items, const Sondages& sondages,
                                           const Monde& m) {
    std::vector<ClipAPlacer> clips(items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        ClipAPlacer& c = clips[i];
        c.item = items[i];
        c.chemin = items[i].GetClipProperty("File Path");
        c.nom = fs::path(c.chemin).filename().string();
        c.fps = source_fps(items[i], 25.0);
        c.images_clip = images_du_clip(items[i]).value_or(0);
    }
    en_parallele(clips.size(), OUVRIERS_SONDES, [&](std::size_t i) {
        if (auto it = sondages.find(cle_chemin(clips[i].chemin)); it != sondages.end()) {
            // Taken even when the count is empty: a file whose probe failed is not probed a second
            // time.
            clips[i].images_reelles = it->second.images;
            return;
        }
        try {  // Resolve names the file otherwise than the disk walk did
            clips[i].images_reelles = m.compter_images(clips[i].chemin);
        } catch (const std::exception&) {
            clips[i].images_reelles = std::nullopt;
        }
    });
    std::map<std::string, ClipAPlacer> par_cle;
    for (auto& c : clips) par_cle.emplace(cle_chemin(c.chemin), std::move(c));
    return par_cle;
}

// Every placed record counts, not the first one only: a re-run may add clips of another rate.
std::string avertissement_cadences(const std::vector<Plan>& plans_places, double fps_timeline) {
    std::set<std::string> autres;
    for (const auto& p : plans_places) {
        // A whole ratio (50 on 25, 25 on 50) keeps every cut on a frame; others round.
        const double q = p.fps_source > fps_timeline ? p.fps_source / fps_timeline : fps_timeline / p.fps_source;
        // 30 on 25 gives 1.2, which is 0.2 from a whole number, so 30 is listed. The small
        // tolerance absorbs floating-point error.
        if (std::fabs(q - std::round(q)) < 0.001) continue;
        autres.insert(texte_cadence(p.fps_source));
    }
    if (autres.empty()) return {};
    std::string liste;
    for (const auto& a : autres) liste += (liste.empty() ? "" : ", ") + a;
    return "Des plans tournés à " + liste + " i/s sont posés sur une timeline à " + texte_cadence(fps_timeline) +
           " i/s : Resolve les convertit en arrondissant, vérifie leurs raccords.";
}

}  // namespace

json ResumeMontage::en_json() const {
    json j = {{"avertissement", avertissement ? json(*avertissement) : json(nullptr)},
              {"calques", calques},
              {"projet", projet},
              {"timeline", timeline},
              {"sections", sections},
              {"clips", clips},
              {"marqueurs", marqueurs},
              {"cadence", cadence},
              {"conformes", conformes},
              {"ralentis", ralentis},
              {"rognes", rognes},
              {"ecartes", ecartes},
              {"sols", sols},
              {"transcrits", transcrits},
              {"phrases", phrases},
              {"document", document},
              {"chutes", chutes},
              {"timeline_chutes", timeline_chutes},
              {"proxys", proxys},
              {"passages", passages},
              {"non_importes", non_importes},
              {"manquants", manquants},
              {"ralentis_a_la_main", ralentis_a_la_main},
              {"remarques", remarques}};
    return j;
}

ResumeMontage monter(const fs::path& racine, const OptionsMontage& options, const Progression& progression) {
    // The folder first: a wrong folder is told before Resolve is even looked for.
    lire_rangement(racine);
    // The sections read above are dropped: the other overload reads the folder again, once Resolve
    // is reached.
    return monter(bootstrap_resolve(true), racine, options, progression);
}

// Order matters here: the bins come from the sections as read, the rate from the imported clips,
// the timeline from the rate, and the final figures from the track as reread after a save.
ResumeMontage monter(const Resolve& resolve, const fs::path& racine, const OptionsMontage& options,
                     const Progression& progression) {
    const Monde m = monde(options);
    std::vector<Section> sections = lire_rangement(racine);
    const bool conference = est_conference(sections);
    std::atomic<bool> abandon{false};
    // sections is captured by copy because a conference replaces it further down while this may
    // still be running. The others are captured by reference: they are declared earlier or belong
    // to the caller, so they outlive the task.
    auto en_fond = std::async(std::launch::async, [sections, conference, &options, &m, &abandon] {
        return sonder_fichiers(sections, conference, options.couper, m, abandon);
    });
    // Whatever happens below, the background work stops (after its clips in progress) before
    // this function leaves.
    struct Attente {
        // Declared after en_fond, hence destroyed before it: the flag is raised before the
        // future's own destructor blocks on the task. Without it, an early throw would wait for
        // the whole folder to be probed. Once get() has been called the future is no longer valid
        // and there is nothing to wait for.
        std::future<Sondages>& f;
        std::atomic<bool>& abandon;
        ~Attente() {
            abandon = true;
            if (f.valid()) f.wait();
        }
    } attente{en_fond, abandon};
    ProjectManager pm = resolve.GetProjectManager();
    if (!pm) throw ResolveConnectionError(MESSAGE_CONNEXION_IMPOSSIBLE);
    resolve.OpenPage("media");

    ResumeMontage r;
    const std::string nom_dossier = nom_racine(racine);
    r.projet = options.projet.empty() ? nom_dossier : options.projet;
    Project projet = ouvrir_projet(pm, r.projet);
    MediaPool pool = projet.GetMediaPool();
    if (!pool) throw ResolveConnectionError(MESSAGE_CONNEXION_IMPOSSIBLE);

    Import imp = importer(pool, sections, progression);
    r.non_importes = imp.non_importes;
    std::vector<MediaPoolItem> tous;
    {
        std::set<std::string> vus;
        for (const auto& s : sections)
            for (const auto& item : items_de(s, imp.index))
                if (vus.insert(item.GetClipProperty("File Path")).second) tous.push_back(item);
    }
    // Clips found in the pool from an earlier run count as well, so this stops the work when there
    // is nothing at all to place.
    if (tous.empty()) {
        throw MontageImpossible(
            "Resolve n'a importé aucun clip." +
            (r.non_importes.empty() ? std::string() : " Refusés : " + liste_courte(r.non_importes) + "."));
    }

    r.proxys = lier_proxys(racine, tous, m);
    if (r.proxys > 0) projet.SetSetting("perfProxyMediaMode", "1");

    // After the import, so the bins keep the sections as read from disk; the new sections find
    // their items through the same index.
    if (conference) sections = entrelacer(sections, heures(sections, m));

    const fondation::ChoixCadence choix = cadence_du_montage(clips_a_cadencer(tous), options.cadence);
    r.cadence = choix.cadence.valeur();
    r.conformes = choix.autres;
    if (!choix.autres.empty()) r.remarques.push_back(remarque_cadence(choix));
    const std::string cadence = texte_cadence(r.cadence);
    // Both settings precede the timeline's creation, since Resolve fixes a timeline's frame rate
    // when it is created.
    projet.SetSetting("timelineFrameRate", cadence);
    projet.SetSetting("timelinePlaybackFrameRate", cadence);

    pool.SetCurrentFolder(pool.GetRootFolder());
    Timeline timeline = nouvelle_timeline(projet, pool, nom_dossier + " — montage", cadence);
    if (!timeline) throw MontageImpossible("Resolve refuse de créer la timeline.");
    r.timeline = timeline.GetName();

    // Waits for the probes still running and rethrows what escaped them.
    const Sondages sondages = en_fond.get();
    const auto clips = decrire(tous, sondages, m);
    int total = 0, fait = 0;
    for (const auto& s : sections) total += static_cast<int>(items_de(s, imp.index).size());

    // One Poseur serves all the sections, so what it learns about an end equal to "Frames" in one
    // is used in the next.
    Poseur poseur(pool, timeline, r.cadence);
    std::vector<SectionPlacee> placees;
    std::vector<std::vector<Plan>> plans_par_section;
    std::vector<Plan> chutes;
    for (const auto& s : sections) {
        std::vector<ClipAPlacer> a_placer;
        for (const auto& item : items_de(s, imp.index)) {
            auto it = clips.find(cle_chemin(item.GetClipProperty("File Path")));
            if (it != clips.end()) a_placer.push_back(it->second);
        }
        if (a_placer.empty()) continue;
        std::vector<Plan> plans;
        if (options.couper) {
            std::vector<MesurePlan> mesures;
            for (const auto& c : a_placer) {
                // Missing when Resolve reports a path whose key differs from the one read on disk;
                // the clip is then measured here, which keeps mesures in step with a_placer, index
                // for index.
                auto it = sondages.find(cle_chemin(c.chemin));
                mesures.push_back(it != sondages.end() && it->second.mesure
                                      ? *it->second.mesure
                                      : m.mesureur(c.chemin, drapeau_broll(s), drapeau_parole(s, conference)));
            }
            Coupes c = _segments_coupes(a_placer, mesures, progression, fait, total);
            plans = std::move(c.gardes);
            r.rognes += c.rognes;
            r.ecartes += c.ecartes;
            r.sols += c.sols;
            for (auto& p : c.chutes) chutes.push_back(std::move(p));
        } else {
            for (const auto& c : a_placer) plans.push_back(c.entier());
        }
        // A section with no piece kept is left out of both placees and plans_par_section, which
        // must stay parallel: index k means the same section in each.
        if (plans.empty()) continue;
        auto poses = poseur.poser(plans);
        placees.push_back({s, std::move(poses)});
        plans_par_section.push_back(std::move(plans));
    }

    // Only what a read after saving shows counts.
    {
        // A single save and read serve all the sections. With 3 sections, plan 4 of section 1
        // becomes 4 * 3 + 1 = 13; 13 % 3 gives back section 1 and 13 / 3 gives plan 4. Without any
        // section both loops are empty and nothing is divided by zero.
        std::vector<Pose> toutes;
        std::vector<std::size_t> section_de;
        for (std::size_t k = 0; k < placees.size(); ++k) {
            for (auto& p : placees[k].poses) {
                p.plan = p.plan * placees.size() + k;  // section folded into the index, unfolded below
                toutes.push_back(p);
            }
            placees[k].poses.clear();
        }
        for (auto& p : verifier_apres_sauvegarde(pm, timeline, toutes)) {
            const std::size_t k = p.plan % placees.size();
            p.plan /= placees.size();
            placees[k].poses.push_back(std::move(p));
        }
    }
    std::vector<Plan> plans_places;
    std::vector<Pose> cibles;
    std::vector<std::string> noms_cibles;
    for (std::size_t k = 0; k < placees.size(); ++k) {
        const auto& placee = placees[k];
        const auto& plans = plans_par_section[k];
        std::set<std::size_t> trouves;
        for (const auto& p : placee.poses) {
            trouves.insert(p.plan);
            plans_places.push_back(plans[p.plan]);
            if (est_broll(placee.section) && cadence_a_ralentir(plans[p.plan].fps_source)) {
                cibles.push_back(p);
                noms_cibles.push_back(plans[p.plan].nom);
            }
        }
        // Pieces are compared by index, not by name: a clip cut in three can be listed up to three
        // times.
        for (std::size_t i = 0; i < plans.size(); ++i)
            if (!trouves.count(i)) r.manquants.push_back(plans[i].nom);
    }
    for (const auto& p : placees) {
        if (p.poses.empty()) continue;
        ++r.sections;
        // Counts placed pieces, so a clip cut in two adds 2.
        r.clips += static_cast<int>(p.poses.size());
        if (conference && _mix(p.section).empty()) ++r.passages;
    }

    // Comes after the verification, which compares lengths with those noted at placement: a
    // changed speed could make a shot look lost.
    const Ralentis ralentis = ralentir_brolls(timeline, cibles, noms_cibles);
    r.ralentis = ralentis.appliques;
    r.ralentis_a_la_main = ralentis.a_la_main;
    r.marqueurs = habiller(timeline, placees);

    if (!chutes.empty()) {
        try {
            TimelineChutes tc = _timeline_des_chutes(projet, pool, r.timeline, cadence, r.cadence, chutes);
            r.timeline_chutes = tc.nom;
            r.chutes = tc.nom.empty() ? 0 : tc.placees;
            if (tc.nom.empty()) r.remarques.push_back("La timeline des chutes n'a pas pu être créée.");
        } catch (const std::exception& e) {
            r.remarques.push_back(std::string("La timeline des chutes n'a pas pu être créée : ") + e.what());
        }
        // Done whether the step succeeded or threw, so the steps below find the assembly current.
        projet.SetCurrentTimeline(timeline);
    }

    if (options.transcrire) {
        std::vector<SectionPlacee> paroles;
        for (const auto& p : placees)
            if (!p.poses.empty() && est_parole(p.section)) paroles.push_back(p);
        if (!paroles.empty()) {
            try {
                Transcription t = m.transcription(timeline, paroles, progression);
                r.transcrits = t.transcrits;
                r.phrases = t.phrases;
                r.document = t.document;
                r.remarques.insert(r.remarques.end(), t.remarques.begin(), t.remarques.end());
            } catch (const std::exception& e) {
                r.remarques.push_back(std::string("Transcription non faite : ") + e.what() + ".");
            }
        }
    }

    if (options.calques && !conference) {
        try {
            // The step hands back the timeline to use from here on; if it throws, the assignment
            // does not happen and the previous handle stays in use.
            timeline = m.calques_colo(resolve, projet, timeline);
            r.calques = "V5 bandes · V4 arbre à nœuds";
        } catch (const std::exception& e) {
            r.calques = std::string("calques non posés : ") + e.what();
        }
    }

    // The earlier save came before the slow motion, markers, scraps and layers; this one keeps
    // them.
    pm.SaveProject();
    resolve.OpenPage("edit");
    std::vector<std::string> avertissements;
    if (auto a = cadence_de_lecture(projet, timeline)) avertissements.push_back(*a);
    // Works from the plans found after the save, so a shot that did not stay raises no warning.
    if (auto a = avertissement_cadences(plans_places, r.cadence); !a.empty()) avertissements.push_back(a);
    if (!avertissements.empty()) {
        std::string t;
        for (const auto& a : avertissements) t += (t.empty() ? "" : "\n") + a;
        r.avertissement = t;
    }
    if (!r.non_importes.empty())
        r.remarques.push_back("Clips non importés par Resolve : " + liste_courte(r.non_importes) + ".");
    if (!r.manquants.empty())
        r.remarques.push_back("Plans absents de la timeline après l'enregistrement : " + liste_courte(r.manquants) +
                              ".");
    if (!r.ralentis_a_la_main.empty()) {
        r.remarques.push_back(
            std::string(ralentis.appel_absent ? "Cette version de Resolve ne règle pas la vitesse par script"
                                              : "Resolve n'a pas appliqué le ralenti") +
            " : B-rolls 50 i/s laissés à 100 %, à ralentir à la main : " + liste_courte(r.ralentis_a_la_main) + ".");
    }
    return r;
}

}  // namespace vireline::ostravel::montage
