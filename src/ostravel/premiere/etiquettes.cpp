/*
 * Translates a clip colour into a label name by scanning a small fixed table.
 */
#include "ostravel/premiere/etiquettes.h"

#include <utility>

namespace vireline::ostravel::premiere {

std::string etiquette(std::string_view couleur) {
    static const std::pair<std::string_view, std::string_view> ETIQUETTES[] = {
        {"Apricot", "Mango"},  {"Yellow", "Yellow"}, {"Olive", "Forest"},  {"Lime", "Caribbean"},
        {"Green", "Green"},    {"Teal", "Teal"},     {"Navy", "Blue"},     {"Blue", "Cerulean"},
        {"Violet", "Violet"},  {"Purple", "Purple"}, {"Pink", "Magenta"},  {"Tan", "Tan"},
        {"Beige", "Lavender"}, {"Brown", "Brown"},   {"Chocolate", "Iris"}};
    // The match is exact, case included: "Navy" gives "Blue", while "navy" falls through to the
    // empty text.
    for (const auto& [c, e] : ETIQUETTES)
        if (c == couleur) return std::string(e);
    return {};
}

}  // namespace vireline::ostravel::premiere
