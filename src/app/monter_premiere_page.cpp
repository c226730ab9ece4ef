/*
 * Turns the page's loosely typed JSON arguments into export options, then runs the export and
 * hands back its summary unchanged.
 */
#include "app/monter_premiere_page.h"

#include "ostravel/premiere/monter_premiere.h"

namespace vireline::app {

nlohmann::json monter_pour_premiere(const std::filesystem::path& racine, const nlohmann::json& arguments,
                                    const std::function<void(int, int, const std::string&)>& progression) {
    ostravel::premiere::OptionsPremiere options;
    // Each key is copied when present with the expected type; otherwise the option keeps its
    // default, so a null or a string in place of a boolean does not throw.
    if (arguments.is_object()) {
        if (arguments.contains("couper") && arguments["couper"].is_boolean())
            options.couper = arguments["couper"].get<bool>();
        if (arguments.contains("calques") && arguments["calques"].is_boolean())
            options.calques = arguments["calques"].get<bool>();
        if (arguments.contains("transcrire") && arguments["transcrire"].is_boolean())
            options.transcrire = arguments["transcrire"].get<bool>();
        // Accepts integers as well as decimals: 25 is read as 25.0.
        if (arguments.contains("cadence") && arguments["cadence"].is_number())
            options.cadence = arguments["cadence"].get<double>();
        if (arguments.contains("projet") && arguments["projet"].is_string())
            options.projet = arguments["projet"].get<std::string>();
    }
    options.progression = progression;
    return ostravel::premiere::monter(racine, options);
}

}  // namespace vireline::app
