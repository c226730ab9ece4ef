#include "app/api.h"
#include "app/monter_premiere_page.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <fstream>
#include <iostream>
#include <map>
#include <set>
#include <stdexcept>

#include <fmt/format.h>

#include "app/chemin_utilisateur.h"
#include "app/journal.h"
#include "derush/analyse.h"
#include "derush/annulation.h"
#include "derush/rangement_qualite.h"
#include "derush/rapport.h"
#include "derush/scan.h"
#include "ostravel/beat/shot_quality.h"
#include "ostravel/montage/couper_ouverte.h"
#include "ostravel/montage/monter.h"

namespace vireline::app {

namespace fs = std::filesystem;
namespace beat = ostravel::beat;
using nlohmann::json;

namespace {

std::string virgule(double value) {
    std::string text = fmt::format("{:.2f}", value);
    std::replace(text.begin(), text.end(), '.', ',');
    return text;
}

json echec_journal(const std::string& message, const fs::path& journal) {
    return {{"ok", false}, {"message", message}, {"journal", journal.string()}};
}

std::optional<std::string> texte_optionnel(const json& args, const char* name) {
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return std::nullopt;
    if (!args[name].is_string()) throw std::runtime_error(std::string("Argument « ") + name + " » invalide.");
    const std::string value = args[name].get<std::string>();
    if (value.empty()) return std::nullopt;
    return value;
}

bool drapeau(const json& args, const char* name) {
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return false;
    if (args[name].is_boolean()) return args[name].get<bool>();
    throw std::runtime_error(std::string("Argument « ") + name + " » invalide.");
}

long lignes_moins_entete(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    long lines = 0;
    std::string line;
    while (std::getline(in, line)) ++lines;
    return std::max(0L, lines - 1);
}

}  // namespace

Api::Api(OptionsApi options) : options_(std::move(options)) {
    if (options_.dialogues) {
        dialogues_ = options_.dialogues;
    } else {
        dialogues_owned_ = dialogues_systeme();
        dialogues_ = dialogues_owned_.get();
    }
    if (!options_.ouvrir) options_.ouvrir = [](const fs::path& p) { ouvrir_avec_systeme(p); };
    if (!options_.reparer) options_.reparer = reparer_avant_analyse;
}

Api::~Api() { arreter(); }

void Api::set_fenetre(fenetre::Fenetre* fenetre) { fenetre_.store(fenetre); }

std::ostream& Api::journal() const { return options_.journal ? *options_.journal : std::cout; }

fs::path Api::journal_path() const { return options_.journal_path.empty() ? _log_path() : options_.journal_path; }

void Api::_js(const std::string& fonction, const json& arguments) {
    if (auto* f = fenetre_.load()) f->appeler_page(fonction, arguments);
}

const std::vector<std::string>& Api::operations() {
    static const std::vector<std::string> names = {"version", "choisir",         "styles",         "analyser",
                                                   "ranger",  "remettre",        "changer_type",   "passer_analyse",
                                                   "ouvrir_rapport", "ouvrir_dossier", "deposer",
                                                   "monter", "couper_timeline_ouverte"};
    return names;
}

json Api::appeler(const std::string& nom, const json& args) {
    if (nom == "version") return version();
    if (nom == "choisir") return choisir();
    if (nom == "styles") return styles();
    if (nom == "analyser") {
        analyser(texte_optionnel(args, "style"));
        return nullptr;
    }
    if (nom == "ranger") return ranger();
    if (nom == "remettre") return remettre();
    if (nom == "changer_type") {
        auto cle = texte_optionnel(args, "cle");
        if (!cle) throw std::runtime_error("Choisis un type de tournage.");
        return changer_type(*cle);
    }
    if (nom == "passer_analyse") return passer_analyse(drapeau(args, "sans_dossier"));
    if (nom == "ouvrir_rapport") {
        ouvrir_rapport();
        return nullptr;
    }
    if (nom == "ouvrir_dossier") {
        ouvrir_dossier();
        return nullptr;
    }
    if (nom == "deposer") {
        deposer(texte_optionnel(args, "chemin").value_or(""));
        return nullptr;
    }
    if (nom == "monter") return monter(args);
    if (nom == "couper_timeline_ouverte") return couper_timeline_ouverte();
    throw std::runtime_error("Opération inconnue : « " + nom + " ».");
}

std::string Api::version() const {
    const std::string v = VIRELINE_VERSION;
    return v.empty() ? "gratuit" : "v" + v + " · gratuit";
}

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
        // The conference style needs the speakers analysis, which this build does not have.
        if (t.cle == CLE_CONFERENCE) continue;
        list.push_back({{"cle", t.cle}, {"nom", t.nom}});
    }
    return list;
}

json Api::_preparer(const fs::path& path) {
    fs::path p = chemin_utilisateur(path.string());
    std::error_code ec;
    if (fs::is_regular_file(p, ec)) p = p.parent_path();
    if (!fs::is_directory(p, ec)) {
        const std::string name = p.filename().empty() ? p.parent_path().filename().string() : p.filename().string();
        return {{"ok", false}, {"message", "« " + name + " » n'est pas un dossier."}};
    }
    auto files = derush::find_video_files_recursive(p);
    std::lock_guard lock(mutex_);
    root_ = p;
    files_ = std::move(files);
    rows_.reset();
    report_.reset();
    undo_file_.reset();
    return {{"ok", true}, {"nom", p.filename().string()}, {"chemin", p.string()}, {"nb", files_.size()}};
}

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

void Api::ouvrir_au_chargement(const fs::path& folder, bool analyse) {
    const json record = _preparer(folder);
    _js("dossierChoisi", json::array({record}));
    if (analyse && record.value("ok", false)) {
        _js("lancerAnalyse", json::array());
        analyser(std::nullopt);
    }
}

void Api::analyser(const std::optional<std::string>& style) {
    std::lock_guard thread_lock(thread_mutex_);
    if (en_cours_.load()) throw std::runtime_error("Une analyse est déjà en cours.");
    if (thread_.joinable()) thread_.join();
    if (arrete_.load()) return;
    {
        std::lock_guard lock(mutex_);
        style_ = style;
    }
    en_cours_.store(true);
    thread_ = std::thread([this, style] {
        _analyse(style);
        en_cours_.store(false);
    });
}

void Api::_analyse(std::optional<std::string> style) {
    const auto started = std::chrono::steady_clock::now();
    try {
        std::vector<std::string> files;
        fs::path root;
        {
            std::lock_guard lock(mutex_);
            if (!root_) throw std::runtime_error("Choisis d'abord un dossier de rushs.");
            root = *root_;
            for (const auto& f : files_) files.push_back(f.string());
            repairs_.clear();
        }
        if (style && *style == CLE_CONFERENCE) {
            throw std::runtime_error("L'analyse des speakers n'est pas disponible dans cette version.");
        }

        // Interrupted recordings first: their repaired copies join the analysis.
        auto repairs = options_.reparer(root, [this](size_t k, size_t n, const std::string& name) {
            _js("progression", json::array({k, n, 0, "Réparation · " + name}));
        });
        if (!repairs.empty()) {
            auto rescanned = derush::find_video_files_recursive(root);
            files.clear();
            for (const auto& f : rescanned) files.push_back(f.string());
            std::lock_guard lock(mutex_);
            files_ = std::move(rescanned);
            repairs_ = repairs;
        }
        if (files.empty()) throw std::runtime_error("Aucun fichier vidéo dans « " + root.filename().string() + " ».");

        derush::OptionsAnalyse options;
        options.worker_program = options_.worker_program;
        options.console = &journal();
        const int workers = options_.workers > 0 ? options_.workers : derush::workers_par_defaut_fenetre();
        std::vector<derush::LigneAnalyse> rows;
        try {
            if (arrete_.load()) return;
            rows = derush::analyze_all(
                files, workers,
                [this](int done, int total, double left_s, const std::string& path) {
                    _js("progression", json::array({done, total, std::lround(std::max(0.0, left_s)),
                                                    fs::path(path).filename().string()}));
                },
                options);
        } catch (const derush::AnalyseInterrompue&) {
            return;  // the window is closing
        }
        if (arrete_.load()) return;

        auto type = arranger_lignes(rows, style);
        const fs::path report = derush::write_report(root, rows);
        const double duree_s = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
        json summary;
        {
            std::lock_guard lock(mutex_);
            summary = _resume(rows, duree_s, type, repairs_);
            rows_ = std::move(rows);
            type_ = type;
            report_ = report;
        }
        _js("resultat", json::array({summary}));
        dialogues_->notify("Analyse terminée.");
    } catch (const std::exception& e) {
        journal() << "L'analyse a échoué : " << e.what() << std::endl;
        _js("echec", json::array({"L'analyse a échoué", e.what(), journal_path().string()}));
    }
}

void Api::arreter() {
    arrete_.store(true);
    // A pool may be starting while we stop: stop again until the thread is gone.
    while (en_cours_.load()) {
        derush::arreter_analyses();
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    std::lock_guard thread_lock(thread_mutex_);
    if (thread_.joinable()) thread_.join();
}

json Api::_sequences(const std::vector<derush::LigneAnalyse>& rows, const std::optional<TypeTournage>& type) {
    if (!type) return nullptr;
    json types = json::array();
    for (const auto& t : types_proposes()) {
        if (t.cle == CLE_CONFERENCE && type->cle != CLE_CONFERENCE) continue;
        types.push_back({{"cle", t.cle}, {"nom", t.nom}});
    }
    struct Compte {
        int nb = 0;
        int broll = 0;
        std::set<std::string> cameras;
    };
    std::map<std::string, Compte> per_folder;  // std::map: sorted by folder text, byte order
    for (const auto& r : rows) {
        if (!r.dossier) continue;
        auto& c = per_folder[*r.dossier];
        ++c.nb;
        if (r.broll.value_or(false)) ++c.broll;
        if (r.dossier_camera) c.cameras.insert(*r.dossier_camera);
    }
    json sequences = json::array();
    for (const auto& [folder, c] : per_folder) {
        sequences.push_back({{"dossier", folder},
                             {"nb", c.nb},
                             {"broll", c.broll},
                             {"cameras", std::vector<std::string>(c.cameras.begin(), c.cameras.end())}});
    }
    return {{"par_sequence", true},
            {"type", {{"cle", type->cle}, {"nom", type->nom}}},
            {"types", types},
            {"sequences", sequences}};
}

json Api::_resume(const std::vector<derush::LigneAnalyse>& rows, double duree_s, const std::optional<TypeTournage>& type,
                  const std::vector<json>& repairs) {
    auto category = [&](const char* name) {
        int nb = 0;
        double seconds = 0.0;
        for (const auto& r : rows) {
            if (r.category == name) {
                ++nb;
                seconds += r.duration;
            }
        }
        return json{{"nb", nb}, {"secondes", seconds}};
    };
    json summary = {{"total", rows.size()},
                    {"duree", duree_s},
                    {"categories",
                     {{"meilleurs", category(beat::BIN_BEST)},
                      {"energie", category(beat::BIN_HIGH_ENERGY)},
                      {"calmes", category(beat::BIN_CALM)}}}};

    std::vector<const derush::LigneAnalyse*> scored;
    for (const auto& r : rows) {
        if (r.category != beat::BIN_ERROR) scored.push_back(&r);
    }
    if (scored.empty()) {
        summary["notes"] = nullptr;
    } else {
        auto [lo, hi] = std::minmax_element(scored.begin(), scored.end(),
                                            [](auto* a, auto* b) { return a->composite < b->composite; });
        summary["notes"] = {{"min", virgule((*lo)->composite)}, {"max", virgule((*hi)->composite)}};
    }

    const auto count = [&](const char* name) {
        return std::count_if(rows.begin(), rows.end(), [&](const auto& r) { return r.category == name; });
    };
    const auto repaired = std::count_if(repairs.begin(), repairs.end(), [](const json& r) { return r.value("ok", false); });
    const auto lost = static_cast<long>(repairs.size()) - repaired;
    std::vector<std::string> items;
    if (auto n = count(beat::BIN_REJECT)) items.push_back(fmt::format("{} écartés", n));
    if (auto n = count(beat::BIN_ERROR)) items.push_back(fmt::format("{} illisibles", n));
    if (repaired) items.push_back(fmt::format("{} enregistrement(s) coupé(s) réparé(s)", repaired));
    if (lost) items.push_back(fmt::format("{} enregistrement(s) coupé(s) irrécupérable(s)", lost));
    std::string autres;
    for (size_t i = 0; i < items.size(); ++i) autres += (i ? " · " : "") + items[i];
    summary["autres"] = autres;

    json top = json::array();
    for (size_t i = 0; i < scored.size() && i < 3; ++i) {
        top.push_back({{"nom", fs::path(scored[i]->path).filename().string()}, {"note", virgule(scored[i]->composite)}});
    }
    summary["top"] = top;

    const json sequences = _sequences(rows, type);
    if (sequences.is_null()) {
        summary["par_sequence"] = false;
    } else {
        summary.update(sequences);
    }
    return summary;
}

json Api::ranger() {
    fs::path root;
    std::vector<derush::LigneAnalyse> rows;
    std::optional<TypeTournage> type;
    {
        std::lock_guard lock(mutex_);
        if (!rows_ || !root_) return {{"ok", false}, {"message", "Rien à ranger : lance d'abord une analyse."}};
        root = *root_;
        rows = *rows_;
        type = type_;
    }
    try {
        const fs::path undo_file = type ? ranger_par_sequence(root, rows, journal())
                                        : derush::move_files(root, rows, journal());
        {
            std::lock_guard lock(mutex_);
            undo_file_ = undo_file;
        }
        return {{"ok", true}, {"deplaces", lignes_moins_entete(undo_file)}};
    } catch (const std::exception& e) {
        journal() << "Le rangement a échoué : " << e.what() << std::endl;
        // Whatever was moved before the failure is in the undo file: keep it for « remettre ».
        const fs::path partial = root / derush::UNDO_NAME;
        std::error_code ec;
        if (fs::is_regular_file(partial, ec)) {
            std::lock_guard lock(mutex_);
            undo_file_ = partial;
        }
        return echec_journal(e.what(), journal_path());
    }
}

json Api::remettre() {
    fs::path undo_file;
    {
        std::lock_guard lock(mutex_);
        if (!undo_file_) return {{"ok", false}, {"message", "Aucun rangement à annuler."}};
        undo_file = *undo_file_;
    }
    try {
        derush::undo(undo_file, journal());
        std::lock_guard lock(mutex_);
        undo_file_.reset();
        return {{"ok", true}};
    } catch (const std::exception& e) {
        journal() << "L'annulation a échoué : " << e.what() << std::endl;
        return echec_journal(e.what(), journal_path());
    }
}

json Api::changer_type(const std::string& cle) {
    std::lock_guard lock(mutex_);
    if (!rows_ || !root_) return nullptr;
    const bool known = std::any_of(types_proposes().begin(), types_proposes().end(),
                                   [&](const TypeTournage& t) { return t.cle == cle; });
    if (!known) throw std::runtime_error("Type de tournage inconnu : « " + cle + " ».");
    auto rows = *rows_;
    auto type = arranger_lignes(rows, cle);
    report_ = derush::write_report(*root_, rows);
    rows_ = std::move(rows);
    if (type) type_ = type;
    return _sequences(*rows_, type);
}

json Api::passer_analyse(bool sans_dossier) {
    std::lock_guard lock(mutex_);
    if (sans_dossier) {
        root_.reset();
        files_.clear();
    }
    rows_.reset();
    type_.reset();
    undo_file_.reset();
    report_.reset();
    std::error_code ec;
    if (root_) {
        if (fs::is_regular_file(*root_ / derush::UNDO_NAME, ec)) undo_file_ = *root_ / derush::UNDO_NAME;
        if (fs::is_regular_file(*root_ / derush::REPORT_NAME, ec)) report_ = *root_ / derush::REPORT_NAME;
    }
    return {{"ok", true},
            {"nom", root_ ? root_->filename().string() : std::string()},
            {"annulable", undo_file_.has_value()},
            {"dossier", root_.has_value()}};
}

void Api::ouvrir_rapport() {
    std::optional<fs::path> report;
    {
        std::lock_guard lock(mutex_);
        report = report_;
    }
    if (report) options_.ouvrir(*report);
}

void Api::ouvrir_dossier() {
    std::optional<fs::path> root;
    {
        std::lock_guard lock(mutex_);
        root = root_;
    }
    if (root) options_.ouvrir(*root);
}

}  // namespace vireline::app

namespace vireline::app {

namespace {

// Holds the assembly slot for one operation; frees it whatever happens.
class Jeton {
public:
    explicit Jeton(std::atomic<bool>& drapeau) : drapeau_(drapeau), pris_(!drapeau.exchange(true)) {}
    ~Jeton() {
        if (pris_) drapeau_.store(false);
    }
    Jeton(const Jeton&) = delete;
    Jeton& operator=(const Jeton&) = delete;
    bool pris() const { return pris_; }

private:
    std::atomic<bool>& drapeau_;
    bool pris_;
};

constexpr const char* DEJA_EN_COURS = "Un montage est déjà en cours dans DaVinci Resolve : attends qu'il se termine.";

bool drapeau_ou(const json& args, const char* name, bool defaut) {
    if (!args.is_object() || !args.contains(name) || args[name].is_null()) return defaut;
    return drapeau(args, name);
}

}  // namespace

json Api::monter(const json& args) {
    const std::string logiciel = texte_optionnel(args, "logiciel").value_or("resolve");
    if (logiciel != "resolve" && logiciel != "premiere")
        return {{"ok", false}, {"message", "Le montage vers « " + logiciel + " » n'est pas disponible dans cette version."}};
    fs::path root;
    {
        std::lock_guard lock(mutex_);
        if (!root_) return {{"ok", false}, {"message", "Range d'abord un dossier."}};
        root = *root_;
    }
    Jeton jeton(montage_en_cours_);
    if (!jeton.pris()) return {{"ok", false}, {"message", DEJA_EN_COURS}};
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
            return echec_journal(e.what(), journal_path());
        }
    }
    ostravel::montage::OptionsMontage options;
    options.couper = drapeau_ou(args, "couper", true);
    options.transcrire = drapeau_ou(args, "transcrire", false);
    try {
        auto resume = ostravel::montage::monter(root, options, progression);
        json out = resume.en_json();
        out["ok"] = true;
        return out;
    } catch (const std::exception& e) {
        journal() << "Le montage a échoué : " << e.what() << std::endl;
        return echec_journal(e.what(), journal_path());
    }
}

json Api::couper_timeline_ouverte() {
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
        return echec_journal(e.what(), journal_path());
    }
}

}  // namespace vireline::app
