/*
 * Turns the program's arguments into one run: undo an earlier move, or analyse a folder, report on
 * it and, with --apply, move its clips. main_trieur parses into Arguments, refuses bad words
 * before touching the disk, resolves the folder and gets the rows from analyze_all; conclure_tri
 * then arranges, reports, summarises and moves. usage_trieur and main_trieur share configurer, so
 * the help text and the accepted options have one definition. A usage mistake found here gives
 * status 2, a failure or a folder without videos 1.
 */
#include "derush/ligne_commande.h"

#include <algorithm>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include <CLI/CLI.hpp>

#include "derush/analyse.h"
#include "derush/annulation.h"
#include "derush/arrangement.h"
#include "derush/rangement_qualite.h"
#include "derush/rangement_sequences.h"
#include "derush/rapport.h"
#include "derush/resume.h"
#include "derush/scan.h"
#include "derush/verrou_rangement.h"
#include "ostravel/fondation/deplacement_sur.h"
#include "ostravel/fondation/ligne_de_commande.h"
#include "ostravel/fondation/processus.h"
#include "ostravel/fondation/systeme.h"
#include "ostravel/projets/catalogue.h"

namespace vireline::derush {

namespace fs = std::filesystem;

// Built on the first call and kept for the life of the program, so callers may hold the reference.
const std::vector<std::string>& CLES_TYPE() {
    // The catalogue's keys; the conference is arranged by the window only.
    static const std::vector<std::string> keys = [] {
        std::vector<std::string> k;
        for (const auto& type : ostravel::projets::CHOIX()) {
            // Leaving the key out here is what makes main_trieur answer "--type conference" as an
            // unknown type.
            if (type.cle != "conference") k.push_back(type.cle);
        }
        return k;
    }();
    return keys;
}

namespace {

const char* DESCRIPTION = "Dérush d'un dossier de rushs, méthode Pulsora.";
const char* GROUPE_MODES = "Autres modes (en premier argument)";
const char* USAGE =
    "Usage : vireline DOSSIER [--apply] [--workers N] [--type CLE] [--qualite] | vireline --undo CSV "
    "(vireline --help pour tous les modes)";

// Bound to the parser by configurer. An empty string means "not given" for source,
// fichier_annulation and type, which main_trieur tests with empty().
struct Arguments {
    std::string source;
    bool apply = false;
    int workers = 4;
    std::string fichier_annulation;
    std::string type;
    bool qualite = false;
    std::vector<std::string> modes_donnes;  // other modes' options found after the first argument
};

// French labels for CLI11's help.
class FormateurFrancais : public CLI::Formatter {
public:
    // CLI11 prints a type name beside an option that takes a value. TEXT becomes DOSSIER, which
    // suits the positional argument; --undo and --type take text too, so configurer gives them
    // their own option_text.
    FormateurFrancais() {
        label("Usage", "Utilisation");
        label("OPTIONS", "OPTIONS");
        label("Options", "Options");
        label("Positionals", "Arguments");
        label("REQUIRED", "OBLIGATOIRE");
        label("TEXT", "DOSSIER");
        label("INT", "N");
    }
};

// The parser keeps references into `a` and writes there while parsing, so `a` must live as long as
// `app` is used.
void configurer(CLI::App& app, Arguments& a, const std::vector<ModeAide>& autres_modes) {
    app.description(DESCRIPTION);
    app.name("vireline");
    auto formateur = std::make_shared<FormateurFrancais>();
    // Wide enough for every option with its arguments: one line each.
    std::size_t largeur = 30;
    // The 5 leaves room for the indent and gaps around the two texts. "--tempo" (7) with "FICHIER
    // [--bpm N]" (17) needs 29, so the minimum of 30 stands; a longer pair widens the column.
    for (const ModeAide& m : autres_modes) largeur = std::max(largeur, m.option.size() + m.arguments.size() + 5);
    formateur->column_width(largeur);
    app.formatter(formateur);
    app.set_help_flag("-h,--help", "Afficher cette aide et quitter");
    app.add_option("source", a.source, "Dossier de rushs à trier");
    app.add_flag("--apply", a.apply, "Déplacer réellement les fichiers");
    app.add_option("--workers", a.workers, "Analyses en parallèle (défaut 4)");
    app.add_option("--undo", a.fichier_annulation, "Annuler un --apply à partir de son fichier undo")
        ->option_text("CSV");
    app.add_option("--type", a.type,
                   "Forcer le type de tournage (mariage, soiree, concert, entreprise, immobilier, sport, evenement, "
                   "voyage, court_metrage, generique) au lieu de le détecter")
        ->option_text("CLE");
    app.add_flag("--qualite", a.qualite, "Ranger par qualité (meilleurs / énergie / calmes) plutôt que par séquence");
    // The callback records the option instead of failing inside the parse, so main_trieur can name
    // it in its message. It holds its own copy of the option text but refers to `a`.
    for (const ModeAide& m : autres_modes) {
        // Listed for the help; given anywhere but first it is a usage error (see main_trieur).
        app.add_flag_callback(
               m.option, [&a, option = m.option] { a.modes_donnes.push_back(option); }, m.description)
            ->option_text(m.arguments)
            ->group(GROUPE_MODES);
    }
}

// Expands the user's own home and nothing else: "~/Rushs" becomes home/Rushs, while "~nom/Rushs"
// comes back unchanged.
fs::path remplacer_tilde(const std::string& text) {
    if (text == "~" || text.rfind("~/", 0) == 0) {
        // A lone "~" has one character, and substr(2) on it would throw; the minimum gives
        // substr(1), an empty rest.
        return ostravel::fondation::Environnement::courant().home / text.substr(std::min<size_t>(2, text.size()));
    }
    return text;
}

// A mistake in the words given, said as every mode says one: the mistake, then the usage line.
int erreur_utilisation(std::ostream& err, const std::string& message) {
    err << message << "\n" << USAGE << std::endl;
    return 2;
}

// Why the rows could not be arranged by sequence, as the user can act on it.
std::string raison_sans_sequences(const std::vector<LigneAnalyse>& rows) {
    // The first row with a content error speaks for the whole folder; later ones are not looked
    // at.
    for (const auto& r : rows) {
        if (r.contenu_erreur && !r.contenu_erreur->empty()) {
            std::string erreur = *r.contenu_erreur;
            // The error goes inside parentheses in the middle of a sentence, so its final full
            // stop is dropped. The test above ensures back() has a character to read.
            if (erreur.back() == '.') erreur.pop_back();
            std::string raison = "le contenu des images n'a pas été lu (" + erreur + ")";
            if (metadonnees_disponibles(rows)) raison += " ; --type voyage range par jour d'après les dates des clips";
            return raison;
        }
    }
    // Reached when no row carries a content error, an empty list included.
    return "aucun clip n'a pu être lu";
}

}  // namespace

// The order matters: arrangement fills the rows first, the report and summaries read them, and the
// move comes last because it changes where the clips are.
void conclure_tri(const fs::path& root, std::vector<LigneAnalyse>& rows, const ChoixTri& choix, std::ostream& out) {
    std::optional<ostravel::projets::TypeProjet> type_trouve;
    // Stays empty in two cases, sorting by quality and an arrangement that found no type;
    // choix.qualite tells them apart below.
    if (!choix.qualite) type_trouve = ranger_contenu(rows, choix.type, choix.rangement);

    // The report of an earlier sort that moved files names where those files were: a new sort
    // keeps it under the next free " (n)" name rather than replacing it.
    std::error_code ec;
    const fs::path undo_file = root / UNDO_NAME;
    // The heading alone is 21 bytes, so a larger undo file holds at least one recorded move.
    // Without one, the old report describes clips that never left their places and may be
    // replaced.
    if (choix.apply && fs::is_regular_file(root / REPORT_NAME, ec) && fs::is_regular_file(undo_file, ec) &&
        fs::file_size(undo_file, ec) > std::string_view("destination,origine\r\n").size()) {
        ostravel::fondation::deplacer_sous_nom_libre(root / REPORT_NAME, root);
    }
    // Before any move, so that the report names the places the clips were analysed in.
    fs::path report = write_report(root, rows);
    summarize(rows, out);
    if (type_trouve) {
        resume_sequences(rows, *type_trouve, out);
    } else if (!choix.qualite) {
        out << "\n  (rangement par séquence indisponible : " << raison_sans_sequences(rows) << ")\n";
    } else if (choix.type) {
        out << "\n  (--type " << *choix.type << " ignoré : --qualite range par qualité, pas par séquence)\n";
    }
    out << "\nRapport détaillé : " << report.string() << "\n";
    if (!choix.apply) {
        out << "\n(aucun fichier déplacé — relance avec --apply pour trier réellement)" << std::endl;
        return;
    }
    out << "\nDéplacement des fichiers…" << std::endl;
    // Without a type the move falls back to quality categories, even when --qualite was not given,
    // and the photos then stay where they are.
    const fs::path undo_path =
        type_trouve ? move_by_sequence(root, rows, trouver_photos(root), out) : move_files(root, rows, out);
    // Printed once the move has returned; an exception from it skips this line and reaches the
    // caller.
    out << "Pour tout annuler : " << ostravel::fondation::current_executable().string() << " --undo \""
        << undo_path.string() << "\"" << std::endl;
}

// Nothing is parsed here: `a` exists because configurer needs somewhere to bind the options.
std::string usage_trieur(const std::vector<ModeAide>& autres_modes) {
    Arguments a;
    CLI::App app;
    configurer(app, a, autres_modes);
    return app.help();
}

int main_trieur(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                const std::vector<ModeAide>& autres_modes) {
    Arguments a;
    CLI::App app;
    configurer(app, a, autres_modes);
    // A value here is the exit status to return at once; an empty result means that the parse
    // succeeded and `a` is filled.
    if (auto fin = ostravel::fondation::lire_arguments(app, args, out, err, USAGE)) return *fin;
    if (!a.modes_donnes.empty()) {
        return erreur_utilisation(
            err, a.modes_donnes.front() + " se donne en premier argument : vireline " + a.modes_donnes.front() + " …");
    }
    if (a.workers < 1) return erreur_utilisation(err, "--workers doit valoir au moins 1.");
    // An empty type skips the check and leaves the shoot type to be detected.
    if (!a.type.empty() && std::find(CLES_TYPE().begin(), CLES_TYPE().end(), a.type) == CLES_TYPE().end()) {
        return erreur_utilisation(err, "type de tournage inconnu : « " + a.type + " ».");
    }

    try {
        // Undoing wins over sorting: a folder given beside --undo is ignored.
        if (!a.fichier_annulation.empty()) {
            const BilanAnnulation bilan = undo(remplacer_tilde(a.fichier_annulation), out);
            // One refused or unrestored file is enough for status 1, so a script can tell a
            // partial undo from a full one.
            return bilan.refuses > 0 || bilan.non_remis > 0 ? 1 : 0;
        }
        // Tested after --undo, which needs no folder.
        if (a.source.empty()) return erreur_utilisation(err, "indique le dossier de rushs (ou --undo).");

        std::error_code ec;
        // Made absolute first, so that when canonical fails, on a missing folder for instance, the
        // message below still shows a full path. When it succeeds, links are resolved and root is
        // the real folder.
        fs::path root = fs::absolute(remplacer_tilde(a.source));
        fs::path resolved = fs::canonical(root, ec);
        if (!ec) root = resolved;
        if (!fs::is_directory(root, ec)) {
            out << root.string() << " n'est pas un dossier." << std::endl;
            return 1;
        }
        // Held from the analysis to the last move: a second sorter on this folder is refused
        // at once rather than after its analysis.
        std::optional<ostravel::fondation::VerrouDossier> verrou;
        // Declared outside the `if` so that it lives until the end of the try block, past
        // conclure_tri. A preview moves nothing and takes no lock.
        if (a.apply) verrou = reserver_rangement(root);
        std::vector<fs::path> videos = find_video_files_recursive(root);
        if (videos.empty()) {
            out << "Aucun fichier vidéo trouvé sous " << root.string() << "." << std::endl;
            return 1;
        }
        // Used for the count in the message; conclure_tri looks the photos up again when it moves
        // them.
        std::vector<fs::path> photos = trouver_photos(root);
        out << videos.size() << " clip(s) à analyser dans " << root.string();
        if (!photos.empty()) out << " (" << photos.size() << " photo(s) à ranger à part)";
        out << "\nAnalyse sur " << a.workers << " process en parallèle…\n" << std::endl;

        std::vector<std::string> files;
        for (const auto& v : videos) files.push_back(v.string());
        OptionsAnalyse options;
        options.console = &out;
        std::vector<LigneAnalyse> rows = analyze_all(files, a.workers, {}, options);

        ChoixTri choix;
        choix.apply = a.apply;
        choix.qualite = a.qualite;
        choix.rangement.voyage_par_dates = true;
        // Left unset otherwise, which conclure_tri passes on as "no forced type".
        if (!a.type.empty()) choix.type = a.type;
        conclure_tri(root, rows, choix, out);
        return 0;
    } catch (const AnalyseInterrompue& e) {
        // Shown without the "Erreur : " prefix that other failures get, with the same status.
        err << e.what() << std::endl;
        return 1;
    } catch (const std::exception& e) {
        err << "Erreur : " << e.what() << std::endl;
        return 1;
    }
}

}  // namespace vireline::derush
