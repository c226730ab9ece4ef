#pragma once
// The object the page drives: one folder at a time (root, its clips, the analysis rows, the
// report and undo files, the shoot type), the analysis thread, and the page operations.
// Every operation takes its named arguments as a JSON object and answers a JSON value; every
// failure answers the record {"ok": false, "message": ...}. The operations, their arguments
// and defaults are one table (api_operations.cpp) shared by the window, the browser mode,
// `vireline --outil` and the tests.
//
// Sources: api.cpp (folder and sorting), api_operations.cpp (the table and its checks),
// api_analyse.cpp (the analysis thread), api_resume.cpp (the summary records), api_outils.cpp
// (the tool runner and the timeline tools it runs), api_speakers.cpp (the speakers of a conference).

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/arrangement_fenetre.h"
#include "app/dialogues.h"
#include "app/fenetre/fenetre.h"
#include "app/reparation_fenetre.h"
#include "derush/ligne.h"

namespace vireline::ostravel::resolve {
class Resolve;
}
namespace vireline::ostravel::conference {
struct EtatConference;
}
namespace vireline::ostravel::personnes {
struct Etat;
}

namespace vireline::app {

struct OptionsApi {
    Dialogues* dialogues = nullptr;                            // notifications; the system's back-end when absent
    std::function<void(const std::filesystem::path&)> ouvrir;  // ouvrir_avec_systeme by default
    std::filesystem::path programme_travailleur;               // the running executable by default
    int workers = 0;                                           // 0: the window's default
    std::ostream* journal = nullptr;                           // standard output (the journal) by default
    std::filesystem::path chemin_journal;                      // _log_path() by default
    Reparateur reparer;                                        // reparer_avant_analyse by default
};

class Api;

// One page operation: its name, the arguments it takes with their defaults (null: no
// default, any kind of value; otherwise a value given must be of the default's kind), and
// what it does with a complete set of arguments.
struct OperationPage {
    using Executer = std::function<nlohmann::json(Api&, const nlohmann::json& arguments)>;
    using EnCours = std::function<bool(const Api&)>;
    using Fins = std::map<std::string, std::function<nlohmann::json(const nlohmann::json& arguments)>>;

    OperationPage(std::string nom, nlohmann::json defauts, Executer executer, EnCours en_cours = {}, Fins fins = {})
        : nom(std::move(nom)),
          defauts(defauts.is_null() ? nlohmann::json::object() : std::move(defauts)),
          executer(std::move(executer)),
          en_cours(std::move(en_cours)),
          fins(std::move(fins)) {}

    std::string nom;
    nlohmann::json defauts;
    Executer executer;
    // For an operation that goes on in the background after it answered (the analysis):
    // true while it runs, and the page callbacks that tell how it ended, each giving the
    // record of that end from the callback's arguments.
    EnCours en_cours;
    Fins fins;
};

class Api {
public:
    explicit Api(OptionsApi options = {});
    // Stops the analysis and waits for its thread.
    ~Api();
    Api(const Api&) = delete;
    Api& operator=(const Api&) = delete;

    void set_fenetre(fenetre::Fenetre* fenetre);

    // Runs the page operation `nom` with `arguments` completed by its defaults. Never raises:
    // an unknown operation, a wrong argument or a failure answers {"ok": false, "message"}.
    nlohmann::json appeler(const std::string& nom, const nlohmann::json& arguments);
    // The table of page operations, and one of them by name (nothing when unknown).
    static const std::vector<OperationPage>& table_operations();
    static const OperationPage* operation(const std::string& nom);
    static const std::vector<std::string>& operations();  // their names, in table order

    // The page operations.
    std::string version() const;
    nlohmann::json choisir();
    nlohmann::json styles() const;
    void analyser(const std::optional<std::string>& style);
    nlohmann::json ranger();
    nlohmann::json remettre();
    nlohmann::json changer_type(const std::string& cle);
    nlohmann::json passer_analyse(bool sans_dossier);
    // The open folder as the page shows it (its record with the last result), or null: what a
    // reloaded page comes back to.
    nlohmann::json etat();
    // Opens one of the result's clips with the desktop's player; any other path is refused.
    nlohmann::json ouvrir_clip(const std::string& chemin);
    // Conference: merges the speaker cards `ids` (the first keeps its place) and answers the
    // cards; names the cards (id as text → name), places every clip into its speaker or
    // audience folder and answers {"ok": true} with the summary.
    nlohmann::json speakers_fusionner(const std::vector<int>& ids);
    nlohmann::json speakers_nommer(const std::map<std::string, std::string>& noms);
    // The sorted folder assembled: `logiciel` "premiere" writes the Premiere XML and shows its
    // folder; "resolve" (the default) builds the edit in DaVinci Resolve ("couper",
    // "transcrire"). Progress to `montageEnCours`; one assembly at a time.
    nlohmann::json monter(const nlohmann::json& arguments);
    void ouvrir_rapport();
    void ouvrir_dossier();
    // A path typed into the page: stands in for a drop.
    void deposer(const std::string& chemin);
    // Trims the timeline open in Resolve into a new one, progress to `montageEnCours`.
    nlohmann::json couper_timeline_ouverte();
    // White balance and log conversion of the open timeline ("passe" "709" or "log"), or the
    // undo of every colour pass ("annuler"); progress to `coloEnCours`.
    nlohmann::json colo(const nlohmann::json& arguments);
    // The coherent grade of the open timeline; the log shots whose path holds "chaud" warmed.
    nlohmann::json colo_complete(const nlohmann::json& arguments);
    // The look on adjustment layers at "dosage" % over the timeline open in Resolve (or, with
    // "nom", the first one whose name ends with it), or (`annuler`) our layers taken off it;
    // progress to `calquesEnCours`.
    nlohmann::json calques_colo(const nlohmann::json& arguments);
    // Maintenance: the tree template made from the first item of video track "piste".
    nlohmann::json capturer_arbre(const nlohmann::json& arguments);
    // The dose of the look on the layers already laid ("dosage" %).
    nlohmann::json doser_lut(const nlohmann::json& arguments);
    // Balances the loudness of the timeline open in Resolve by role, or (`annuler`) gives its
    // clips back the gains from before the first balance. Progress to `audioEnCours`.
    nlohmann::json balance_audio(bool annuler);
    // The running Resolve: found or not, version, product, and what each tool can do on it
    // (read-only; the record of `vireline --diagnostic resolve`).
    nlohmann::json resolve_connecte();
    // French and English subtitles of the timeline open in Resolve, written into root/
    // "Sous-titres" when a folder is open. Progress to `sousTitresEnCours`.
    nlohmann::json sous_titres();
    // The multicam edit through the tool runner, progress to `outilEnCours_mc`: of the open
    // timeline, or (`depuis_dossier`) of a folder of cameras and an optional reference sound,
    // asked for with the native choosers unless typed (`dossier`, `son`: the browser has no
    // chooser; a typed folder asks for no sound, the longest camera is then the reference).
    nlohmann::json multicam(bool depuis_dossier, const std::optional<std::string>& dossier = std::nullopt,
                            const std::optional<std::string>& son = std::nullopt);
    // The people of the open timeline as cards: the detection held in memory or saved for
    // this timeline ("repris"), or (`relancer`, or none) a new one, progress to `visagesEnCours`.
    nlohmann::json visages(bool relancer);
    // Merges the cards `ids` (the first stays) and saves the detection; the cards.
    nlohmann::json fusionner_visages(const nlohmann::json& ids);
    // Places the markers of the editor's choices (keyed by card id) and remembers the choices.
    nlohmann::json appliquer_visages(const nlohmann::json& choix);
    // The silence cutter through the tool runner, progress to `outilEnCours_cut`: a new
    // timeline "{name} - Snipora" without the silences of the open one (and, with
    // `remplissage`, without its filler words).
    nlohmann::json snipora(bool remplissage, bool sous_titres);

    // Makes `path` (a folder, or a file standing for its folder) the root; the folder record.
    nlohmann::json _preparer(const std::filesystem::path& path);
    // Dropped paths: the first one is prepared and given to `dossierChoisi`. No path: nothing.
    void _deposer(const std::vector<std::filesystem::path>& paths);
    // The page has loaded, with a folder to open (and possibly the analysis to start).
    void ouvrir_au_chargement(const std::filesystem::path& folder, bool analyse);

    // Stops the running analysis (closing the window) and waits for its thread.
    void arreter();
    // True while the analysis thread runs.
    bool analyse_en_cours() const { return en_cours_.load(); }

    // The summary and sequence records of the page.
    static nlohmann::json _resume(const std::vector<derush::LigneAnalyse>& rows, double duree_s,
                                  const std::optional<TypeTournage>& type, const std::vector<nlohmann::json>& repairs);
    static nlohmann::json _sequences(const std::vector<derush::LigneAnalyse>& rows,
                                     const std::optional<TypeTournage>& type);

private:
    using ProgressionOutil = std::function<void(const std::string&)>;
    using OutilResolve = std::function<nlohmann::json(const ostravel::resolve::Resolve&, const ProgressionOutil&)>;
    // The tool runner: connects to Resolve, runs the tool with a log sending each line to the
    // page callback `rappel`; {ok true} merged with the tool's record, or the failure record
    // with the journal (the full error written there).
    nlohmann::json _outil(const std::string& rappel, const OutilResolve& outil);
    void _js(const std::string& fonction, const nlohmann::json& arguments);
    void _analyse(std::optional<std::string> style);
    // The speakers analysis of a conference on the analysed rows (api_speakers.cpp).
    void _speakers(std::vector<derush::LigneAnalyse> rows, std::optional<TypeTournage> type);
    std::ostream& journal() const;
    std::filesystem::path chemin_journal() const;
    // The record of the open folder (mutex_ held): its clips, whether a sort of it is in place,
    // and the last result shown.
    nlohmann::json _record_dossier() const;
    // Reads again what the folder holds on disk (report, moves in place; mutex_ held): the
    // result's cards then point where the clips are now.
    void _relire_dossier();

    OptionsApi options_;
    std::unique_ptr<Dialogues> dialogues_possedes_;
    Dialogues* dialogues_ = nullptr;
    std::atomic<fenetre::Fenetre*> fenetre_{nullptr};

    mutable std::mutex mutex_;  // guards the folder state below
    std::optional<std::filesystem::path> racine_;
    std::vector<std::filesystem::path> fichiers_;
    std::optional<std::vector<derush::LigneAnalyse>> lignes_;
    std::optional<std::filesystem::path> rapport_;
    std::optional<std::filesystem::path> fichier_annulation_;
    std::optional<TypeTournage> type_;
    std::optional<std::string> style_;
    std::vector<nlohmann::json> reparations_;
    std::optional<nlohmann::json> resultat_;  // the last summary shown, with its clip cards
    std::shared_ptr<const ostravel::conference::EtatConference> conference_;  // cards waiting for names
    std::chrono::steady_clock::time_point conference_debut_;

    std::mutex mutex_fil_;
    std::thread fil_;
    std::atomic<bool> en_cours_{false};
    std::atomic<bool> arrete_{false};
    std::atomic<bool> montage_en_cours_{false};  // assembly and open-timeline cut share Resolve
    std::atomic<bool> colo_en_cours_{false};     // one colour pass at a time

    std::mutex visages_mutex_;                            // guards the people state below
    std::shared_ptr<ostravel::personnes::Etat> visages_;  // the last detection shown
    // The people state of the open timeline: the one in memory, else the saved one, provided
    // its shots are still those of the timeline; nothing otherwise.
    std::shared_ptr<ostravel::personnes::Etat> _visages_de(const ostravel::resolve::Resolve& resolve);
};

}  // namespace vireline::app
