/*
 * Runs the whole job: the timeline's sound pieces are listed, their rushes transcribed, the
 * sentences heard in each piece cut and translated, and the results moved to timeline time and
 * gathered per language. Each language's list is then cleaned and written to its own file, and the
 * files are handed to poser. One Traductions object serves the whole run and collects the failures
 * and notices that end up in the result. Files are written only after the last piece is processed,
 * so an exception during transcription leaves no partial set behind.
 */
#include "ostravel/sous_titres/sous_titrer.h"

#include <algorithm>
#include <map>
#include <set>
#include <stdexcept>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/parole/moteur_du_processus.h"
#include "ostravel/resolve/connexion.h"
#include "ostravel/sous_titres/decoupage.h"
#include "ostravel/sous_titres/nettoyage.h"
#include "ostravel/sous_titres/paroles_timeline.h"
#include "ostravel/sous_titres/pose.h"
#include "ostravel/sous_titres/repartition.h"
#include "ostravel/sous_titres/srt.h"
#include "ostravel/texte_unicode.h"
#include "ostravel/traduction/traduction_par_defaut.h"

namespace vireline::ostravel::sous_titres {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// One translator per pair and per run, loaded when first needed; a pair that cannot be loaded
// or fails translates to nothing from then on (only the spoken language is subtitled). The
// warning says first what could not be translated and why; an engine's own notice (its quality)
// only when it did translate something.
class Traductions {
public:
    Traductions(traduction::FabriqueTraducteur fabrique, const Progression& progression)
        : fabrique_(std::move(fabrique)), progression_(progression) {}

    std::vector<std::string> operator()(const std::string& source, const std::string& cible,
                                        const std::vector<std::string>& textes) {
        const std::string paire = source + "-" + cible;
        // The entry is created before the factory runs. If the factory throws, the null pointer
        // stays in the map, and later calls find the pair known and do not load it again.
        auto [entree, nouvelle] = traducteurs_.try_emplace(paire);
        if (nouvelle) {
            if (progression_) progression_(0, 1, "Modèle de traduction " + source + " → " + cible);
            try {
                entree->second = fabrique_(source, cible);
            } catch (const std::exception& e) {
                noter_echec(e.what());
            }
        }
        // One empty string per text keeps the answer as long as the request, so indexes still
        // match the sentences.
        if (!entree->second) return std::vector<std::string>(textes.size());
        try {
            std::vector<std::string> traductions = entree->second->traduire(textes);
            // A set, because the same notice may come back for each piece; it is read only after a
            // successful translation.
            if (const std::string notice = entree->second->avertissement(); !notice.empty()) notices_.insert(notice);
            return traductions;
        } catch (const std::exception& e) {
            noter_echec(traduction::traduction_indisponible(source, cible, e.what()));
            entree->second.reset();  // not tried again for every rush
            return std::vector<std::string>(textes.size());
        }
    }

    std::string avertissement() const {
        std::string texte;
        for (const std::string& echec : echecs_) texte += (texte.empty() ? "" : "\n") + echec;
        for (const std::string& notice : notices_) texte += (texte.empty() ? "" : "\n") + notice;
        return texte;
    }

private:
    // Failures keep the order in which they happened, and a message already present is not added
    // twice.
    void noter_echec(const std::string& message) {
        if (std::find(echecs_.begin(), echecs_.end(), message) == echecs_.end()) echecs_.push_back(message);
    }

    traduction::FabriqueTraducteur fabrique_;
    // Held by reference: the callback given to the constructor must outlive this object.
    const Progression& progression_;
    std::map<std::string, std::unique_ptr<traduction::Traducteur>> traducteurs_;
    std::vector<std::string> echecs_;
    std::set<std::string> notices_;
};

fs::path dossier_par_defaut() { return fondation::Environnement::courant().home / "Movies" / "Vireline sous-titres"; }

// The file's text: subtitles on one or two lines.
std::vector<SousTitre> en_deux_lignes(std::vector<SousTitre> sous_titres) {
    for (SousTitre& s : sous_titres) s.texte = en_lignes(s.texte);
    return sous_titres;
}

// Returns the path reported by the placement, which callers must use in place of dossier / nom: it
// is the one imported into Resolve and shown in the result.
fs::path ecrire_fichier(const fs::path& dossier, const std::string& nom, const std::vector<SousTitre>& sous_titres) {
    fondation::EcritureAtomique ecriture(dossier / nom);
    ecriture.ecrire(texte_srt(en_deux_lignes(sous_titres)));
    return ecriture.placer_sous_nom_libre();
}

}  // namespace

std::string nom_de_fichier(const std::string& nom_timeline) {
    // The two dashes take several bytes in UTF-8, hence strings rather than characters; each is
    // replaced whole by a single "-". "A/B: C" becomes "A-B- C".
    static const std::vector<std::string> INTERDITS = {"\\", "/", ":", "*", "?", "\"", "<", ">", "|", "—", "–"};
    std::string nom = nom_timeline;
    for (const std::string& interdit : INTERDITS) {
        for (auto pos = nom.find(interdit); pos != std::string::npos; pos = nom.find(interdit, pos + 1)) {
            nom.replace(pos, interdit.size(), "-");
        }
    }
    return nom;
}

json sous_titrer(const resolve::Resolve& resolve, const OptionsSousTitres& options, const Progression& progression) {
    const resolve::ProjectContext contexte = resolve::get_context(resolve, false);
    // Both checks come before any engine or translator is touched, so an unusable timeline fails
    // quickly.
    if (!contexte.timeline) throw std::runtime_error("Ouvre d'abord une timeline dans DaVinci Resolve.");
    const std::string nom_timeline = contexte.timeline.GetName();
    const std::vector<MorceauParole> morceaux = paroles_de_la_timeline(contexte.timeline, contexte.fps);
    if (morceaux.empty()) throw std::runtime_error("Aucun son de caméra dans cette timeline : rien à sous-titrer.");

    // The fallback only wraps the call: the process's engine is asked for when the factory is
    // invoked, not here.
    const parole::FabriqueMoteur moteur =
        options.moteur
            ? options.moteur
            : parole::FabriqueMoteur([]() -> parole::MoteurParole& { return parole::moteur_du_processus(); });
    Traductions traduire(
        options.traducteur ? options.traducteur : traduction::FabriqueTraducteur(traduction::traducteur_par_defaut),
        progression);

    // Transcriptions by rush path. A rush cut into ten pieces is transcribed once, and the other
    // nine pieces reuse its sentences.
    std::map<std::string, parole::PhrasesClip> transcrits;
    std::map<std::string, std::vector<SousTitre>> par_langue{{"fr", {}}, {"en", {}}};
    std::set<std::string> parlees;
    json sans_son = json::array();
    const int total = static_cast<int>(morceaux.size());
    for (int i = 0; i < total; ++i) {
        const MorceauParole& morceau = morceaux[static_cast<std::size_t>(i)];
        if (progression) progression(i + 1, total, "Transcription et traduction");
        auto [rush, nouveau] = transcrits.try_emplace(morceau.chemin.string());
        if (nouveau) {
            rush->second = parole::phrases(morceau.chemin, moteur, parole::OptionsTranscription{});
            // Noted only when the rush is first met, so it appears once in the result however many
            // pieces use it.
            if (rush->second.raison_sans_son) {
                sans_son.push_back({{"fichier", morceau.chemin.string()}, {"raison", *rush->second.raison_sans_son}});
            }
        }
        std::vector<parole::Phrase> retenues;
        for (const parole::Phrase& phrase : rush->second.phrases) {
            // Sentences that overlap the piece, even partly, are kept whole so that they are
            // translated in full; clipping comes later in sur_la_timeline. For a piece from 10 to
            // 20 s, a sentence from 8 to 11 s is kept, one starting at 20 s is not.
            if (phrase.fin_s > morceau.debut_s && phrase.debut_s < morceau.fin_s) retenues.push_back(phrase);
        }
        if (retenues.empty()) continue;
        const std::string& langue = rush->second.langue;
        // std::function stores a copy of its target, and Traductions cannot be copied because it
        // owns its translators through unique_ptr. std::ref also makes each piece share the same
        // loaded translators and the same list of failures, read at the end.
        for (auto& [code, sous_titres] : deux_langues(langue, retenues, std::ref(traduire))) {
            // Both languages go through the same clipping and shift, from rush seconds to timeline
            // seconds.
            auto places = sur_la_timeline(sous_titres, morceau.debut_s, morceau.fin_s, morceau.position_s);
            par_langue[code].insert(par_langue[code].end(), places.begin(), places.end());
        }
        // Another language produced no subtitle above, so it is not reported as spoken either.
        if (langue == "fr" || langue == "en") parlees.insert(langue);
    }

    const fs::path dossier = options.dossier.value_or(dossier_par_defaut());
    std::map<std::string, fs::path> fichiers;
    json resultat = {
        {"timeline", nom_timeline},    {"langues", json(std::vector<std::string>(parlees.begin(), parlees.end()))},
        {"fichiers", json::object()},  {"sous_titres", json::object()},
        {"dossier", dossier.string()}, {"sans_son", sans_son}};
    for (const char* langue : LANGUES) {
        // Duplicates go first: otherwise the overlap pass would shorten a subtitle to make room
        // for its own copy. Both passes need the full list, since neighbours may come from
        // different pieces or tracks.
        const std::vector<SousTitre> propres = sans_chevauchement(dedoublonner(par_langue[langue]));
        // A language without subtitles gets no file and no entry in "fichiers" or "sous_titres";
        // when neither language has any, the folder is not created.
        if (propres.empty()) continue;
        fs::create_directories(dossier);
        fichiers[langue] =
            ecrire_fichier(dossier, nom_de_fichier(nom_timeline) + " - " + majuscules_ascii(langue) + ".srt", propres);
        resultat["fichiers"][langue] = fichiers[langue].string();
        resultat["sous_titres"][langue] = propres.size();
    }
    // Read after the loop over the pieces, once no further translation can add a failure or
    // notice.
    resultat["avertissement"] = traduire.avertissement();

    const PoseSousTitres pose = poser(contexte, fichiers);
    resultat["pistes"] = pose.pistes;
    resultat["places"] = pose.elements;
    resultat["pistes_vides"] = pose.pistes_vides;
    std::vector<std::string> a_importer;
    // A file is left to import by hand in two cases: poser skipped its language (no entry), or its
    // track was counted empty. Only the second adds a name to pistes_vides, so there can be more
    // files here than empty tracks.
    for (const auto& [langue, chemin] : fichiers) {
        const auto place = pose.elements.find(langue);
        if (place == pose.elements.end() || place->second == 0) a_importer.push_back(chemin.string());
    }
    if (!a_importer.empty()) {
        std::string texte = "Resolve n'a placé aucun sous-titre par script : importe ";
        texte += a_importer.size() > 1 ? "ces fichiers" : "ce fichier";
        texte += " dans la timeline « " + nom_timeline + " » par Fichier > Importer > Sous-titre… :";
        for (const std::string& chemin : a_importer) texte += "\n" + chemin;
        if (!pose.pistes_vides.empty()) {
            std::string noms;
            for (const std::string& nom : pose.pistes_vides) noms += (noms.empty() ? "« " : ", « ") + nom + " »";
            texte += "\n" + std::string(pose.pistes_vides.size() > 1 ? "Les pistes " : "La piste ") + noms +
                     (pose.pistes_vides.size() > 1 ? " restent vides" : " reste vide") +
                     " dans la timeline (Vireline ne peut pas retirer une piste par script) : importe les sous-titres "
                     "dessus, ou supprime-" +
                     (pose.pistes_vides.size() > 1 ? "les" : "la") + " à la main si tu n'en veux pas.";
        }
        // The key exists only when something is left to do by hand; readers must test for its
        // presence.
        resultat["import_manuel"] = texte;
    }
    return resultat;
}

json sous_titrer(const OptionsSousTitres& options, const Progression& progression) {
    return sous_titrer(resolve::bootstrap_resolve(true), options, progression);
}

}  // namespace vireline::ostravel::sous_titres
