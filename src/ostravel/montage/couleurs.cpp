/*
 * Holds the colour tables and their lookups. Tables that callers walk by position or order are
 * returned as references to function-local statics, built on first call and valid until the
 * process ends. The lookups differ on a miss: marker and removed-piece colours fall back to Blue,
 * while category and keyword colours come back empty so that the caller can choose otherwise.
 */
#include "ostravel/montage/couleurs.h"

#include <map>

#include "ostravel/coupe/morceau.h"
#include "ostravel/texte_unicode.h"

namespace vireline::ostravel::montage {

// Accented and plain spellings such as "soirée" and "soiree" are separate entries, and a new
// word's place matters because the search stops at the first hit.
const std::vector<MotCouleur>& COULEURS() {
    static const std::vector<MotCouleur> table = {
        {"prépa", "Apricot", true}, {"prepa", "Apricot", true}, {"arrivée", "Apricot"}, {"arrivee", "Apricot"},
        {"mairie", "Yellow"},       {"église", "Olive"},        {"eglise", "Olive"},    {"laïque", "Olive"},
        {"cocktail", "Lime"},       {"photos", "Lime"},         {"repas", "Yellow"},    {"apéro", "Lime"},
        {"apero", "Lime"},          {"couple", "Pink"},         {"séance", "Pink"},     {"seance", "Pink"},
        {"bateau", "Navy"},         {"piscine", "Teal"},        {"plage", "Teal"},      {"eau", "Teal"},
        {"discours", "Violet"},     {"soirée", "Purple"},       {"soiree", "Purple"},   {"danse", "Purple"},
        {"scène", "Violet"},        {"scene", "Violet"},        {"dj", "Violet"},       {"parole", "Violet"},
        {"interview", "Violet"},    {"trajet", "Brown"},        {"intérieur", "Beige"}, {"interieur", "Beige"},
        {"extérieur", "Green"},     {"exterieur", "Green"},     {"foule", "Blue"},      {"drone", "Chocolate"},
        {"b-roll", "Tan"},
    };
    return table;
}

const std::vector<std::string>& PALETTE() {
    static const std::vector<std::string> p = {"Blue", "Green", "Teal",  "Pink",  "Yellow", "Violet",
                                               "Lime", "Navy",  "Brown", "Olive", "Purple"};
    return p;
}

// couleur_mix compares these names exactly, capitals included.
const std::vector<std::pair<std::string, std::string>>& MIX() {
    static const std::vector<std::pair<std::string, std::string>> m = {
        {"Public debout", "Brown"}, {"Public assis", "Beige"}, {"B-roll", "Tan"}};
    return m;
}

// Shares no colour with MIX, so a speaker passage cannot be mistaken for audience or B-roll
// footage. That is why Brown, present in PALETTE, is absent here and Apricot takes its place.
const std::vector<std::string>& PASSAGES() {
    static const std::vector<std::string> p = {"Blue", "Green", "Teal",  "Pink",   "Yellow", "Violet",
                                               "Lime", "Navy",  "Olive", "Purple", "Apricot"};
    return p;
}

// Several clip colours share a marker colour, so the mapping cannot be reversed: Lime and Green
// both give Green, Tan and Beige both give Cream.
std::string couleur_marqueur(std::string_view couleur_clip) {
    // std::less<> lets find take the string_view directly, without building a std::string.
    static const std::map<std::string, std::string, std::less<>> table = {
        {"Apricot", "Sand"}, {"Orange", "Rose"}, {"Yellow", "Yellow"},   {"Olive", "Lemon"},
        {"Lime", "Green"},   {"Green", "Green"}, {"Teal", "Mint"},       {"Brown", "Cocoa"},
        {"Navy", "Blue"},    {"Blue", "Blue"},   {"Violet", "Lavender"}, {"Purple", "Purple"},
        {"Pink", "Pink"},    {"Tan", "Cream"},   {"Beige", "Cream"},     {"Chocolate", "Cocoa"},
    };
    auto it = table.find(couleur_clip);
    return it == table.end() ? "Blue" : it->second;
}

// Keys are the reason constants of coupe, matched as whole texts. No listed reason maps to Blue,
// so Blue marks a reason this table does not know.
std::string couleur_chute(std::string_view raison) {
    static const std::map<std::string, std::string, std::less<>> table = {
        {coupe::RAISON_BOUTS, "Brown"},         {coupe::RAISON_FILE, "Apricot"},  {coupe::RAISON_BRUSQUE, "Pink"},
        {coupe::RAISON_ALLER_RETOUR, "Violet"}, {coupe::RAISON_STATIQUE, "Teal"}, {coupe::RAISON_SOL, "Tan"},
        {coupe::RAISON_COURT, "Beige"},
    };
    auto it = table.find(raison);
    return it == table.end() ? "Blue" : it->second;
}

std::string couleur_mix(std::string_view categorie) {
    for (const auto& [nom, couleur] : MIX())
        if (nom == categorie) return couleur;
    return {};
}

// Table order decides, not the order of words in the name: "plage cocktail" gives Lime, because
// "cocktail" is listed before "plage".
std::string couleur_par_mot(std::string_view composante) {
    for (const auto& entree : COULEURS()) {
        // Words, not letters inside words: "dj" is no part of "adjoint", nor "eau" of "château".
        if (contient_mot(composante, entree.mot, /*pluriel=*/true, entree.prefixe)) return std::string(entree.couleur);
    }
    return {};
}

}  // namespace vireline::ostravel::montage
