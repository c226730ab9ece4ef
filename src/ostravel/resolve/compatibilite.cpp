/*
 * Works out which of the program's tools can run on the connected DaVinci Resolve.
 * verifier_resolve reads the version, lets atteindre collect the real method lists of the objects
 * it can reach in a Sonde, then compares each tool's needs from outils_resolve with them, using
 * the documented table for objects not reached. The resulting BilanResolve is turned into JSON by
 * en_json and into text lines by lignes_bilan. essayer_projet_jetable is a separate step that adds
 * its results to an existing BilanResolve; unlike the check, it changes things in Resolve, as it
 * creates a project and switches away from the open one.
 */
#include "ostravel/resolve/compatibilite.h"

#include <algorithm>
#include <exception>
#include <map>
#include <set>

#include "ostravel/resolve/version_resolve.h"

namespace vireline::ostravel::resolve {

namespace {

constexpr const char* REGLAGE_SCRIPT =
    "Préférences > Système > Général > « Script externe » sur « Local », puis relancer Resolve";

// Calls per object: read with dir() where an object was reached, else from the README table.
class Sonde {
public:
    explicit Sonde(NumeroVersion version) : version_(std::move(version)) {}

    void noter(const std::string& objet, const Poignee& p) {
        // A null handle leaves no trace, so its object is judged by the table. The first
        // successful reading of an object is kept and later ones are ignored.
        if (!p || dirs_.count(objet)) return;
        try {
            const auto noms = p.dir();
            dirs_[objet] = std::set<std::string>(noms.begin(), noms.end());
        } catch (const std::exception&) {
            // dir() unavailable: the README table stands in.
        }
    }
    bool sonde(const std::string& objet) const { return dirs_.count(objet) > 0; }
    TimelineItem plan_son;  // the first sound item of the open timeline

    // "Obj.M", or several joined with '+' that must all be there.
    bool offert(const std::string& appels) const {
        // Walks through the '+' parts. "TimelineItem.GetNodeGraph+Graph.SetLUT" is cut at index
        // 25: the first pass tests GetNodeGraph on TimelineItem, the second starts at 26 and tests
        // SetLUT on Graph. After the last part debut is size + 1, which ends the loop.
        std::size_t debut = 0;
        while (debut <= appels.size()) {
            const std::size_t fin = std::min(appels.find('+', debut), appels.size());
            const std::string appel = appels.substr(debut, fin - debut);
            const std::size_t point = appel.find('.');
            const std::string objet = appel.substr(0, point);
            const std::string methode = point == std::string::npos ? std::string() : appel.substr(point + 1);
            const auto it = dirs_.find(objet);
            // A list read with dir() outranks the table: a method missing from it counts as absent
            // even when it is documented for this version. The parts of one need may be judged by
            // different sources.
            const bool la =
                it != dirs_.end() ? it->second.count(methode) > 0 : appel_documente(version_, objet, methode);
            if (!la) return false;
            debut = fin + 1;
        }
        return true;
    }

private:
    NumeroVersion version_;
    std::map<std::string, std::set<std::string>> dirs_;
};

// These names must match the ones atteindre passes to noter and the prefixes used in the needs; an
// object spelled differently would be listed as not probed.
const std::vector<std::string> OBJETS = {"Resolve",  "ProjectManager", "Project",       "MediaPool", "Folder",
                                         "Timeline", "TimelineItem",   "MediaPoolItem", "Graph"};

// The objects reachable without changing anything: the open project, its current timeline and
// the first items of its tracks. Any refusal leaves the rest to the README table.
void atteindre(Sonde& s, const Resolve& resolve) {
    // Each object is obtained from the one before it, so a null handle ends the search there and
    // the objects further down stay with the table.
    s.noter("Resolve", resolve);
    try {
        const ProjectManager pm = resolve.GetProjectManager();
        s.noter("ProjectManager", pm);
        if (!pm) return;
        const Project projet = pm.GetCurrentProject();
        s.noter("Project", projet);
        if (!projet) return;
        const MediaPool pool = projet.GetMediaPool();
        s.noter("MediaPool", pool);
        if (pool) s.noter("Folder", pool.GetRootFolder());
        const Timeline timeline = projet.GetCurrentTimeline();
        s.noter("Timeline", timeline);
        if (!timeline) return;
        // Finds the item that lue_vide will question: the first one on a sound track that has a
        // media pool item. Tracks count from 1. The break leaves only the current track; the loop
        // condition stops the others.
        for (int i = 1, n = timeline.GetTrackCount("audio"); i <= n && !s.plan_son; ++i)
            for (const TimelineItem& item : timeline.GetItemListInTrack("audio", i))
                if (item.GetMediaPoolItem()) {
                    s.plan_son = item;
                    break;
                }
        // Video comes first because the node graph is only asked of a video item. Once a
        // MediaPoolItem has been recorded the remaining tracks are skipped, so sound tracks serve
        // only when no video track gave one.
        for (const char* type : {"video", "audio"}) {
            const int pistes = timeline.GetTrackCount(type);
            for (int i = 1; i <= pistes && !s.sonde("MediaPoolItem"); ++i) {
                for (const TimelineItem& item : timeline.GetItemListInTrack(type, i)) {
                    // Recorded before the media pool test, so an item without a clip still reveals
                    // the methods of TimelineItem.
                    s.noter("TimelineItem", item);
                    if (const MediaPoolItem clip = item.GetMediaPoolItem()) {
                        s.noter("MediaPoolItem", clip);
                        // Without this test, asking an item that lacks the method could throw and
                        // end the whole search.
                        if (std::string(type) == "video" && item.offre("GetNodeGraph"))
                            s.noter("Graph", item.GetNodeGraph());
                        break;
                    }
                }
            }
        }
    } catch (const std::exception&) {
        // What was reached is kept; the README table answers for the rest.
    }
}

// "rôle (Obj.M)", naming the first way of doing it.
std::string manque(const BesoinOutil& b) {
    std::string appel = b.appels.empty() ? std::string() : b.appels.front();
    // Turns "TimelineItem.GetNodeGraph+Graph.SetLUT" into two names separated by a space for the
    // message.
    std::replace(appel.begin(), appel.end(), '+', ' ');
    return appel.empty() ? b.role : b.role + " (" + appel + ")";
}

// Whether the sound item of the open timeline answers nothing for the need's property.
bool lue_vide(const Sonde& s, const BesoinOutil& b) {
    // Without a property to test or a sound item to ask, nothing speaks against the need, and the
    // presence of the call decides alone.
    if (b.propriete_son.empty() || !s.plan_son) return false;
    try {
        return !s.plan_son.GetProperty(b.propriete_son).nombre();
    } catch (const std::exception&) {
        // A refusal to read the property counts the same as no answer.
        return true;
    }
}

}  // namespace

// The table of tools and what each one calls, built once on the first use. In a need, the strings
// of the first list are alternatives of which one is enough, while '+' inside a string joins calls
// that are all required. The flag says whether the tool is impossible without it or only partial,
// and the optional last text names a property that must also be readable.
const std::vector<OutilResolve>& outils_resolve() {
    // Needs shared by several tools are named once. Where the role or the weight differs, the need
    // is written out in the tool: Timeline.AddTrack is required for multicam but optional for
    // snipora.
    static const BesoinOutil importer{{"MediaPool.ImportMedia"}, "importer les rushs", true};
    static const BesoinOutil creer{{"MediaPool.CreateEmptyTimeline"}, "créer une timeline", true};
    static const BesoinOutil poser{{"MediaPool.AppendToTimeline"}, "poser les plans", true};
    static const BesoinOutil relire{{"Timeline.GetItemListInTrack"}, "lire les plans de la timeline", true};
    static const BesoinOutil pistes{{"Timeline.AddTrack"}, "ajouter des pistes", true};
    static const BesoinOutil source{{"TimelineItem.GetSourceStartFrame"},
                                    "reconnaître les plans ralentis ou inversés (sinon chaque plan est lu à 100 %)",
                                    false};
    static const BesoinOutil noeuds{{"TimelineItem.GetNodeGraph+Graph.SetLUT"}, "poser une LUT sur un nœud", true};
    static const std::vector<OutilResolve> outils = {
        {"monter",
         "Montage dans Resolve",
         {importer,
          creer,
          poser,
          relire,
          {{"TimelineItem.SetSpeed"}, "vitesse des plans ralentis", false},
          {{"Timeline.AddMarker"}, "marqueurs des phrases", false},
          {{"TimelineItem.SetClipColor"}, "couleurs des plans", false}}},
        {"couper_timeline_ouverte", "Coupe de la timeline ouverte", {relire, creer, poser, source}},
        {"snipora",
         "Coupe des silences",
         {relire, creer, poser, source, {{"Timeline.AddTrack"}, "sous-titres", false}}},
        {"multicam", "Multicam", {relire, creer, poser, pistes, source}},
        {"sous_titres",
         "Sous-titres",
         {relire,
          {{"Timeline.AddTrack"}, "piste de sous-titres", true},
          {{"Timeline.GetTrackSubType"}, "langue de la piste de sous-titres relue", false},
          poser}},
        {"visages",
         "Personnes",
         {relire,
          {{"Timeline.AddMarker"}, "marqueurs des personnes", true},
          {{"Timeline.DeleteMarkerByCustomData"}, "retirer les marqueurs posés avant", true},
          source}},
        {"colo",
         "Correction colorimétrique",
         {relire,
          noeuds,
          {{"TimelineItem.SetCDL"}, "balance des blancs (CDL)", false},
          {{"TimelineItem.GetNodeGraph+Graph.ResetAllGrades"}, "annulation par remise à zéro", false}}},
        {"colo_complete", "Étalonnage cohérent", {relire, noeuds, {{"TimelineItem.SetCDL"}, "CDL", true}}},
        {"calques_colo",
         "Calques de couleur",
         {{{"Timeline.Export"}, "exporter la timeline (.drt)", true},
          {{"MediaPool.ImportTimelineFromFile"}, "réimporter la timeline", true},
          {{"TimelineItem.GetNodeGraph+Graph.SetLUT"}, "look posé par script sur les calques", true}}},
        {"capturer_arbre",
         "Capture de l'arbre de nœuds",
         {relire, {{"TimelineItem.GetNodeGraph+Graph.GetNumNodes"}, "lire l'arbre de nœuds", true}}},
        {"doser_lut", "Dosage du look", {relire, noeuds}},
        {"balance_audio",
         "Balance du son",
         {relire,
          {{"Timeline.SetTrackLock+Timeline.GetIsTrackLocked"}, "pistes verrouillées rouvertes", true},
          {{"TimelineItem.SetProperty", "TimelineItem.SetProperties"}, "gain par clip", false, "AudioVolume"},
          {{"Timeline.NormalizeAudioLevel"}, "normaliseur de Resolve", false}}},
        {"montage_musical", "Montage musical", {importer, creer, poser, relire}},
    };
    return outils;
}

const char* texte_aptitude(Aptitude a) {
    switch (a) {
        case Aptitude::complete: return "complet";
        case Aptitude::partielle: return "partiel";
        case Aptitude::impossible: return "impossible";
    }
    // Reached only by a value outside the enumeration, which then reads as the most cautious
    // answer.
    return "impossible";
}

BilanResolve verifier_resolve(const Resolve& resolve) {
    BilanResolve b;
    b.trouve = true;
    b.script_externe = "accepté (la connexion depuis ce poste a réussi)";
    const auto version = version_de(resolve);
    b.version = texte_version_de(resolve);
    // The product name is asked only when the method is there; otherwise it stays empty and studio
    // becomes false.
    if (resolve.offre("GetProductName")) b.produit = resolve.appeler("GetProductName").texte();
    b.studio = b.produit.find("Studio") != std::string::npos;
    if (version) {
        const auto refus = refus_de_version(*version);
        b.prise_en_charge = !refus;
        if (refus) b.message = *refus;
    } else {
        // An unreadable version does not block the tools: the check goes on and the message says
        // so.
        b.prise_en_charge = true;
        b.message = "Version de DaVinci Resolve illisible : chaque outil vérifie lui-même les appels qu'il fait.";
    }

    // With no readable version the table is asked with a default-built number, so in that case the
    // lists read with dir() are the only answers drawn from the running program.
    Sonde sonde(version.value_or(NumeroVersion{}));
    atteindre(sonde, resolve);
    // Splits the names into those judged by a real method list and those judged by the table, so
    // the reader knows how firm the answer is.
    for (const auto& o : OBJETS) (sonde.sonde(o) ? b.sondes : b.non_sondes).push_back(o);

    for (const OutilResolve& outil : outils_resolve()) {
        BilanOutil bo{outil.nom, outil.libelle, Aptitude::complete, {}};
        // An unsupported version makes each tool impossible from the start; its needs are still
        // examined so that the list of gaps is complete.
        bool essentiel_manque = !b.prise_en_charge;
        for (const BesoinOutil& besoin : outil.besoins) {
            const bool la = std::any_of(besoin.appels.begin(), besoin.appels.end(),
                                        [&](const std::string& a) { return sonde.offert(a); });
            // A need is met when one of its alternatives is offered and its property, if it has
            // one, can be read from the sound item.
            if (la && !lue_vide(sonde, besoin)) continue;
            // Two wordings: the call exists but its property gives nothing, or the call itself is
            // missing and is named.
            bo.manques.push_back(la ? besoin.role + " (" + besoin.propriete_son +
                                          " illisible par script sur cette version)"
                                    : manque(besoin));
            essentiel_manque = essentiel_manque || besoin.essentiel;
        }
        // One missing call can weigh differently: without TimelineItem.SetCDL, "colo" is only
        // partial because the need is optional there, while "colo_complete" is impossible.
        if (essentiel_manque) bo.aptitude = Aptitude::impossible;
        else if (!bo.manques.empty()) bo.aptitude = Aptitude::partielle;
        // Put in front so that the real cause is read before the individual gaps.
        if (!b.prise_en_charge) bo.manques.insert(bo.manques.begin(), "version trop ancienne");
        b.outils.push_back(std::move(bo));
    }
    return b;
}

// Tries the calls for real in a project of its own, then reopens the former project and removes
// the trial. Each step leaves a line in b.essai, failures included, so the user can see what
// remains to be put right by hand.
void essayer_projet_jetable(const Resolve& resolve, BilanResolve& b) {
    const ProjectManager pm = resolve.GetProjectManager();
    if (!pm) {
        b.essai.push_back("impossible : Resolve ne donne pas son gestionnaire de projets");
        return;
    }
    const Project ouvert = pm.GetCurrentProject();
    // The name is noted before the trial project is created, because the way back is to load the
    // project by name.
    const std::string nom_ouvert = ouvert ? ouvert.GetName() : std::string();
    std::set<std::string> pris;
    const Valeur liste = pm.appeler("GetProjectListInCurrentFolder");
    if (liste.est_liste())
        for (const Valeur& n : liste.comme_liste()) pris.insert(n.texte());
    std::string nom = "Vireline — essai";
    // Picks a name no listed project has, since the trial project is deleted by name at the end.
    // If the plain name is taken, "(2)" is tried, then "(3)" and so on. When Resolve gives no
    // list, the plain name is used directly.
    for (int n = 2; pris.count(nom); ++n) nom = "Vireline — essai (" + std::to_string(n) + ")";

    const Project essai = pm.CreateProject(nom);
    if (!essai) {
        b.essai.push_back(
            "projet d'essai refusé par Resolve (le projet ouvert a peut-être des changements non "
            "enregistrés) : rien n'a changé");
        return;
    }
    b.essai.push_back("projet « " + nom + " » créé");
    try {
        const MediaPool pool = essai.GetMediaPool();
        // Without a media pool the empty Timeline handle takes the same path as a refused
        // timeline.
        const Timeline t = pool ? pool.CreateEmptyTimeline("Essai") : Timeline();
        b.essai.push_back(t ? "timeline créée" : "timeline refusée");
        if (t && t.offre("AddTrack"))
            b.essai.push_back(t.AddTrack("video") ? "piste vidéo ajoutée" : "piste vidéo refusée");
    } catch (const std::exception& e) {
        // The exception ends the trial but not the function: the reopening and the deletion below
        // still have to run.
        b.essai.push_back(std::string("essai interrompu : ") + e.what());
    }
    // With no project open before, there is nothing to reload and the step counts as done, so the
    // deletion is still attempted.
    const bool rouvert = nom_ouvert.empty() || pm.LoadProject(nom_ouvert);
    b.essai.push_back(nom_ouvert.empty() ? "aucun projet n'était ouvert"
                      : rouvert          ? "projet « " + nom_ouvert + " » rouvert"
                                         : "projet « " + nom_ouvert + " » non rouvert : ouvre-le dans Resolve");
    // The deletion waits until the former project is back, because Resolve does not delete a
    // project that is loaded. If reopening failed, DeleteProject is not called and the last line
    // tells the user which project is left.
    const bool supprime = rouvert && pm.offre("DeleteProject") && pm.appeler("DeleteProject", {nom}).vrai();
    b.essai.push_back(supprime ? "projet d'essai supprimé"
                               : "projet d'essai « " + nom + " » laissé : supprime-le dans le gestionnaire de projets");
}

// The result for a failed connection: it carries the reason and the setting to check, and the
// other fields keep their default values.
BilanResolve resolve_introuvable(const std::string& pourquoi) {
    BilanResolve b;
    b.message = pourquoi;
    b.script_externe = std::string("à vérifier : ") + REGLAGE_SCRIPT;
    return b;
}

nlohmann::json en_json(const BilanResolve& b) {
    // Created as an array explicitly, so that a result without tools gives an empty list and not
    // null.
    nlohmann::json outils = nlohmann::json::array();
    for (const auto& o : b.outils)
        outils.push_back(
            {{"nom", o.nom}, {"libelle", o.libelle}, {"etat", texte_aptitude(o.aptitude)}, {"manques", o.manques}});
    // The keys are always present, even when Resolve was not found, so a reader can rely on the
    // same shape.
    return {{"trouve", b.trouve},
            {"message", b.message},
            {"version", b.version},
            {"produit", b.produit},
            {"studio", b.studio},
            {"prise_en_charge", b.prise_en_charge},
            {"script_externe", b.script_externe},
            {"sondes", b.sondes},
            {"non_sondes", b.non_sondes},
            {"outils", outils},
            {"essai", b.essai}};
}

std::vector<std::string> lignes_bilan(const BilanResolve& b) {
    std::vector<std::string> out;
    // Without a connection there is no version, object or tool to report, so two lines are enough.
    if (!b.trouve) {
        out.push_back("resolve introuvable : " + b.message);
        out.push_back("resolve script externe : " + b.script_externe);
        return out;
    }
    out.push_back("resolve produit : " + (b.produit.empty() ? std::string("inconnu") : b.produit));
    out.push_back("resolve version : " + (b.version.empty() ? std::string("inconnue") : b.version) +
                  (b.prise_en_charge ? " (prise en charge)" : " (non prise en charge)"));
    if (!b.message.empty()) out.push_back("resolve remarque : " + b.message);
    out.push_back("resolve script externe : " + b.script_externe);
    // Joins with commas and writes "aucun" for an empty list, so the line never ends on a bare
    // colon.
    auto joindre = [](const std::vector<std::string>& l) {
        std::string t;
        for (const auto& e : l) t += (t.empty() ? "" : ", ") + e;
        return t.empty() ? std::string("aucun") : t;
    };
    out.push_back("resolve objets sondés : " + joindre(b.sondes));
    if (!b.non_sondes.empty())
        out.push_back("resolve objets d'après la documentation de cette version : " + joindre(b.non_sondes));
    for (const auto& o : b.outils) {
        std::string ligne = "resolve outil " + o.nom + " : " + texte_aptitude(o.aptitude);
        if (!o.manques.empty()) {
            ligne += " — manque : ";
            // The separator goes before each gap except the first: two gaps give "a ; b".
            for (std::size_t i = 0; i < o.manques.size(); ++i) ligne += (i ? " ; " : "") + o.manques[i];
        }
        out.push_back(ligne);
    }
    for (const auto& e : b.essai) out.push_back("resolve essai : " + e);
    return out;
}

}  // namespace vireline::ostravel::resolve
