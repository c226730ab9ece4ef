/*
 * Writes and parses delimited records, and converts the text that goes into their cells.
 * `enregistrement` passes each field through `champ`; `lire` undoes this with a state machine that
 * advances character by character, and `longueur_complete` follows the same quote state just to
 * find where the last whole record ends. Formula marking is a separate layer: `texte_inerte` and
 * `texte_de_cellule` are inverses that the caller applies, since neither `champ` nor `lire` calls
 * them.
 */
#include "derush/csv.h"

#include <cstdio>

#include "ostravel/fondation/nombres.h"

namespace vireline::derush::csv {

std::string champ(std::string_view value, char separator) {
    if (value.find_first_of(std::string{separator, '"', '\n', '\r'}) == std::string_view::npos) {
        return std::string(value);
    }
    std::string quoted = "\"";
    for (char c : value) {
        // The extra quote goes in before the character itself, so a"b is written "a""b", the pair
        // that `lire` turns back into one quote.
        if (c == '"') quoted += '"';
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

std::string enregistrement(const std::vector<std::string>& fields, char separator) {
    std::string line;
    for (size_t i = 0; i < fields.size(); ++i) {
        if (i) line += separator;
        line += champ(fields[i], separator);
    }
    line += "\r\n";
    return line;
}

namespace {

constexpr std::string_view DEBUTS_DE_FORMULE = "=+-@\t\r";

// True when `value` starts with what a spreadsheet would run, behind `marques` apostrophes.
bool commence_comme_formule(std::string_view value, size_t marques) {
    // An empty text, or one made of apostrophes alone, has no character left to test and is not a
    // formula.
    if (value.size() <= marques) return false;
    for (size_t i = 0; i < marques; ++i) {
        if (value[i] != '\'') return false;
    }
    return DEBUTS_DE_FORMULE.find(value[marques]) != std::string_view::npos;
}

}  // namespace

// A cell already beginning with an apostrophe before such a character gets one more, so that
// texte_de_cellule gives every text back exactly.
std::string texte_inerte(std::string_view value) {
    size_t marques = 0;
    while (marques < value.size() && value[marques] == '\'') ++marques;
    // "=1" becomes "'=1" and "'=1" becomes "''=1", while "'abc" is left alone because no formula
    // character follows its apostrophe.
    if (commence_comme_formule(value, marques)) return "'" + std::string(value);
    return std::string(value);
}

std::string texte_de_cellule(std::string_view cell) {
    size_t marques = 0;
    while (marques < cell.size() && cell[marques] == '\'') ++marques;
    // Exactly one apostrophe goes, and only where `texte_inerte` could have added it: "''=1"
    // returns to "'=1" and "'abc" stays whole.
    if (marques > 0 && commence_comme_formule(cell, marques)) cell.remove_prefix(1);
    return std::string(cell);
}

size_t longueur_complete(std::string_view text) {
    size_t complete = 0;
    bool in_quotes = false;
    for (size_t i = 0; i < text.size(); ++i) {
        // A doubled quote inside a quoted field toggles twice: the state stays right.
        if (text[i] == '"') {
            in_quotes = !in_quotes;
        } else if (text[i] == '\n' && !in_quotes) {
            // Counts the line feed itself: for "a;b", CR LF, then "c", the result is 5 and the "c"
            // is left out.
            complete = i + 1;
        }
    }
    return complete;
}

std::vector<std::vector<std::string>> lire(std::string_view text, char separator) {
    std::vector<std::vector<std::string>> records;
    std::vector<std::string> current;
    std::string value;
    bool in_quotes = false;
    // Tells a blank line, which yields no record, from a line holding only "", which yields a
    // record with one empty field.
    bool any = false;  // something seen on the current record
    for (size_t i = 0; i < text.size(); ++i) {
        char c = text[i];
        if (in_quotes) {
            if (c == '"') {
                if (i + 1 < text.size() && text[i + 1] == '"') {
                    value += '"';
                    ++i;
                } else {
                    in_quotes = false;
                }
            } else {
                value += c;
            }
            continue;
        }
        if (c == '"') {
            in_quotes = true;
            any = true;
        } else if (c == separator) {
            current.push_back(std::move(value));
            // A moved-from string has an unspecified value, so it is cleared before the next field
            // is gathered in it.
            value.clear();
            any = true;
        } else if (c == '\r' || c == '\n') {
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
            if (any || !value.empty()) {
                current.push_back(std::move(value));
                records.push_back(std::move(current));
            }
            current.clear();
            value.clear();
            any = false;
        } else {
            value += c;
            any = true;
        }
    }
    // The last record may lack its line end; it is kept here, even when its quotes were never
    // closed.
    if (any || !value.empty()) {
        current.push_back(std::move(value));
        records.push_back(std::move(current));
    }
    return records;
}

std::string virgule_decimale(double value, int decimals) {
    std::string text = ostravel::fondation::decimales(value, decimals);
    for (char& c : text) {
        if (c == '.') c = ',';
    }
    return text;
}

}  // namespace vireline::derush::csv
