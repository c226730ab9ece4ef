/*
 * Lists the sentences spoken in a file with their times, as text or as JSON. The longer overload
 * parses the arguments, asks `phrases` for the transcription and hands the result to one of the
 * two writers; the shorter one supplies the engine of the process. The engine factory is only
 * passed on after parsing, so a usage error never reaches it.
 */
#include "app/commande_transcrire.h"

#include <CLI/CLI.hpp>
#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include <exception>
#include <memory>
#include <ostream>

#include "ostravel/fondation/ligne_de_commande.h"
#include "ostravel/parole/moteur_du_processus.h"

namespace vireline::app {

namespace {

void ecrire_texte(const ostravel::parole::PhrasesClip& resultat, std::ostream& out) {
    using ostravel::parole::minutage;
    // A file without sentences gets one line and no language; the reason follows when the result
    // carries one.
    if (resultat.phrases.empty()) {
        out << "(aucune parole)";
        if (resultat.raison_sans_son) out << " : " << *resultat.raison_sans_son;
        out << "\n";
        return;
    }
    out << "langue : " << resultat.langue << "\n";
    for (const auto& phrase : resultat.phrases) {
        out << fmt::format("[{} → {}] {}\n", minutage(phrase.debut_s), minutage(phrase.fin_s), phrase.texte);
    }
}

void ecrire_json(const std::string& fichier, const ostravel::parole::PhrasesClip& resultat, std::ostream& out) {
    // Starting "phrases" as an array makes a file without speech give [] instead of null, so a
    // reader can loop over it in both cases.
    nlohmann::json document = {{"fichier", fichier}, {"langue", resultat.langue}, {"phrases", nlohmann::json::array()}};
    for (const auto& phrase : resultat.phrases) {
        document["phrases"].push_back({{"debut_s", phrase.debut_s}, {"fin_s", phrase.fin_s}, {"texte", phrase.texte}});
    }
    // The key "aucune_parole" exists only when the array is empty, with a general text when no
    // reason was recorded.
    if (resultat.phrases.empty()) {
        document["aucune_parole"] = resultat.raison_sans_son.value_or("aucune phrase reconnue");
    }
    // dump throws on text that is not valid UTF-8. It runs before anything is written, so the
    // caller's catch reports the error and `out` holds no partial document.
    out << document.dump(2) << "\n";
}

}  // namespace

int commande_transcrire(const std::vector<std::string>& args, std::ostream& out, std::ostream& err,
                        const ostravel::parole::FabriqueMoteur& moteur) {
    std::string fichier;
    std::string langue = "auto";
    bool json = false;
    CLI::App cli{"Phrases prononcées dans un fichier, avec leurs temps", "vireline --transcrire"};
    cli.add_option("fichier", fichier, "Fichier audio ou vidéo (tout fichier que ffmpeg lit)")->required();
    // Any other value is refused during parsing, before the file is opened.
    cli.add_option("--langue", langue, "Langue parlée, ou auto pour la détecter")
        ->check(CLI::IsMember({"fr", "en", "auto"}));
    cli.add_flag("--json", json, "Résultat en JSON");
    if (auto fin = ostravel::fondation::lire_arguments(
            cli, args, out, err, "Usage : vireline --transcrire FICHIER [--langue fr|en|auto] [--json]"))
        return *fin;
    try {
        ostravel::parole::OptionsTranscription options;
        options.langue = langue;
        const auto resultat = ostravel::parole::phrases(fichier, moteur, options);
        if (json) {
            ecrire_json(fichier, resultat, out);
        } else {
            ecrire_texte(resultat, out);
        }
        return 0;
    } catch (const std::exception& e) {
        err << e.what() << "\n";
        return 1;
    }
}

int commande_transcrire(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
    // The explicit return type matters: without it the lambda would deduce a value instead of a
    // reference to the shared engine.
    return commande_transcrire(
        args, out, err, []() -> ostravel::parole::MoteurParole& { return ostravel::parole::moteur_du_processus(); });
}

}  // namespace vireline::app
