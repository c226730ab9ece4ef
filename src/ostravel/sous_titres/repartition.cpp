/*
 * Cuts sentences into subtitles of the spoken language, has the sentences translated whole, then
 * shares each translation's words over the cuts of its own sentence. deux_langues drives this and
 * relies on one index linking a sentence, its cuts and its translation. repartir does the sharing
 * with whole-number arithmetic, so the result does not depend on floating-point rounding.
 */
#include "ostravel/sous_titres/repartition.h"

#include <algorithm>

#include "ostravel/sous_titres/decoupage.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::sous_titres {

namespace {

// numerateur / denominateur to the nearest whole number, halves to the even one, exactly.
std::size_t arrondi_pair(std::size_t numerateur, std::size_t denominateur) {
    const std::size_t quotient = numerateur / denominateur;
    const std::size_t reste2 = 2 * (numerateur % denominateur);
    // The doubled remainder is compared with the divisor to detect a half: 5/2 gives 2 and 7/2
    // gives 4.
    if (reste2 > denominateur || (reste2 == denominateur && quotient % 2 == 1)) return quotient + 1;
    return quotient;
}

std::string joindre(const std::vector<std::string>& mots, std::size_t debut, std::size_t fin) {
    std::string texte;
    for (std::size_t i = debut; i < fin; ++i) {
        if (i > debut) texte += ' ';
        texte += mots[i];
    }
    return texte;
}

}  // namespace

std::vector<SousTitre> repartir(const std::string& traduction, const std::vector<SousTitre>& parlees) {
    const std::vector<std::string> mots = mots_du_texte(traduction);
    if (mots.empty() || parlees.empty()) return {};
    if (parlees.size() == 1) return {{parlees.front().debut_s, parlees.front().fin_s, joindre(mots, 0, mots.size())}};

    std::size_t total = 0;
    for (const SousTitre& parlee : parlees) total += longueur_caracteres(parlee.texte);
    std::vector<SousTitre> reparties;
    std::size_t pris = 0;
    for (std::size_t k = 0; k < parlees.size(); ++k) {
        std::size_t fin = mots.size();
        if (k + 1 < parlees.size()) {
            // With 10 words over lengths 30, 10 and 20 (total 60), the first takes 300/60 = 5, the
            // second 100/60, rounded to 2, and the last the 3 left.
            const std::size_t part =
                total == 0 ? 1
                           : std::max<std::size_t>(
                                 1, arrondi_pair(mots.size() * longueur_caracteres(parlees[k].texte), total));
            // The minimum of one word can exhaust the words early: 2 words over 4 equal subtitles
            // go 1, 1, 0, 0, and the last two are dropped below.
            fin = std::min(mots.size(), pris + part);
        }
        if (fin > pris) reparties.push_back({parlees[k].debut_s, parlees[k].fin_s, joindre(mots, pris, fin)});
        pris = fin;
    }
    return reparties;
}

std::map<std::string, std::vector<SousTitre>> deux_langues(const std::string& langue,
                                                           const std::vector<parole::Phrase>& phrases,
                                                           const Traduire& traduire) {
    if (langue != "fr" && langue != "en") return {};
    const std::string autre = langue == "fr" ? "en" : "fr";
    // Both keys exist from the start, so a supported language yields two entries even when a list
    // stays empty.
    std::map<std::string, std::vector<SousTitre>> resultat{{"fr", {}}, {"en", {}}};

    std::vector<std::vector<SousTitre>> coupes;
    std::vector<std::string> textes;
    for (const parole::Phrase& phrase : phrases) {
        coupes.push_back(decouper(phrase));
        textes.push_back(phrase.texte);
        auto& parlees = resultat[langue];
        parlees.insert(parlees.end(), coupes.back().begin(), coupes.back().end());
    }
    // Without sentences the translator is not called, which also avoids loading a model for
    // nothing.
    if (textes.empty()) return resultat;
    const std::vector<std::string> traductions = traduire(langue, autre, textes);
    for (std::size_t i = 0; i < coupes.size() && i < traductions.size(); ++i) {
        auto reparties = repartir(traductions[i], coupes[i]);
        auto& traduites = resultat[autre];
        traduites.insert(traduites.end(), reparties.begin(), reparties.end());
    }
    return resultat;
}

}  // namespace vireline::ostravel::sous_titres
