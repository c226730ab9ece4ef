/*
 * Converts numbers to and from text with to_chars and from_chars, which ignore the locale. Writers
 * fill a stack buffer, and the two that take a digit count fall back on the shortest form when it
 * does not fit. Readers answer nothing rather than a partial or clamped value; lire_reel() is
 * lire_reel_debut() on trimmed text, plus the demand that all of it was used.
 */
#include "ostravel/fondation/nombres.h"

#include <charconv>
#include <system_error>

namespace vireline::ostravel::fondation {

namespace {

// A fixed set, whereas the C isspace follows the locale.
bool espace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view sans_espaces(std::string_view texte) {
    while (!texte.empty() && espace(texte.front())) texte.remove_prefix(1);
    while (!texte.empty() && espace(texte.back())) texte.remove_suffix(1);
    return texte;
}

}  // namespace

std::string decimales(double valeur, int nombre) {
    // The largest double has 309 digits before the dot, which leaves room here for some 89
    // decimals.
    char texte[400];
    const auto [fin, erreur] = std::to_chars(texte, texte + sizeof texte, valeur, std::chars_format::fixed, nombre);
    if (erreur != std::errc()) return court(valeur);
    return std::string(texte, fin);
}

std::string court(double valeur) {
    char texte[64];
    const auto [fin, erreur] = std::to_chars(texte, texte + sizeof texte, valeur);
    return erreur == std::errc() ? std::string(texte, fin) : std::string();
}

std::string significatifs(double valeur, int chiffres) {
    char texte[400];
    const auto [fin, erreur] = std::to_chars(texte, texte + sizeof texte, valeur, std::chars_format::general, chiffres);
    return erreur == std::errc() ? std::string(texte, fin) : court(valeur);
}

std::optional<double> lire_reel_debut(std::string_view texte, std::size_t* lus) {
    // Set first, so that each failing return below leaves 0.
    if (lus) *lus = 0;
    std::size_t debut = 0;
    while (debut < texte.size() && espace(texte[debut])) ++debut;
    // from_chars refuses the "+" that strtod and ffmpeg's outputs allow.
    if (debut + 1 < texte.size() && texte[debut] == '+' && texte[debut + 1] != '-') ++debut;
    double valeur = 0.0;
    const char* premier = texte.data() + debut;
    const auto [fin, erreur] = std::from_chars(premier, texte.data() + texte.size(), valeur);
    if (fin == premier) return std::nullopt;
    // Out of range: strtod's answer (infinity or zero) is no use to any caller.
    if (erreur != std::errc()) return std::nullopt;
    // Counted from the start of the text, skipped characters included: " +2.5x" gives 5.
    if (lus) *lus = static_cast<std::size_t>(fin - texte.data());
    return valeur;
}

std::optional<double> lire_reel(std::string_view texte) {
    texte = sans_espaces(texte);
    std::size_t lus = 0;
    const std::optional<double> valeur = lire_reel_debut(texte, &lus);
    // For "12 px" the number ends after 2 characters out of 5, so nothing is returned.
    if (!valeur || lus != texte.size()) return std::nullopt;
    return valeur;
}

std::optional<long long> lire_entier(std::string_view texte) {
    texte = sans_espaces(texte);
    // "+-5" keeps its plus sign and is then refused, instead of being read as -5.
    if (texte.size() > 1 && texte.front() == '+' && texte[1] != '-') texte.remove_prefix(1);
    long long valeur = 0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // Also refuses "3.0", where reading stops at the dot, and values too large for a long long.
    if (erreur != std::errc() || fin != texte.data() + texte.size() || texte.empty()) return std::nullopt;
    return valeur;
}

}  // namespace vireline::ostravel::fondation
