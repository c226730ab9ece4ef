/*
 * Runs tools inside DaVinci Resolve and reports on the connection to it. multicam and snipora
 * gather their inputs and pass a callable to _outil, which takes the shared token, connects to
 * Resolve, forwards progress lines to the page under the given callback name and turns the outcome
 * into a record. Those callables may capture locals by reference only because _outil calls them
 * before it returns.
 */
#include <exception>
#include <memory>

#include "app/api.h"
#include "app/diagnostic.h"
#include "ostravel/multicam/pipeline.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/resolve/compatibilite.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/resolve/version_resolve.h"
#include "ostravel/snipora/pipeline.h"

namespace vireline::app {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

constexpr const char* FILTRE_SON_REFERENCE = "Son de référence (*.wav;*.mp3;*.m4a;*.aif;*.aiff;*.flac)";

}  // namespace

json Api::_outil(const std::string& rappel, const OutilResolve& outil) {
    // Resolve does one thing at a time: the assembly, the cut and the tools share one token.
    if (montage_en_cours_.exchange(true)) {
        return {{"ok", false},
                {"message", "Un travail est déjà en cours dans DaVinci Resolve : attends qu'il se termine."}};
    }
    // The destructor gives the token back on every way out, exceptions included. It is set up
    // after the refusal above, because a refused call that cleared the flag would release the
    // token of the job still running.
    struct Rendre {
        std::atomic<bool>& drapeau;
        ~Rendre() { drapeau = false; }
    } rendre{montage_en_cours_};
    try {
        const ostravel::resolve::Resolve resolve = ostravel::resolve::bootstrap_resolve(true);
        json out = outil(resolve, [this, rappel](const std::string& ligne) { _js(rappel, json::array({ligne})); });
        json record = {{"ok", true}};
        // The tool's own fields win over the initial ok true, so a tool can return ok false
        // without throwing.
        if (out.is_object()) record.update(out);
        return record;
    } catch (const std::exception& e) {
        journal() << "L'outil (" << rappel << ") a échoué : " << e.what() << std::endl;
        return {{"ok", false}, {"message", ostravel::resolve::message_pour(e)}, {"journal", chemin_journal().string()}};
    }
}

// The token is not taken here, so this can answer while a tool is at work.
json Api::resolve_connecte() {
    json record = ostravel::resolve::en_json(bilan_resolve());
    record["ok"] = true;
    return record;
}

json Api::multicam(bool depuis_dossier, const std::optional<std::string>& dossier_tape,
                   const std::optional<std::string>& son_tape) {
    namespace multicam = ostravel::multicam;
    if (!depuis_dossier) {
        return _outil("outilEnCours_mc", [](const ostravel::resolve::Resolve& resolve, const ProgressionOutil& log) {
            return multicam::process_active_timeline(resolve, {}, log);
        });
    }
    auto* fenetre = fenetre_.load();
    std::optional<fs::path> dossier;
    fs::path son;
    if (dossier_tape) {
        // Typed paths are checked here: nothing goes to Resolve for a folder or a sound that is not there.
        std::error_code ec;
        dossier = fs::path(*dossier_tape);
        // The error_code overload returns false instead of throwing, so a path that cannot be
        // examined gets the same message as a missing one.
        if (!fs::is_directory(*dossier, ec)) {
            return {{"ok", false}, {"message", "Dossier des caméras introuvable : " + dossier->string()}};
        }
        if (son_tape) {
            son = *son_tape;
            if (!fs::is_regular_file(son, ec))
                return {{"ok", false}, {"message", "Son de référence introuvable : " + son.string()}};
        }
    } else {
        // Without a window the folder stays empty and the call ends as cancelled, which is why
        // fenetre needs no test before the sound picker. Cancelling that second picker does not
        // stop the job: an empty path is passed on.
        dossier = fenetre ? fenetre->choisir_dossier() : std::nullopt;
        if (!dossier) return {{"ok", false}, {"annule", true}};
        son = fenetre->choisir_fichier(FILTRE_SON_REFERENCE).value_or(fs::path());
    }
    return _outil("outilEnCours_mc", [&](const ostravel::resolve::Resolve& resolve, const ProgressionOutil& log) {
        return multicam::process_multicam(resolve, *dossier, son, {}, log);
    });
}

json Api::snipora(bool remplissage, bool sous_titres) {
    ostravel::fondation::config::CutSettings settings;
    settings.remove_filler_words = remplissage;
    settings.generate_subtitles = sous_titres;
    // The process's recogniser, built only when a clip's words are first needed and then kept:
    // its model takes seconds to load, and the subtitles and the assembly share it.
    const ostravel::parole::FabriqueMoteur fabrique = []() -> ostravel::parole::MoteurParole& {
        return ostravel::parole::moteur_du_processus();
    };
    return _outil("outilEnCours_cut", [&](const ostravel::resolve::Resolve& resolve, const ProgressionOutil& log) {
        return ostravel::snipora::process_current_timeline(resolve, settings, log, fabrique);
    });
}

}  // namespace vireline::app
