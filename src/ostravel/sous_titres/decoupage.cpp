/*
 * Groups the words of a sentence into subtitles, and separately breaks a text into two lines.
 * decouper adds words to a group until the next one would exceed the character or time limit, then
 * closes it, after punctuation when that leaves a fair share of the words. Sentences without
 * usable words first get estimated ones, so a single path handles both. Lengths are measured with
 * longueur_caracteres and not in bytes.
 */
#include "ostravel/sous_titres/decoupage.h"

#include <array>
#include <cstdlib>
#include <sstream>
#include <string_view>

#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::sous_titres {

namespace {

constexpr std::size_t CARACTERES_MAX = LIGNE * LIGNES;

bool est_blanc(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// A group's text: the words as recognised, one after the other (they carry their own leading
// space); a space is put between two words only when neither brings one.
void ajouter_mot(std::string& texte, const std::string& mot) {
    if (!texte.empty() && !mot.empty() && !est_blanc(texte.back()) && !est_blanc(mot.front())) texte += ' ';
    texte += mot;
}

// Covers the words from debut up to but not including fin, trimmed so that the first word's
// leading space does not show or count.
std::string texte_du_groupe(const std::vector<parole::Mot>& mots, std::size_t debut, std::size_t fin) {
    std::string texte;
    for (std::size_t i = debut; i < fin; ++i) ajouter_mot(texte, mots[i].texte);
    return sans_blancs(texte);
}

bool finit_par_ponctuation(const std::string& mot) {
    // Held as strings because "…" takes several bytes in UTF-8 and cannot be compared as one char.
    static constexpr std::array<std::string_view, 7> PONCTUATION = {".", "!", "?", "…", ",", ";", ":"};
    const std::string texte = sans_blancs(mot);
    for (const std::string_view signe : PONCTUATION) {
        if (texte.ends_with(signe)) return true;
    }
    return false;
}

// Without word times the sentence's duration is shared between its words by their length.
std::vector<parole::Mot> mots_estimes(const parole::Phrase& phrase) {
    const std::vector<std::string> textes = mots_du_texte(phrase.texte);
    std::size_t total = 0;
    for (const std::string& texte : textes) total += longueur_caracteres(texte);
    std::vector<parole::Mot> mots;
    const double duree_s = std::max(0.0, phrase.fin_s - phrase.debut_s);
    std::size_t cumul = 0;
    for (const std::string& texte : textes) {
        // Each end is computed from the same running count as the next start, so the words follow
        // without gaps. "Oui merci" over 0–4 s has 3 and 5 characters: 0–1.5, then 1.5–4. An empty
        // text has no words, so the division by total is not reached.
        const double debut_s = phrase.debut_s + duree_s * static_cast<double>(cumul) / static_cast<double>(total);
        cumul += longueur_caracteres(texte);
        const double fin_s = phrase.debut_s + duree_s * static_cast<double>(cumul) / static_cast<double>(total);
        mots.push_back({debut_s, fin_s, " " + texte});
    }
    return mots;
}

}  // namespace

// Extraction skips runs of white space, so no entry is empty and a blank text gives an empty list.
std::vector<std::string> mots_du_texte(const std::string& texte) {
    std::vector<std::string> mots;
    std::istringstream flux(texte);
    std::string mot;
    while (flux >> mot) mots.push_back(mot);
    return mots;
}

std::vector<SousTitre> decouper(const parole::Phrase& phrase) {
    std::vector<parole::Mot> mots;
    for (const parole::Mot& mot : phrase.mots) {
        if (!sans_blancs(mot.texte).empty()) mots.push_back(mot);
    }
    // Estimation is the fallback when no word has text; a sentence with even one such word keeps
    // its real times.
    if (mots.empty()) mots = mots_estimes(phrase);

    std::vector<SousTitre> sous_titres;
    std::size_t debut = 0;  // the current group is mots[debut, i)
    // Closes the group before fin and starts the next one there. Its times are those of its first
    // and last words, and an empty group adds nothing.
    const auto fermer = [&](std::size_t fin) {
        if (fin > debut)
            sous_titres.push_back({mots[debut].debut_s, mots[fin - 1].fin_s, texte_du_groupe(mots, debut, fin)});
        debut = fin;
    };
    for (std::size_t i = 0; i < mots.size(); ++i) {
        // A group that keeps its words after a punctuation cut may still be too long with
        // this word: cut again until it fits.
        while (debut < i) {
            // Tests the group as it would be with word i. The loop stops once the group is empty,
            // so a word too long by itself still gets its own subtitle.
            const bool trop_de_caracteres = longueur_caracteres(texte_du_groupe(mots, debut, i + 1)) > CARACTERES_MAX;
            const bool trop_long = mots[i].fin_s - mots[debut].debut_s > DUREE_MAX;
            if (!trop_de_caracteres && !trop_long) break;
            const std::size_t taille = i - debut;
            std::size_t coupe = i;  // whole group by default
            // Searches backwards and stops at the last punctuation, which is used only if it is
            // not too near the start. In a group of 9 words, one on the fourth word closes four
            // and carries five over; one on the third is ignored and all nine are closed. Either
            // way debut moves forward, so the outer loop ends.
            for (std::size_t p = i; p-- > debut;) {
                if (finit_par_ponctuation(mots[p].texte)) {
                    if (p - debut >= taille / 3) coupe = p + 1;
                    break;
                }
            }
            fermer(coupe);
        }
    }
    // The loop closes a group only when a further word does not fit, so the last one is still open
    // here.
    fermer(mots.size());
    return sous_titres;
}

std::string en_lignes(const std::string& texte) {
    if (longueur_caracteres(texte) <= LIGNE) return texte;
    const std::vector<std::string> mots = mots_du_texte(texte);
    if (mots.size() < 2) return texte;
    std::vector<std::size_t> longueurs;
    std::size_t total = 0;
    for (const std::string& mot : mots) {
        longueurs.push_back(longueur_caracteres(mot));
        total += longueurs.back();
    }
    // Lengths with single spaces: the first i words, and the rest.
    std::size_t meilleur = 1;
    long long meilleur_score = -1;
    std::size_t gauche = 0;
    for (std::size_t i = 1; i < mots.size(); ++i) {
        gauche += longueurs[i - 1];
        // i words hold i - 1 spaces between them, and the split itself uses none. Lengths 20, 20
        // and 10 give 20 against 31, then 41 against 10: the first split wins with a difference of
        // 11.
        const std::size_t premiere = gauche + (i - 1);
        const std::size_t seconde = (total - gauche) + (mots.size() - i - 1);
        // The casts come before the subtraction, which in unsigned arithmetic would wrap when the
        // second line is longer.
        long long score = std::llabs(static_cast<long long>(premiere) - static_cast<long long>(seconde));
        if (premiere > LIGNE || seconde > LIGNE) score += 1000;
        if (meilleur_score < 0 || score < meilleur_score) {
            meilleur_score = score;
            meilleur = i;
        }
    }
    std::string lignes;
    for (std::size_t i = 0; i < mots.size(); ++i) {
        if (i > 0) lignes += i == meilleur ? '\n' : ' ';
        lignes += mots[i];
    }
    return lignes;
}

}  // namespace vireline::ostravel::sous_titres
