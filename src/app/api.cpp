/*
 * Backs the page's requests: it opens a folder of clips, sorts it on disk or puts it back, and
 * runs assembly, colour, sound and subtitle jobs, answering with JSON records. A folder enters
 * through _preparer, which replaces the folder state and has _relire_dossier read the disk again;
 * sorting also needs the rows an analysis leaves in lignes_. mutex_ guards that state and is not
 * recursive, so ranger and remettre copy what they need, release it for the file work, then lock
 * again to store the outcome. The timeline jobs claim an atomic flag through Jeton instead, refuse
 * at once when it is taken, and turn a failure of the job into a record that names the journal.
 */
#include "app/api.h"
#include "app/monter_premiere_page.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iostream>
#include <stdexcept>

#include "app/cartes_clips.h"
#include "app/chemin_utilisateur.h"
#include "app/journal.h"
#include "derush/annulation.h"
#include "derush/dossier_trie.h"
#include "derush/rangement_qualite.h"
#include "derush/rapport.h"
#include "derush/scan.h"
#include "derush/verrou_rangement.h"
#include "ostravel/audio/balance.h"
#include "ostravel/couleur/calques_colo.h"
#include "ostravel/couleur/colo.h"
#include "ostravel/couleur/colo_complete.h"
#include "ostravel/montage/couper_ouverte.h"
#include "ostravel/montage/monter.h"
#include "ostravel/resolve/version_resolve.h"
#include "ostravel/sous_titres/sous_titrer.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// Failure record for errors whose detail went to the journal: the extra "journal" path lets the
// page point to it. Plain refusals, such as a job already running, are built without that field.
json echec_journal(const std::string& message, const fs::path& journal) {
    return {{"ok", false}, {"message", message}, {"journal", journal.string()}};
}

// Counts the entries of a file whose first line is a header. The count is by text line, so an
// entry spread over two lines would count twice.
long lignes_moins_entete(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    long lines = 0;
    std::string line;
    while (std::getline(in, line)) ++lines;
    // A missing or empty file reads zero lines, and the floor turns 0 - 1 into 0, so a first sort
    // starts from a count of 0. A header and four entries give 5 - 1 = 4.
    return std::max(0L, lines - 1);
}

}  // namespace

// Fills the options left empty, so the other methods can call ouvrir and reparer without testing
// them. Notifications given by the caller are used but not owned and must outlive this object; the
// system ones belong to dialogues_possedes_, dialogues_ being only a view of them.
Api::Api(OptionsApi options) : options_(std::move(options)) {
    if (options_.dialogues) {
        dialogues_ = options_.dialogues;
    } else {
        dialogues_possedes_ = dialogues_systeme();
        dialogues_ = dialogues_possedes_.get();
    }
    if (!options_.ouvrir) options_.ouvrir = [](const fs::path& p) { ouvrir_avec_systeme(p); };
    if (!options_.reparer) options_.reparer = reparer_avant_analyse;
}

// The thread has to be stopped before the members go: destroying a std::thread that is still
// joinable ends the program.
Api::~Api() { arreter(); }

// The window is not owned. The pointer is atomic because it is read without mutex_, and a null one
// turns page calls into no-ops.
void Api::set_fenetre(fenetre::Fenetre* fenetre) { fenetre_.store(fenetre); }

std::ostream& Api::journal() const { return options_.journal ? *options_.journal : std::cout; }

fs::path Api::chemin_journal() const { return options_.chemin_journal.empty() ? _log_path() : options_.chemin_journal; }

// The pointer is loaded once, so the test and the call use the same window even if set_fenetre
// runs in between. With no window the message is dropped.
void Api::_js(const std::string& fonction, const json& arguments) {
    if (auto* f = fenetre_.load()) f->appeler_page(fonction, arguments);
}

std::string Api::version() const {
    const std::string v = VIRELINE_VERSION;
    return v.empty() ? "gratuit" : "v" + v + " · gratuit";
}

// Null means there is nothing to show, either because no window is attached or because no folder
// was chosen; a folder that can't be used gives an "ok": false record instead.
json Api::choisir() {
    auto* f = fenetre_.load();
    if (!f) return nullptr;
    auto chosen = f->choisir_dossier();
    if (!chosen) return nullptr;
    return _preparer(*chosen);
}

json Api::styles() const {
    json list = json::array();
    for (const auto& t : types_proposes()) {
        list.push_back({{"cle", t.cle}, {"nom", t.nom}});
    }
    return list;
}

// Refuses a bad path before touching any state, so the folder already open stays as it was. It
// takes mutex_ itself: never call it with the lock held.
json Api::_preparer(const fs::path& path) {
    fs::path p = chemin_utilisateur(path.string());
    std::error_code ec;
    // A file stands for its folder: /films/jour1/a.mov opens /films/jour1. The error_code
    // overloads make an unreadable path count as "not a folder" instead of throwing.
    if (fs::is_regular_file(p, ec)) p = p.parent_path();
    if (!fs::is_directory(p, ec)) {
        // A path ending in a separator has an empty filename(), so /films/jour1/ takes its name
        // from the parent path and still shows "jour1".
        const std::string name = p.filename().empty() ? p.parent_path().filename().string() : p.filename().string();
        return {{"ok", false}, {"message", "« " + name + " » n'est pas un dossier."}};
    }
    // The recursive search can be long on a big folder, so it runs before the lock is taken.
    auto files = derush::find_video_files_recursive(p);
    std::lock_guard lock(mutex_);
    racine_ = p;
    fichiers_ = std::move(files);
    // Everything tied to the previous folder goes before the disk is read again. A resultat_ left
    // in place would make _relire_dossier update the old cards instead of building a summary from
    // this folder's report.
    lignes_.reset();
    type_.reset();
    conference_.reset();
    resultat_.reset();
    _relire_dossier();
    return _record_dossier();
}

// Rebuilds rapport_ and fichier_annulation_ from the disk on each call, so a sort made or undone
// outside this object is noticed. Both are cleared first, which leaves them empty when no folder
// is open.
void Api::_relire_dossier() {
    rapport_.reset();
    fichier_annulation_.reset();
    if (!racine_) return;
    derush::DossierTrie trie = derush::lire_dossier_trie(*racine_);
    rapport_ = trie.rapport;
    fichier_annulation_ = trie.annulation;
    if (resultat_) {
        // The clips may have moved since the summary was made: the report lists them in the
        // summary's order, each now where the undo file says.
        json& cartes = (*resultat_)["clips"];
        // Cards and report rows are paired by position, so lists of different lengths are left
        // alone. Within a pair the file name must match too: the card "a.mov" takes the path
        // root/x/a.mov, but never that of "b.mov".
        if (cartes.size() == trie.lignes.size()) {
            for (size_t i = 0; i < trie.lignes.size(); ++i) {
                const fs::path maintenant(trie.lignes[i].path);
                if (cartes[i].value("nom", "") == maintenant.filename().string())
                    cartes[i]["chemin"] = maintenant.string();
            }
        }
    } else if (!trie.lignes.empty()) {
        // With no summary in memory, one is made from the report's rows. The 0.0 only fills the
        // parameter: "duree" is set to null next, since no analysis was timed here.
        json resume = _resume(trie.lignes, 0.0, std::nullopt, {});
        resume["duree"] = nullptr;
        resume["repris"] = true;  // read back from the report, not analysed in this session
        resultat_ = std::move(resume);
    }
}

// "rangeable" needs both rows in memory and no undo file: a folder that is already sorted must be
// put back first, and a summary read from the report alone doesn't make a folder sortable.
json Api::_record_dossier() const {
    if (!racine_) return nullptr;
    return {{"ok", true},
            {"nom", racine_->filename().string()},
            {"chemin", racine_->string()},
            {"nb", fichiers_.size()},
            {"trie", fichier_annulation_.has_value()},
            {"rangeable", lignes_.has_value() && !fichier_annulation_},
            {"analyse_en_cours", en_cours_.load()},
            {"resultat", resultat_ ? *resultat_ : json(nullptr)}};
}

// Reads the disk again before answering, so a reloaded page gets the clips' present places and the
// present state of the sort.
json Api::etat() {
    std::lock_guard lock(mutex_);
    if (!racine_) return nullptr;
    _relire_dossier();
    return _record_dossier();
}

json Api::ouvrir_clip(const std::string& chemin) {
    {
        std::lock_guard lock(mutex_);
        // Only a path that is exactly the "chemin" of a displayed card goes on to the system
        // opener. The comparison is on text, so another spelling of the same path is refused.
        const bool connu = resultat_ && resultat_->contains("clips") &&
                           std::any_of((*resultat_)["clips"].begin(), (*resultat_)["clips"].end(),
                                       [&](const json& c) { return c.value("chemin", "") == chemin; });
        if (!connu) return {{"ok", false}, {"message", "Ce clip n'est pas dans le résultat affiché."}};
    }
    std::error_code ec;
    // The card may be older than the disk: a clip moved or deleted since then gets a message
    // rather than a failed opening. The lock is already released, so a slow opener doesn't hold up
    // the other operations.
    if (!fs::is_regular_file(chemin, ec))
        return {{"ok", false}, {"message", "« " + fs::path(chemin).filename().string() + " » est introuvable."}};
    options_.ouvrir(chemin);
    return {{"ok", true}};
}

// Stops at the first path that isn't empty, so dropping three folders opens one. A refused folder
// is sent to the page as well, with its message.
void Api::_deposer(const std::vector<fs::path>& paths) {
    for (const auto& p : paths) {
        if (p.empty()) continue;
        _js("dossierChoisi", json::array({_preparer(p)}));
        return;
    }
}

void Api::deposer(const std::string& chemin) {
    if (chemin.empty()) return;
    _deposer({fs::path(chemin)});
}

// The page gets the folder record before being told that an analysis starts, and the analysis is
// launched only if the folder was accepted.
void Api::ouvrir_au_chargement(const fs::path& folder, bool analyse) {
    const json record = _preparer(folder);
    _js("dossierChoisi", json::array({record}));
    if (analyse && record.value("ok", false)) {
        _js("lancerAnalyse", json::array());
        analyser(std::nullopt);
    }
}

// Sorts from copies of the root, rows and type. mutex_ is free while the files move, so etat can
// still answer, and a folder opened meanwhile doesn't change what is being sorted.
json Api::ranger() {
    fs::path root;
    std::vector<derush::LigneAnalyse> rows;
    std::optional<TypeTournage> type;
    {
        std::lock_guard lock(mutex_);
        if (!lignes_ || !racine_) return {{"ok", false}, {"message", "Rien à ranger : lance d'abord une analyse."}};
        root = *racine_;
        rows = *lignes_;
        type = type_;
    }
    try {
        // The folder is reserved before the undo file is counted, so that another sort using the
        // same reservation can't add entries between the count and the moves.
        const auto verrou = derush::reserver_rangement(root);
        // The undo file keeps the earlier sorts' records: count this sort's own.
        const long avant = lignes_moins_entete(root / derush::UNDO_NAME);
        // A known shoot type sorts the clips by sequence; without one they go through the general
        // move. Both return the undo file that is counted below.
        const fs::path undo_file =
            type ? ranger_par_sequence(root, rows, journal()) : derush::move_files(root, rows, journal());
        {
            std::lock_guard lock(mutex_);
            _relire_dossier();
            // Must follow _relire_dossier, which clears this field and sets it from what it read:
            // the path returned by the sort has the last word.
            fichier_annulation_ = undo_file;
        }
        // Difference between two counts of the same file: 4 entries before and 7 after make 3
        // files moved, even though the file holds both sorts.
        return {{"ok", true}, {"deplaces", lignes_moins_entete(undo_file) - avant}};
    } catch (const std::exception& e) {
        journal() << "Le rangement a échoué : " << e.what() << std::endl;
        // Whatever was moved before the failure is in the undo file: keep it for « remettre ».
        const fs::path partial = root / derush::UNDO_NAME;
        std::error_code ec;
        // A failure before anything was recorded leaves no such file, and the field then keeps its
        // earlier value.
        if (fs::is_regular_file(partial, ec)) {
            std::lock_guard lock(mutex_);
            fichier_annulation_ = partial;
        }
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::remettre() {
    fs::path undo_file;
    {
        std::lock_guard lock(mutex_);
        if (!fichier_annulation_) return {{"ok", false}, {"message", "Aucun rangement à annuler."}};
        undo_file = *fichier_annulation_;
    }
    try {
        // The same undo as the command line's: confined to the sorted folder, under its lock.
        const derush::BilanAnnulation bilan = derush::undo(undo_file, journal());
        // A partial undo counts as a failure: 1 refused and 2 not put back are reported as 3.
        // fichier_annulation_ is kept, so the undo can be asked for again.
        if (bilan.refuses > 0 || bilan.non_remis > 0) {
            return echec_journal(std::to_string(bilan.refuses + bilan.non_remis) +
                                     " fichier(s) n'ont pas pu être remis en place (détail dans le journal).",
                                 chemin_journal());
        }
        std::lock_guard lock(mutex_);
        _relire_dossier();
        // _relire_dossier may have set the field again from the disk; clearing it afterwards is
        // what makes the folder count as unsorted in this session.
        fichier_annulation_.reset();
        return {{"ok", true}};
    } catch (const std::exception& e) {
        journal() << "L'annulation a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

// Rearranges the analysed rows for another shoot type without a new analysis. It answers null when
// there are no rows and throws on an unknown key, unlike the operations that answer a failure
// record.
json Api::changer_type(const std::string& cle) {
    std::lock_guard lock(mutex_);
    if (!lignes_ || !racine_) return nullptr;
    const bool known = std::any_of(types_proposes().begin(), types_proposes().end(),
                                   [&](const TypeTournage& t) { return t.cle == cle; });
    if (!known) throw std::runtime_error("Type de tournage inconnu : « " + cle + " ».");
    // Works on a copy: if the arrangement or the writing of the report throws, lignes_ still holds
    // the previous rows.
    auto rows = *lignes_;
    auto type = arranger_lignes(rows, cle);
    rapport_ = derush::write_report(*racine_, rows);
    lignes_ = std::move(rows);
    if (type) type_ = type;
    json sequences = _sequences(*lignes_, type);
    // The stored summary follows the change, so etat later returns the new sequences and cards.
    // Null sequences leave it as it was.
    if (resultat_ && !sequences.is_null()) {
        resultat_->update(sequences);
        (*resultat_)["clips"] = cartes_clips(*lignes_);
    }
    return sequences;
}

// Drops the analysis and, on request, the folder too. If the folder is kept, _relire_dossier can
// rebuild a summary from its report; if not, it returns early with report and undo file cleared,
// so "annulable" is false.
json Api::passer_analyse(bool sans_dossier) {
    std::lock_guard lock(mutex_);
    if (sans_dossier) {
        racine_.reset();
        fichiers_.clear();
    }
    lignes_.reset();
    type_.reset();
    conference_.reset();
    resultat_.reset();
    _relire_dossier();
    return {{"ok", true},
            {"nom", racine_ ? racine_->filename().string() : std::string()},
            {"annulable", fichier_annulation_.has_value()},
            {"dossier", racine_.has_value()}};
}

// Copies the path under the lock and opens it after release; with no report it does nothing.
void Api::ouvrir_rapport() {
    std::optional<fs::path> report;
    {
        std::lock_guard lock(mutex_);
        report = rapport_;
    }
    if (report) options_.ouvrir(*report);
}

void Api::ouvrir_dossier() {
    std::optional<fs::path> root;
    {
        std::lock_guard lock(mutex_);
        root = racine_;
    }
    if (root) options_.ouvrir(*root);
}

}  // namespace vireline::app

namespace vireline::app {

namespace {

// Holds the assembly slot for one operation; frees it whatever happens.
class Jeton {
public:
    // exchange sets the flag and returns its old value in one step, so of two simultaneous calls
    // exactly one sees false and gets the slot.
    explicit Jeton(std::atomic<bool>& drapeau) : drapeau_(drapeau), pris_(!drapeau.exchange(true)) {}
    ~Jeton() {
        // A refused token must not clear the flag, or it would free the slot while its real holder
        // is still working.
        if (pris_) drapeau_.store(false);
    }
    Jeton(const Jeton&) = delete;
    Jeton& operator=(const Jeton&) = delete;
    bool pris() const { return pris_; }

private:
    std::atomic<bool>& drapeau_;
    bool pris_;
};

// Missing, null and empty text all give nothing, so callers apply one default with value_or. Any
// other kind of value throws, with the argument named in the message.
std::optional<std::string> texte_optionnel(const json& args, const char* name) {
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return std::nullopt;
    if (!args[name].is_string()) throw std::runtime_error(std::string("Argument « ") + name + " » invalide.");
    const std::string value = args[name].get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

// Accepts real booleans only: 1 or "true" throws rather than being converted.
bool drapeau(const json& args, const char* name) {
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return false;
    if (args[name].is_boolean()) return args[name].get<bool>();
    throw std::runtime_error(std::string("Argument « ") + name + " » invalide.");
}

constexpr const char* DEJA_EN_COURS = "Un montage est déjà en cours dans DaVinci Resolve : attends qu'il se termine.";

// Tells an absent flag from one set to false: with a default of true, a missing "couper" gives
// true and an explicit false stays false.
bool drapeau_ou(const json& args, const char* name, bool defaut) {
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return defaut;
    return drapeau(args, name);
}

}  // namespace

// The software name and the folder are checked before the slot is claimed, so a request that can't
// run never blocks another. Premiere and Resolve assemblies share that slot.
json Api::monter(const json& args) {
    const std::string logiciel = texte_optionnel(args, "logiciel").value_or("resolve");
    if (logiciel != "resolve" && logiciel != "premiere")
        return {{"ok", false},
                {"message", "Le montage vers « " + logiciel + " » n'est pas disponible dans cette version."}};
    fs::path root;
    {
        std::lock_guard lock(mutex_);
        if (!racine_) return {{"ok", false}, {"message", "Range d'abord un dossier."}};
        root = *racine_;
    }
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris()) return {{"ok", false}, {"message", DEJA_EN_COURS}};
    // Progress reaches the page as one line of text, for example "3/12 — texte".
    const auto progression = [this](int fait, int total, const std::string& texte) {
        _js("montageEnCours", json::array({std::to_string(fait) + "/" + std::to_string(total) + " — " + texte}));
    };
    if (logiciel == "premiere") {
        try {
            json resume = monter_pour_premiere(root, args, progression);
            // The written file shown in the file manager: its folder, opened.
            options_.ouvrir(fs::path(resume["fichier"].get<std::string>()).parent_path());
            resume["ok"] = true;
            return resume;
        } catch (const std::exception& e) {
            journal() << "Le montage pour Premiere a échoué : " << e.what() << std::endl;
            return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
        }
    }
    // These reads sit outside the try block, so a flag of the wrong kind throws to the caller
    // rather than giving a failure record; the token still frees the slot on the way out.
    ostravel::montage::OptionsMontage options;
    options.couper = drapeau_ou(args, "couper", true);
    options.transcrire = drapeau_ou(args, "transcrire", false);
    options.calques = drapeau_ou(args, "calques", true);
    try {
        auto resume = ostravel::montage::monter(root, options, progression);
        json out = resume.en_json();
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "Le montage a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::colo(const json& args) {
    // The same flag is used by colo_complete, so the two colour operations exclude each other.
    Jeton jeton(colo_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une correction colorimétrique est déjà en cours : attends qu'elle se termine."}};
    try {
        json out;
        // The undo is tested first: "passe" is then not read, and a wrong value there can't
        // prevent it.
        if (drapeau_ou(args, "annuler", false)) {
            out = ostravel::couleur::annuler();
        } else {
            const std::string passe = texte_optionnel(args, "passe").value_or("709");
            if (passe != "709" && passe != "log")
                return {{"ok", false}, {"message", "Passe inconnue « " + passe + " » : « 709 » ou « log »."}};
            out = ostravel::couleur::balancer(passe, [this](int fait, int total, const std::string& nom) {
                _js("coloEnCours", json::array({std::to_string(fait) + "/" + std::to_string(total) + " — " + nom}));
            });
        }
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "La correction colorimétrique a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::colo_complete(const json& args) {
    Jeton jeton(colo_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une correction colorimétrique est déjà en cours : attends qu'elle se termine."}};
    // `depuis`: seconds from the timeline's start; only the items from there on are changed.
    double depuis_s = 0.0;
    // Missing or null starts from 0. The value is checked before any change is made: 12.5 is
    // accepted, while -1, text or an infinite number is refused.
    if (const auto d = args.find("depuis"); d != args.end() && !d->is_null()) {
        if (!d->is_number() || !std::isfinite(d->get<double>()) || d->get<double>() < 0.0)
            return {{"ok", false}, {"message", "« depuis » doit être un nombre de secondes positif ou nul."}};
        depuis_s = d->get<double>();
    }
    try {
        json out = ostravel::couleur::uniformiser(
            texte_optionnel(args, "chaud").value_or(""), depuis_s, [this](int fait, int total, const std::string& nom) {
                _js("coloEnCours", json::array({std::to_string(fait) + "/" + std::to_string(total) + " — " + nom}));
            });
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "L'étalonnage cohérent a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::couper_timeline_ouverte() {
    // Shares its flag with monter, so a cut can't start during an assembly, nor an assembly during
    // a cut.
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris()) return {{"ok", false}, {"message", DEJA_EN_COURS}};
    try {
        json out = ostravel::montage::couper_timeline_ouverte([this](int fait, int total, const std::string& texte) {
            _js("montageEnCours", json::array({std::to_string(fait) + "/" + std::to_string(total) + " — " + texte}));
        });
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "La coupe de la timeline a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::calques_colo(const json& args) {
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une autre opération modifie déjà DaVinci Resolve : attends qu'elle se termine."}};
    try {
        // Taking the layers off reads neither the dose nor the name and sends no progress.
        // Otherwise the dose is 30 when absent; value() throws if the entry is of the wrong kind,
        // and being inside the try block this becomes a failure record.
        json out = drapeau_ou(args, "annuler", false)
                       ? ostravel::couleur::annuler_calques()
                       : ostravel::couleur::poser_calques(
                             args.value("dosage", 30), args.value("nom", std::string()),
                             [this](int fait, int total, const std::string& texte) {
                                 _js("calquesEnCours",
                                     json::array({std::to_string(fait) + "/" + std::to_string(total) + " — " + texte}));
                             });
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "Les calques de couleur ont échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::capturer_arbre(const json& args) {
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une autre opération modifie déjà DaVinci Resolve : attends qu'elle se termine."}};
    try {
        // Track 4 is used when "piste" is absent; a value that isn't a number ends in the failure
        // record below.
        json out = ostravel::couleur::capturer_arbre(static_cast<int>(args.value("piste", 4)));
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "La capture de l'arbre à nœuds a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::doser_lut(const json& args) {
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une autre opération modifie déjà DaVinci Resolve : attends qu'elle se termine."}};
    try {
        // The default of 30 matches the one in calques_colo: keep them equal, so that leaving out
        // the dose means the same in both.
        json out = ostravel::couleur::doser_calques(args.value("dosage", 30));
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "Le dosage du look a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::balance_audio(bool annuler) {
    // One change of the open timeline at a time: the assembly, the cut and the balance share it.
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une autre opération modifie déjà DaVinci Resolve : attends qu'elle se termine."}};
    try {
        // Only the balancing reports progress; the undo answers once, when it is done.
        json out = annuler ? ostravel::audio::annuler()
                           : ostravel::audio::equilibrer([this](int fait, int total, const std::string& texte) {
                                 _js("audioEnCours",
                                     json::array({std::to_string(fait) + "/" + std::to_string(total) + " — " + texte}));
                             });
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "La balance audio a échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

json Api::sous_titres() {
    // The subtitle files are placed on the open timeline: one change of it at a time.
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris())
        return {{"ok", false},
                {"message", "Une autre opération modifie déjà DaVinci Resolve : attends qu'elle se termine."}};
    try {
        ostravel::sous_titres::OptionsSousTitres options;
        if (racine_) options.dossier = *racine_ / "Sous-titres";
        json out = ostravel::sous_titres::sous_titrer(options, [this](int fait, int total, const std::string& texte) {
            // Here the text comes before the count, "texte — 3/12", the reverse of the other
            // operations: page code that splits the line must allow for it.
            _js("sousTitresEnCours", json::array({texte + " — " + std::to_string(fait) + "/" + std::to_string(total)}));
        });
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "Les sous-titres ont échoué : " << e.what() << std::endl;
        return echec_journal(ostravel::resolve::message_pour(e), chemin_journal());
    }
}

}  // namespace vireline::app
