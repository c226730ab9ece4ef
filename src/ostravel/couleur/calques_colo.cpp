/*
 * Puts colour layers on a Resolve timeline by exporting it, editing the archive and importing the
 * result as a new timeline. The original is renamed and kept, and the new one becomes current only
 * after its items compare equal to those read before the export. The look and the band crop are
 * then set through Resolve's live objects, not in the archive. Other entry points change the
 * look's strength on existing layers, remove the layers, or capture a graded clip as the user's
 * own tree template. They all recognise layers by item name, so a renamed layer is no longer
 * treated as ours.
 */
#include "ostravel/couleur/calques_colo.h"

#include <algorithm>
#include <cctype>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>

#include "ostravel/couleur/calques_archive.h"
#include "ostravel/couleur/dosage_lut.h"
#include "ostravel/couleur/dossiers_colo.h"
#include "ostravel/couleur/luts_resolve.h"
#include "ostravel/couleur/modele_calque.h"
#include "ostravel/fondation/dossier_temporaire.h"
#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;
using nlohmann::json;
using namespace resolve;

namespace {

// Track numbers are 1-based, as Resolve counts them. V4 takes the node tree layers, cut around the
// spared shots; V5 takes one layer over the whole timeline.
constexpr int PISTE_ARBRE = 4;
constexpr int PISTE_BANDES = 5;
constexpr int ETAPES = 5;

bool est_notre_calque(const TimelineItem& it) {
    const std::string nom = it.GetName();
    return nom == NOM_CALQUE_BANDES || nom == NOM_CALQUE_LOOK;
}

fs::path dossier_lut(const OptionsCalques& o) {
    return o.dossier_lut.empty() ? dossier_lut_resolve(o.env) : o.dossier_lut;
}
fs::path modeles_utilisateur(const OptionsCalques& o) {
    return o.modeles_utilisateur.empty() ? dossier_modeles_utilisateur(o.env) : o.modeles_utilisateur;
}
// The user's folder given here is the one capturer_arbre writes to, which is how a captured tree
// can serve in a later poser_calques.
fs::path modele(const char* nom, const OptionsCalques& o) {
    return chemin_modele(nom, modeles_utilisateur(o), o.modeles.empty() ? dossier_modeles() : o.modeles);
}

// Items with no pool clip behind them, such as titles and generators, give an empty path.
std::string chemin_media(const TimelineItem& it) {
    const MediaPoolItem m = it.GetMediaPoolItem();
    return m ? m.GetClipProperty("File Path") : std::string();
}

// What the timeline holds, item by item, without our layers: what a re-import must give back.
struct ItemLu {
    std::string type;
    int piste = 0;
    std::string nom;
    std::int64_t debut = 0, fin = 0;
    // Compares field by field in declaration order; contenu() sorts with it and poser_calques
    // compares whole lists with it.
    auto operator<=>(const ItemLu&) const = default;
};

// Our layers are left out so that a timeline that already had some still compares equal to its
// re-import, whose layers are new. Sorting makes the comparison independent of the order in which
// Resolve lists the items.
std::vector<ItemLu> contenu(const Timeline& t) {
    std::vector<ItemLu> out;
    for (const std::string type : {"video", "audio"})
        for (int p = 1; p <= t.GetTrackCount(type); ++p)
            for (const auto& it : t.GetItemListInTrack(type, p))
                if (type != "video" || !est_notre_calque(it))
                    out.push_back({type, p, it.GetName(), it.GetStart(), it.GetEnd()});
    std::sort(out.begin(), out.end());
    return out;
}

// A track beyond the last one gives an empty list, so callers can ask for V4 or V5 on a shorter
// timeline.
std::vector<TimelineItem> nos_calques(const Timeline& t, int piste) {
    std::vector<TimelineItem> out;
    if (piste > t.GetTrackCount("video")) return out;
    for (const auto& it : t.GetItemListInTrack("video", piste))
        if (est_notre_calque(it)) out.push_back(it);
    return out;
}

void clips_du_pool(const Folder& d, std::vector<MediaPoolItem>& out, int profondeur = 0) {
    // The depth limit stops the recursion if the folders nest too deeply.
    if (!d || profondeur > 64) return;
    for (const auto& c : d.GetClipList()) out.push_back(c);
    for (const auto& s : d.GetSubFolderList()) clips_du_pool(s, out, profondeur + 1);
}

std::set<std::string> ids_du_pool(const MediaPool& pool) {
    std::vector<MediaPoolItem> clips;
    clips_du_pool(pool.GetRootFolder(), clips);
    std::set<std::string> ids;
    for (const auto& c : clips) ids.insert(c.GetUniqueId());
    return ids;
}

// The pool clips our import added (media copies), except the timelines' own entries and the
// copies the new timeline's items use: deleting those would take the shots off it.
int retirer_doublons(const MediaPool& pool, const std::set<std::string>& avant, const Timeline* nouvelle) {
    // With a null `nouvelle` no clip counts as used, so every non-timeline clip added since
    // `avant` goes; that is what the rollback paths of poser_calques need.
    std::set<std::string> utilises;
    if (nouvelle)
        for (const std::string type : {"video", "audio"})
            for (int p = 1; p <= nouvelle->GetTrackCount(type); ++p)
                for (const auto& it : nouvelle->GetItemListInTrack(type, p))
                    if (const MediaPoolItem m = it.GetMediaPoolItem()) utilises.insert(m.GetUniqueId());
    std::vector<MediaPoolItem> clips, doublons;
    clips_du_pool(pool.GetRootFolder(), clips);
    for (const auto& c : clips) {
        const std::string id = c.GetUniqueId();
        if (avant.count(id) || utilises.count(id) || c.GetClipProperty("Type") == "Timeline") continue;
        doublons.push_back(c);
    }
    // Returns 0 when Resolve refuses the deletion, so the count reports clips really removed.
    if (doublons.empty() || !pool.DeleteClips(doublons)) return 0;
    return static_cast<int>(doublons.size());
}

// Tries the base name, then the base followed by 2, 3 and so on: if "A" and "A 2" are taken, the
// result is "A 3".
std::string nom_libre(const Project& projet, const std::string& base) {
    std::set<std::string> pris;
    for (int i = 1; i <= projet.GetTimelineCount(); ++i)
        if (const Timeline t = projet.GetTimelineByIndex(i)) pris.insert(t.GetName());
    if (!pris.count(base)) return base;
    for (int n = 2;; ++n)
        if (std::string nom = base + " " + std::to_string(n); !pris.count(nom)) return nom;
}

// A file name Resolve will name the imported timeline after: the timeline's own name when it
// can be one (the name is set again after the import in any case).
std::string nom_de_fichier(const std::string& nom) {
    std::string out;
    // Where char is signed, the bytes of accented UTF-8 letters are negative; without the cast
    // they would pass the < 32 test and become underscores. "a/b:c" gives "a_b_c".
    for (char c : nom) out += (c == '/' || c == '\\' || c == ':' || static_cast<unsigned char>(c) < 32) ? '_' : c;
    if (out.empty() || out == "." || out == "..") out = "timeline";
    return out;
}

// A rate setting: a number, or text such as "29.97" or "29.97 DF" (drop frame).
std::optional<double> cadence_lue(const std::string& texte) {
    // Zero, negative and unreadable rates all give no value, which lets the caller move on to its
    // next source.
    if (auto r = fondation::lire_reel_debut(texte); r && *r > 0) return r;
    return std::nullopt;
}

std::optional<std::int64_t> hauteur_lue(const std::string& texte) {
    if (auto v = fondation::lire_reel(texte); v && *v >= 1) return static_cast<std::int64_t>(*v);
    return std::nullopt;
}

// The timeline's height: its own setting, else the project's, else the tallest shot of V1.
std::optional<std::int64_t> hauteur_timeline(const Project& projet, const Timeline& t) {
    if (auto h = hauteur_lue(t.GetSetting("timelineResolutionHeight"))) return h;
    if (auto h = hauteur_lue(projet.GetSetting("timelineResolutionHeight"))) return h;
    std::optional<std::int64_t> plus_haute;
    for (const auto& it : t.GetItemListInTrack("video", 1)) {
        const MediaPoolItem m = it.GetMediaPoolItem();
        if (!m) continue;
        // The height is what follows the first "x": "3840x2160" gives 2160. Shots without a pool
        // clip or without an "x" are passed over.
        const std::string r = m.GetClipProperty("Resolution");
        const auto x = r.find('x');
        if (x == std::string::npos) continue;
        if (auto h = hauteur_lue(r.substr(x + 1)); h && (!plus_haute || *h > *plus_haute)) plus_haute = h;
    }
    return plus_haute;
}

// The dosed look on our tree layers of V4: on the node labelled "LUT/Look", else the last.
int poser_look(const Project& projet, const Timeline& t, const std::string& relatif, const fs::path& maitre) {
    // Refreshed before anything is applied, so that a LUT file added since Resolve last read its
    // folders can be found by its relative path.
    projet.RefreshLUTList();
    int faits = 0;
    for (const auto& it : nos_calques(t, PISTE_ARBRE)) {
        const NodeGraph g = it.GetNodeGraph();
        const int n = g ? g.GetNumNodes() : 0;
        // A layer with fewer than two nodes is not a tree: it is left alone and not counted, which
        // is how doser_calques can end up with 0.
        if (n < 2) continue;
        // Starts on the last node and moves to the first one bearing the label: with 5 nodes and
        // the label on node 3, the target is 3.
        int cible = n;
        for (int i = 1; i <= n; ++i)
            if (g.GetNodeLabel(i) == NOEUD_LUT) {
                cible = i;
                break;
            }
        if (!poser_lut(g, cible, relatif, maitre)) throw std::runtime_error("Resolve refuse le LUT " + relatif);
        ++faits;
    }
    return faits;
}

// Fills the caller's context as well, so that the project that is later saved belongs to the same
// reading as the timeline returned.
Timeline timeline_courante(const Resolve& resolve, ProjectContext& ctx) {
    ctx = get_context(resolve, false);
    if (!ctx.timeline) throw ResolveConnectionError("Ouvre d'abord une timeline dans DaVinci Resolve.");
    return ctx.timeline;
}

}  // namespace

// Heights up to and including 1200 take the HD crop: 1080 gives CROP_HD, 2160 gives CROP_4K.
double crop_pour(std::int64_t hauteur) { return hauteur > 1200 ? CROP_4K : CROP_HD; }

// Matches the start of the name or the name of the folder directly above the file, in either case:
// "dji_0012.mp4" matches, and so does a clip lying in "Rushes drone". Folders higher up are not
// looked at. poser_calques leaves the matching shots without a tree layer.
bool est_rec709(const std::string& nom, const fs::path& chemin) {
    const std::string n = majuscules_ascii(nom);
    for (const char* p : {"DJI_", "DJI-", "MAVIC", "AVATA"})
        if (n.rfind(p, 0) == 0) return true;
    return majuscules_ascii(chemin.parent_path().filename().string()).find("DRONE") != std::string::npos;
}

// Returns the parts of `entier` that no spared range covers, as (start, duration) although the
// inputs are (start, end). A cursor moves over the sorted ranges: for 0-100 with 20-30 and 25-40
// spared, it emits (0, 20), goes to 30, then to 40, and ends with (40, 60).
std::vector<std::pair<std::int64_t, std::int64_t>> segments(
    std::pair<std::int64_t, std::int64_t> entier, std::vector<std::pair<std::int64_t, std::int64_t>> epargnes) {
    // The single pass depends on this order: a range that started earlier but came later would
    // find its start already behind the cursor.
    std::sort(epargnes.begin(), epargnes.end());
    std::vector<std::pair<std::int64_t, std::int64_t>> out;
    std::int64_t curseur = entier.first;
    for (const auto& [debut, fin] : epargnes) {
        if (fin <= curseur) continue;
        if (debut > curseur) out.emplace_back(curseur, std::min(debut, entier.second) - curseur);
        curseur = std::max(curseur, fin);
        if (curseur >= entier.second) break;
    }
    if (curseur < entier.second) out.emplace_back(curseur, entier.second - curseur);
    // An empty `entier` can leave a piece of no length: 10-10 with 20-30 spared emits (10, 0),
    // which is dropped here.
    out.erase(std::remove_if(out.begin(), out.end(), [](const auto& s) { return s.second <= 0; }), out.end());
    return out;
}

// Works in phases: checks and readings that change nothing, export and archive editing in a
// temporary folder, then rename, import and verification with a rollback, and finally grading and
// saving. A new check that can refuse the job belongs before the rename, since after it the
// original's name has to be restored.
PoseCalques poser_calques(const Resolve& resolve, const Timeline& donnee, int dosage,
                          const ProgressionCalques& progression, const OptionsCalques& options) {
    auto etape = [&](int n, const std::string& texte) {
        if (progression) progression(n, ETAPES, texte);
    };
    ProjectContext ctx = get_context(resolve, false);
    const Timeline tl = donnee ? donnee : ctx.timeline;
    if (!tl) throw ResolveConnectionError("Ouvre d'abord une timeline dans DaVinci Resolve.");
    const int dose = dosage_borne(dosage);

    // Everything that can fail without Resolve is checked before anything changes.
    const ModeleCalque bandes = ModeleCalque::lire(modele(MODELE_CALQUE, options), SorteModele::calque);
    const ModeleCalque arbre = ModeleCalque::lire(modele(MODELE_ARBRE, options), SorteModele::arbre);
    const fs::path maitre = dossier_lut(options);
    const std::string lut = lut_dose(dose, maitre);

    // Kept from here on because the original timeline is renamed before the import, and the new
    // one must end up with this name.
    const std::string nom = tl.GetName();
    const std::int64_t debut = tl.GetStartFrame(), fin = tl.GetEndFrame();
    const auto v1 = tl.GetItemListInTrack("video", 1);
    if (v1.empty()) throw std::runtime_error("V1 est vide : rien à étalonner.");
    std::vector<std::pair<std::int64_t, std::int64_t>> epargnes;
    for (const auto& it : v1)
        if (est_rec709(it.GetName(), chemin_media(it))) epargnes.emplace_back(it.GetStart(), it.GetEnd());
    // An editor's item on V4 or V5 stops the job here, before the export; our own earlier layers
    // are accepted, since retirer_calques takes them out of the archive.
    for (int piste : {PISTE_ARBRE, PISTE_BANDES}) {
        if (piste > tl.GetTrackCount("video")) continue;
        for (const auto& it : tl.GetItemListInTrack("video", piste))
            if (!est_notre_calque(it))
                throw std::runtime_error("La piste V" + std::to_string(piste) + " porte « " + it.GetName() +
                                         " », qui n'est pas un calque de Vireline : déplace-le sur une autre piste, "
                                         "puis relance. Rien n'a changé.");
    }
    const auto morceaux = segments({debut, fin}, epargnes);
    // Read before the export, as the reference against which the imported timeline is compared.
    const std::vector<ItemLu> origine = contenu(tl);
    // The rate is looked for in the timeline's settings, then the project's, then the archive
    // further down; if all fail, 0 is passed.
    std::optional<double> cadence = cadence_lue(tl.GetSetting("timelineFrameRate"));
    if (!cadence) cadence = cadence_lue(ctx.project.GetSetting("timelineFrameRate"));

    etape(1, "préparation des pistes");
    // Has to stay in scope until the import is over, since Resolve reads the .drt from this
    // folder.
    fondation::DossierTemporaire dossier("vireline_calques_");
    const fs::path drt = dossier / (nom_de_fichier(nom) + ".drt");

    etape(2, "écriture des calques");
    std::error_code ec;
    if (!tl.Export(drt.string(), resolve.EXPORT_DRT()) || !fs::is_regular_file(drt, ec))
        throw std::runtime_error("l'export de la timeline a échoué");
    {
        ArchiveResolve archive = ArchiveResolve::lire(drt);
        const std::string entree = entree_sequence(archive, tl.GetUniqueId(), nom);
        pugi::xml_document* sequence = archive.document(entree);
        // Has to come before injecter, which would take the earlier layers for items in the way
        // and throw.
        retirer_calques(*sequence);
        // Cuts the 13 characters of "SeqContainer/" and the 4 of ".xml": "SeqContainer/ab12.xml"
        // gives "ab12".
        const std::string id_conteneur = entree.substr(13, entree.size() - 13 - 4);
        if (!cadence)  // neither setting answered: the rate the archive gives its sequence
            for (const auto& ta : archive.timelines())
                if (ta.id_conteneur == id_conteneur) cadence = ta.cadence;
        while (pistes_video(*sequence) < PISTE_BANDES) archive.ajouter_piste(id_conteneur, TypePisteArchive::video);
        // The layers hold pointers to `arbre` and `bandes`, which therefore have to outlive the
        // injection.
        std::vector<Calque> sur_v4;
        for (const auto& [d, l] : morceaux) sur_v4.push_back({&arbre, d, l, cadence.value_or(0)});
        // The V5 layer runs from the first frame to the last, across the spared shots too; only V4
        // has gaps.
        injecter(*sequence,
                 {{PISTE_ARBRE, sur_v4}, {PISTE_BANDES, {{&bandes, debut, fin - debut, cadence.value_or(0)}}}});
        archive.ecrire(drt);  // the exported archive's own <ProjectVersion> stays: it gates older builds
    }

    etape(3, "réimport de la timeline");
    const Project projet = ctx.project;
    const MediaPool pool = projet.GetMediaPool();
    const std::string avant = nom_libre(projet, nom + SUFFIXE_AVANT);
    // Renaming the original frees its name for the imported timeline and keeps it in the project
    // as the state before the layers.
    if (!tl.SetName(avant))
        throw std::runtime_error("Resolve refuse de renommer la timeline « " + nom + " ». Rien n'a changé.");
    // Taken just before the import, so that a clip whose id is not in this set can be put down to
    // the import.
    const std::set<std::string> pool_avant = ids_du_pool(pool);
    const Timeline nouvelle = pool.ImportTimelineFromFile(drt.string());
    if (!nouvelle) {
        // Import refused: any clips it still added are removed and the original gets its name back
        // before the error goes out.
        retirer_doublons(pool, pool_avant, nullptr);
        tl.SetName(nom);
        throw std::runtime_error("Resolve a refusé la timeline. Rien n'a changé.");
    }
    // Switched to only when every original item came back and the layers are there.
    const bool complete = contenu(nouvelle) == origine &&
                          nos_calques(nouvelle, PISTE_ARBRE).size() == morceaux.size() &&
                          nos_calques(nouvelle, PISTE_BANDES).size() == 1;
    if (!complete) {
        // The rejected timeline is deleted first, because the cleanup that follows spares nothing
        // on its behalf.
        pool.DeleteTimelines({nouvelle});
        retirer_doublons(pool, pool_avant, nullptr);
        tl.SetName(nom);
        projet.SetCurrentTimeline(tl);
        throw std::runtime_error(
            "Resolve a réimporté la timeline sans tous ses plans ou sans les calques. Rien n'a changé.");
    }
    // This time the new timeline is passed, so the media copies its items rely on stay in the
    // pool.
    const int doublons = retirer_doublons(pool, pool_avant, &nouvelle);
    projet.SetCurrentTimeline(nouvelle);
    if (nouvelle.GetName() != nom) nouvelle.SetName(nom);

    etape(4, "pose du look");
    json r{{"timeline", nom}, {"avant", avant}, {"morceaux", morceaux.size()}, {"rec709", epargnes.size()},
           {"dosage", dose},  {"lut", lut},     {"doublons_retires", doublons}};
    // The crop depends on the height, so an unknown height leaves V5 uncropped and adds a remark
    // to the result instead of failing the job.
    if (const auto hauteur = hauteur_timeline(projet, nouvelle)) {
        const double crop = crop_pour(*hauteur);
        for (const auto& it : nos_calques(nouvelle, PISTE_BANDES)) {
            it.SetProperty("CropTop", Valeur(crop));
            it.SetProperty("CropBottom", Valeur(crop));
        }
        r["bandes"] = crop;
    } else {
        r["bandes"] = 0;
        r["remarque"] = "Résolution de la timeline inconnue : bandes noires non posées sur V5.";
    }
    poser_look(projet, nouvelle, lut, maitre);
    int remis = 0;
    for (const auto& it : nouvelle.GetItemListInTrack("video", 1)) {
        const NodeGraph g = it.GetNodeGraph();
        if (!g) continue;
        // Shots on V1 are reset when they have more than one node or a LUT on the first, so that
        // an earlier look does not add to the one on V4. Only resets accepted by Resolve are
        // counted.
        if ((g.GetNumNodes() > 1 || !g.GetLUT(1).empty()) && g.ResetAllGrades()) ++remis;
    }
    r["plans_remis"] = remis;

    etape(5, "sauvegarde");
    ctx.project_manager.SaveProject();
    return {r, nouvelle};
}

// Changes the strength on the layers already in place, without export or import: the LUT for the
// new dose replaces the one on each tree of V4. Having no tree there is an error, and nothing is
// saved in that case.
json doser_calques(const Resolve& resolve, int dosage, const OptionsCalques& options) {
    ProjectContext ctx;
    const Timeline t = timeline_courante(resolve, ctx);
    const int dose = dosage_borne(dosage);
    const fs::path maitre = dossier_lut(options);
    const std::string lut = lut_dose(dose, maitre);
    const int faits = poser_look(ctx.project, t, lut, maitre);
    if (faits == 0) throw std::runtime_error("Aucun arbre à nœuds sur V4 : pose d'abord les calques.");
    ctx.project_manager.SaveProject();
    return {{"timeline", t.GetName()}, {"calques", faits}, {"dosage", dose}, {"lut", lut}};
}

json annuler_calques(const Resolve& resolve, const OptionsCalques&) {
    ProjectContext ctx;
    const Timeline t = timeline_courante(resolve, ctx);
    int retires = 0;
    // Goes through every video track rather than V4 and V5 alone, so layers moved elsewhere by
    // hand are found too.
    for (int piste = 1; piste <= t.GetTrackCount("video"); ++piste) {
        const auto calques = nos_calques(t, piste);
        if (calques.empty()) continue;
        const bool verrouillee = t.GetIsTrackLocked("video", piste);
        // A locked track is opened for the deletion and locked again before the result is tested,
        // so a refusal does not leave it unlocked.
        if (verrouillee) t.SetTrackLock("video", piste, false);
        // The false turns ripple off: the other items keep their place in time.
        const bool ok = t.DeleteClips(calques, false);
        if (verrouillee) t.SetTrackLock("video", piste, true);
        if (!ok) throw std::runtime_error("Resolve refuse de retirer les calques de V" + std::to_string(piste) + ".");
        retires += static_cast<int>(calques.size());
    }
    // The project is saved only if something was removed.
    if (retires) ctx.project_manager.SaveProject();
    return {{"timeline", t.GetName()}, {"retires", retires}};
}

// Turns the earliest clip of a track into the user's tree template: the live clip shows that there
// is a tree, then its XML is taken from an export of the timeline. The timeline itself is not
// changed.
json capturer_arbre(const Resolve& resolve, int piste, const OptionsCalques& options) {
    ProjectContext ctx;
    const Timeline t = timeline_courante(resolve, ctx);
    const std::string refus = "V" + std::to_string(piste) + " ne porte pas d'arbre à nœuds.";
    if (piste < 1 || piste > t.GetTrackCount("video")) throw std::runtime_error(refus);
    const auto items = t.GetItemListInTrack("video", piste);
    if (items.empty()) throw std::runtime_error(refus);
    // Picks the smallest start frame without counting on the order of the list; the emptiness test
    // above is what makes the dereference valid.
    const TimelineItem premier = *std::min_element(
        items.begin(), items.end(), [](const auto& a, const auto& b) { return a.GetStart() < b.GetStart(); });
    const NodeGraph g = premier.GetNodeGraph();
    const int noeuds = g ? g.GetNumNodes() : 0;
    // A single node is not a tree, the same limit as in poser_look, which would pass over such a
    // layer.
    if (noeuds < 2) throw std::runtime_error(refus);

    const std::string nom = t.GetName();
    fondation::DossierTemporaire dossier("vireline_arbre_");
    const fs::path drt = dossier / "arbre.drt";
    std::error_code ec;
    if (!t.Export(drt.string(), resolve.EXPORT_DRT()) || !fs::is_regular_file(drt, ec))
        throw std::runtime_error("l'export de la timeline a échoué");
    const ArchiveResolve archive = ArchiveResolve::lire(drt);
    const pugi::xml_document* sequence = archive.document(entree_sequence(archive, t.GetUniqueId(), nom));
    // The live clip and its XML are matched by track and start frame, not by name, since several
    // clips can share a name.
    const pugi::xml_node element = element_video(*sequence, piste, premier.GetStart());
    if (!element)
        throw std::runtime_error("l'archive exportée ne contient pas le clip « " + premier.GetName() + " » de V" +
                                 std::to_string(piste) + " : rien n'a été capturé.");

    // The element becomes one of our tree layers: named as they are (how `annuler` knows
    // them), and without the pool clip it named in this archive, which a later one lacks.
    pugi::xml_document capture;
    capture.append_child(pugi::node_declaration).append_attribute("version") = "1.0";
    // first_child() is the declaration only because nothing else has been added yet; the element
    // has to be appended after this.
    capture.first_child().append_attribute("encoding") = "UTF-8";
    pugi::xml_node copie = capture.append_copy(element);
    pugi::xml_node clip = copie.child("Sm2TiVideoClip");
    poser_enfant(clip, "Name", NOM_CALQUE_LOOK);
    clip.remove_child("MediaRef");
    const std::string texte = texte_document_xml(capture);
    // The result is dropped: the text is read back as a tree template before it replaces the
    // user's current one.
    ModeleCalque::depuis_texte(texte, SorteModele::arbre, "arbre capturé sur V" + std::to_string(piste));

    const fs::path cible = modeles_utilisateur(options) / MODELE_ARBRE;
    fs::create_directories(cible.parent_path(), ec);
    if (ec)
        throw std::runtime_error("Impossible de créer le dossier « " + cible.parent_path().string() +
                                 " » : " + ec.message());
    fondation::ecrire_atomiquement(cible, texte);
    return {{"timeline", nom}, {"piste", piste}, {"noeuds", noeuds}, {"modele", cible.string()}};
}

// A given timeline wins, then an empty name means the current one; otherwise the first timeline
// whose name ends with `nom` is opened and returned. "V2" finds "Projet V2": 9 characters less 2,
// so the comparison starts at position 7.
Timeline timeline_a_poser(const Project& projet, const Timeline& donnee, const std::string& nom) {
    if (donnee) return donnee;
    if (nom.empty()) return projet.GetCurrentTimeline();
    for (int i = 1; i <= projet.GetTimelineCount(); ++i) {
        const Timeline t = projet.GetTimelineByIndex(i);
        // An index that yields no timeline gives an empty name, which cannot match because `nom`
        // is not empty here.
        const std::string n = t ? t.GetName() : std::string();
        if (n.size() >= nom.size() && n.compare(n.size() - nom.size(), nom.size(), nom) == 0) {
            if (!projet.SetCurrentTimeline(t))
                throw std::runtime_error("Resolve refuse d'ouvrir la timeline « " + n + " ».");
            return t;
        }
    }
    throw std::runtime_error("timeline introuvable : " + nom);
}

// Entry point for callers without a Resolve connection: it picks the timeline by the end of its
// name, then runs the full job with default options and returns just the JSON.
json poser_calques(int dosage, const std::string& nom, const ProgressionCalques& progression) {
    const Resolve resolve = bootstrap_resolve(true);
    const Timeline tl = timeline_a_poser(get_context(resolve, false).project, Timeline(), nom);
    return poser_calques(resolve, tl, dosage, progression).resultat;
}
json capturer_arbre(int piste) { return capturer_arbre(bootstrap_resolve(true), piste); }
json doser_calques(int dosage) { return doser_calques(bootstrap_resolve(true), dosage); }
json annuler_calques() { return annuler_calques(bootstrap_resolve(true)); }

}  // namespace vireline::ostravel::couleur
