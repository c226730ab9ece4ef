/*
 * Runs one operation of the page from the shell and gives its result as a JSON document. The
 * arguments are checked against the operation's defaults and converted to JSON, then an Api is
 * called with a console window and console dialogs in place of the real ones. A background
 * operation is polled until it stops, and its result is taken from the page callback that
 * FenetreConsole kept. The standard output is reserved for the document during the run, while
 * progress goes to the error output.
 */
#include "app/commande_outil.h"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <iostream>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "app/fenetre/fenetre.h"
#include "app/limites_entrees.h"
#include "ostravel/fondation/lecture_json.h"
#include "ostravel/fondation/systeme.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/simulateur.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// The whole text must be a number that fits: "12" and "-5" pass, while "12a", "1.5", "+5", an
// empty text and an overflowing value give nothing.
std::optional<std::int64_t> entier(const std::string& texte) {
    std::int64_t n = 0;
    const char* fin = texte.data() + texte.size();
    auto [ptr, ec] = std::from_chars(texte.data(), fin, n);
    if (ec != std::errc() || ptr != fin) return std::nullopt;
    return n;
}

std::optional<double> reel(const std::string& texte) {
    double x = 0;
    const char* fin = texte.data() + texte.size();
    auto [ptr, ec] = std::from_chars(texte.data(), fin, x);  // "1.5" whatever the locale
    // from_chars also reads "inf" and "nan", which JSON cannot represent, so they are refused
    // here.
    if (ec != std::errc() || ptr != fin || !std::isfinite(x)) return std::nullopt;
    return x;
}

// A value whose kind nothing tells: booleans and numbers are recognised, the rest is text.
json deviner(const std::string& texte) {
    if (texte == "true") return true;
    if (texte == "false") return false;
    // Integers are tried before reals, so "12" stays an integer and just texts such as "1.5"
    // become floating-point.
    if (auto n = entier(texte)) return *n;
    if (auto x = reel(texte)) return *x;
    return texte;
}

// Splits at each comma without trimming, and guesses the kind of each item on its own: "a,,2"
// gives ["a", "", 2]. An empty text gives an empty list, not a list of one empty text. An item
// that contains a comma has to be passed as a JSON array.
json liste(const std::string& texte) {
    json out = json::array();
    if (texte.empty()) return out;
    std::size_t debut = 0;
    while (true) {
        const std::size_t virgule = texte.find(',', debut);
        out.push_back(deviner(texte.substr(debut, virgule == std::string::npos ? std::string::npos : virgule - debut)));
        if (virgule == std::string::npos) return out;
        debut = virgule + 1;
    }
}

// The page's side of the Api in the shell: callbacks go to the error output, the ones that
// end a background operation are kept for the result. There is no chooser in the shell.
class FenetreConsole : public fenetre::Fenetre {
public:
    // The shell has no chooser: the answers the command line gave stand for the user's choice.
    struct Choix {
        std::optional<fs::path> dossier;
        std::optional<fs::path> fichier;
    };
    FenetreConsole(std::ostream& err, const OperationPage* operation, Choix choix = {})
        : flux_erreur_(err), operation_(operation), choix_(std::move(choix)) {}

    // May be called from an operation's background thread while the command waits, so the mutex
    // guards both the kept values and the output. A closing callback is converted and stored
    // without being printed; if several come, the last one counts.
    void appeler_page(const std::string& fonction, const json& arguments) override {
        std::lock_guard lock(mutex_);
        // The folder record is kept for commande_outil, which checks it after --dossier. There is
        // no return here, so the callback is still printed or taken as the end.
        if (fonction == "dossierChoisi" && arguments.is_array() && !arguments.empty()) dossier_ = arguments[0];
        if (operation_ && operation_->fins.count(fonction)) {
            fin_ = operation_->fins.at(fonction)(arguments);
            return;
        }
        flux_erreur_ << texte_progression(fonction, arguments) << std::endl;
    }
    std::optional<fs::path> choisir_dossier() override { return choix_.dossier; }
    std::optional<fs::path> choisir_fichier(const std::string&) override { return choix_.fichier; }

    std::optional<json> fin() const {
        std::lock_guard lock(mutex_);
        return fin_;
    }
    std::optional<json> dossier() const {
        std::lock_guard lock(mutex_);
        return dossier_;
    }

private:
    // A single text is shown as it is. For "progression", the arguments 3, 12, x, "a.mov" give
    // "3/12 — a.mov", the third being left out. Anything else is shown as the callback's name and
    // its raw JSON.
    static std::string texte_progression(const std::string& fonction, const json& a) {
        const auto texte = [](const json& v) { return v.is_string() ? v.get<std::string>() : v.dump(); };
        if (a.is_array() && a.size() == 1 && a[0].is_string()) return a[0].get<std::string>();
        if (fonction == "progression" && a.is_array() && a.size() >= 4)
            return texte(a[0]) + "/" + texte(a[1]) + " — " + texte(a[3]);
        return fonction + " " + a.dump(-1, ' ', false, json::error_handler_t::replace);
    }

    std::ostream& flux_erreur_;
    const OperationPage* operation_;
    Choix choix_;
    // Mutable because the const readers fin and dossier have to lock it too.
    mutable std::mutex mutex_;
    std::optional<json> fin_;
    std::optional<json> dossier_;
};

// Dialogs of the shell: messages to the error output, every question and picker cancelled.
class DialoguesConsole : public Dialogues {
public:
    explicit DialoguesConsole(std::ostream& err) : flux_erreur_(err) {}
    std::optional<std::string> ask(const std::string& message, const std::vector<std::string>&,
                                   const std::string&) override {
        flux_erreur_ << message << std::endl;
        return std::nullopt;
    }
    void alert(const std::string& message) override { flux_erreur_ << message << std::endl; }
    void notify(const std::string& message) override { flux_erreur_ << message << std::endl; }
    void reveal(const fs::path& path) override { flux_erreur_ << path.string() << std::endl; }
    std::optional<fs::path> choose_folder(const std::string&, const fs::path&) override { return std::nullopt; }
    std::optional<fs::path> choose_file(const std::string&, const fs::path&) override { return std::nullopt; }

private:
    std::ostream& flux_erreur_;
};

int erreur_usage(std::ostream& err, const std::string& message) {
    err << "vireline --outil : " << message << "\n" << usage_outil();
    return 2;
}

int rendre(std::ostream& document, const json& resultat) {
    document << resultat.dump(2, ' ', false, json::error_handler_t::replace) << std::endl;
    // A result without an "ok" key, or one that is not an object, counts as a success; an "ok"
    // with any value other than true is a failure.
    const bool echec = resultat.is_object() && resultat.contains("ok") && resultat["ok"] != true;
    return echec ? 1 : 0;
}

// Keeps the process's standard output for the document: while alive, whatever else is
// written there (start-up lines, libraries, child processes) goes to the error output.
class SortieReservee {
public:
    SortieReservee() {
        // Both the C++ and the C buffers are emptied first, so text written before the switch
        // still reaches the real standard output.
        std::cout.flush();
        std::fflush(stdout);
        // If the copy fails, fd_ is negative: the output is then not redirected and the destructor
        // has nothing to restore.
        fd_ = ::dup(STDOUT_FILENO);
        if (fd_ >= 0) ::dup2(STDERR_FILENO, STDOUT_FILENO);
    }
    ~SortieReservee() {
        // Flushed before the descriptor is put back, otherwise text buffered in the meantime would
        // land in front of the document.
        std::cout.flush();
        std::fflush(stdout);
        if (fd_ >= 0) {
            ::dup2(fd_, STDOUT_FILENO);
            ::close(fd_);
        }
    }
    // A copy would restore and close the same saved descriptor twice.
    SortieReservee(const SortieReservee&) = delete;
    SortieReservee& operator=(const SortieReservee&) = delete;

private:
    int fd_ = -1;
};

}  // namespace

// Converts the text after "cle=" to the kind of the operation's default value. Text that starts
// with a bracket or brace is read as JSON whatever the default is. A mismatch throws
// invalid_argument, which the caller reports as a usage error.
json valeur_argument(const std::string& cle, const std::string& texte, const json& defaut) {
    const auto refus = [&](const std::string& attendu) {
        return std::invalid_argument("« " + cle + "=" + texte + " » : " + attendu + " attendu.");
    };
    if (!texte.empty() && (texte.front() == '[' || texte.front() == '{')) {
        // Checking the syntax builds nothing; a value too large or too deep is then refused as
        // the operation's failure (JsonRefuse), not as a usage mistake.
        if (!json::accept(texte)) throw refus("du JSON valide");
        return ostravel::fondation::lire_json(texte, limites_argument(cle));
    }
    if (defaut.is_boolean()) {
        if (texte == "true") return true;
        if (texte == "false") return false;
        throw refus("true ou false");
    }
    // Tested before is_number, which is also true for floating-point values and would refuse
    // "1.5".
    if (defaut.is_number_float()) {
        if (auto x = reel(texte)) return *x;
        throw refus("un nombre (1.5)");
    }
    if (defaut.is_number()) {
        if (auto n = entier(texte)) return *n;
        throw refus("un nombre entier");
    }
    if (defaut.is_string()) return texte;
    if (defaut.is_array()) return liste(texte);
    if (defaut.is_object()) throw refus("un objet JSON ({…})");
    // Reached when the default is null and so gives no kind. A comma makes a list: "1,5" becomes
    // [1, 5], not one and a half.
    if (texte.find(',') != std::string::npos) return liste(texte);
    return deviner(texte);
}

std::string usage_outil() {
    std::ostringstream out;
    out << "Utilisation : vireline --outil NOM [--dossier DOSSIER] [--choix-dossier D] [--choix-fichier F] [cle=valeur …]\n"
           "  Lance l'opération NOM de la page comme la page la lance. --dossier prépare d'abord ce dossier,\n"
           "  comme un dépôt sur la fenêtre. --choix-dossier et --choix-fichier répondent aux sélecteurs que\n"
           "  l'opération ouvrirait (sans eux, elle les voit annulés).\n"
           "  Valeurs : true/false, nombres (1.5), textes, listes a,b,c, JSON.\n"
           "  Progression sur la sortie d'erreur, résultat en JSON sur la sortie standard ; code 0 si \"ok\",\n"
           "  1 sinon, 2 pour une ligne de commande erronée.\n"
           "Opérations :\n";
    // The list comes from the same table that the command looks operations up in, so the help
    // follows its content.
    for (const auto& op : Api::table_operations()) {
        out << "  " << op.nom;
        for (const auto& [cle, defaut] : op.defauts.items()) {
            out << " " << cle;
            // A key without a default value is printed alone; a text default is printed without
            // JSON quotes, the way it would be typed.
            if (!defaut.is_null()) out << "=" << (defaut.is_string() ? defaut.get<std::string>() : defaut.dump());
        }
        out << "\n";
    }
    return out.str();
}

// Checks the whole command line before any Api exists, so a usage error starts nothing. Usage
// errors go to err and return 2; failures met later are written to document as a record and return
// 1.
int commande_outil(const std::vector<std::string>& args, std::ostream& document, std::ostream& err,
                   OptionsApi options) {
    if (args.empty()) return erreur_usage(err, "indique l'opération à lancer.");
    if (args.front() == "--help" || args.front() == "-h" || args.front() == "--aide") {
        document << usage_outil();
        return 0;
    }
    const std::string& nom = args.front();
    const OperationPage* operation = Api::operation(nom);
    if (!operation) return erreur_usage(err, "opération inconnue : « " + nom + " ».");

    std::optional<fs::path> dossier;
    FenetreConsole::Choix choix;
    json arguments = json::object();
    for (std::size_t i = 1; i < args.size(); ++i) {
        const std::string& a = args[i];
        if (a == "--dossier") {
            if (i + 1 >= args.size()) return erreur_usage(err, "--dossier attend un dossier.");
            dossier = fs::path(args[++i]);
            continue;
        }
        if (a == "--choix-dossier" || a == "--choix-fichier") {
            if (i + 1 >= args.size()) return erreur_usage(err, a + " attend un chemin.");
            (a == "--choix-dossier" ? choix.dossier : choix.fichier) = fs::path(args[++i]);
            continue;
        }
        // The first equals sign separates, so a value may contain others: "nom=a=b" gives the
        // value "a=b". An empty key is refused.
        const std::size_t egal = a.find('=');
        if (egal == std::string::npos || egal == 0)
            return erreur_usage(err, "argument « " + a + " » : cle=valeur attendu.");
        const std::string cle = a.substr(0, egal);
        // Unknown keys are refused here, so the default looked up below exists.
        if (!operation->defauts.contains(cle))
            return erreur_usage(err, "« " + nom + " » ne prend pas d'argument « " + cle + " ».");
        if (arguments.contains(cle)) return erreur_usage(err, "argument « " + cle + " » donné deux fois.");
        try {
            arguments[cle] = valeur_argument(cle, a.substr(egal + 1), operation->defauts[cle]);
        } catch (const std::invalid_argument& e) {
            return erreur_usage(err, e.what());
        } catch (const ostravel::fondation::JsonRefuse& e) {
            // Well-formed JSON beyond the limits is a failed operation with a record and status 1,
            // not a usage error.
            return rendre(document, json{{"ok", false}, {"message", e.what()}});
        }
    }

    // The simulated Resolve opens first: a scenario given for it is laid in its state file
    // even by an operation that does not reach Resolve.
    const auto env = ostravel::fondation::Environnement::courant();
    if (ostravel::resolve::simulateur_demande(env)) {
        try {
            ostravel::resolve::ouvrir_simulateur(env);
        } catch (const std::exception& e) {
            return rendre(document, json{{"ok", false}, {"message", e.what()}});
        }
    }

    DialoguesConsole dialogues(err);
    // Dialogs and journal supplied by the caller are kept; the console ones just fill the gaps.
    if (!options.dialogues) options.dialogues = &dialogues;
    if (!options.journal) options.journal = &err;
    // Declared outside the block that holds the Api, like dialogues, so both outlive the object
    // that is given their addresses.
    FenetreConsole fenetre(err, operation, choix);
    json resultat;
    {
        Api api(std::move(options));
        api.set_fenetre(&fenetre);
        if (dossier) {
            // The record is read right after this call, so dossierChoisi must have arrived by the
            // time _deposer returns. If the folder was not accepted, the operation is not started.
            api._deposer({*dossier});
            auto record = fenetre.dossier();
            if (!record || !record->value("ok", false))
                return rendre(document, record.value_or(json{{"ok", false}, {"message", "Dossier introuvable."}}));
        }
        resultat = api.appeler(nom, arguments);
        // An operation that answers "ok": false did not start, so there is no end to wait for. An
        // answer without "ok" counts as accepted.
        const bool refusee = resultat.is_object() && resultat.value("ok", true) == false;
        if (operation->en_cours && !refusee) {
            // It goes on in the background: its end comes through the page callbacks.
            while (operation->en_cours(api)) std::this_thread::sleep_for(std::chrono::milliseconds(20));
            // The closing callback has to come before en_cours turns false, as the result is read
            // once. Without a callback, the run is reported as a failure.
            resultat = fenetre.fin().value_or(
                json{{"ok", false}, {"message", "« " + nom + " » s'est arrêté sans donner de résultat."}});
        }
    }
    return rendre(document, resultat);
}

// Collects the document in memory while the standard output is diverted, and prints it once the
// inner block has restored the output. Printing it inside the block would send it to the error
// output.
int executer_commande_outil(const std::vector<std::string>& args) {
    std::ostringstream document;
    int status = 0;
    {
        SortieReservee sortie;
        status = commande_outil(args, document, std::cerr);
    }
    std::cout << document.str() << std::flush;
    return status;
}

}  // namespace vireline::app
