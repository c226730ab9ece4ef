#pragma once
// The little CSV dialect of the report and the undo file: a field is quoted only when it holds
// the separator, a double quote or a line break; quotes inside are doubled; records end in CR LF.

#include <string>
#include <string_view>
#include <vector>

namespace vireline::derush::csv {

std::string champ(std::string_view value, char separator);
std::string enregistrement(const std::vector<std::string>& fields, char separator);  // with its CR LF

// A text cell a spreadsheet shows as text: one beginning with "=", "+", "-", "@", a tab or a
// carriage return would be run as a formula, so it gets a leading "'".
std::string texte_inerte(std::string_view value);

// The text a cell written by texte_inerte stood for.
std::string texte_de_cellule(std::string_view cell);

// The length of the complete records at the start of `text`: up to the last line end that is
// not inside a quoted field. What follows is a record cut short (a write interrupted).
size_t longueur_complete(std::string_view text);

// Parses a whole document (CR LF or LF line ends, quoted fields may span lines).
std::vector<std::vector<std::string>> lire(std::string_view text, char separator);

// Fixed-point text with a decimal comma ("12,2"); rounding as printf does (ties to even).
std::string virgule_decimale(double value, int decimals);

}  // namespace vireline::derush::csv
