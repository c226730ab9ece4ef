/*
 * Gives the colour passes their entry into Resolve and a few thin wrappers around its calls.
 * Opening comes first: it checks the timeline and, on request, the colour science, then fills the
 * context that the project export reuses. The CDL and flag helpers need only a timeline item.
 */
#include "ostravel/couleur/resolve_colo.h"

#include <algorithm>
#include <chrono>

#include "ostravel/couleur/dossiers_colo.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::couleur {

namespace fs = std::filesystem;
using namespace resolve;

OuvertureColo ouvrir_colo(const Resolve& resolve, const OptionsColo& options, bool science) {
    OuvertureColo o{get_context(resolve, false), {}};
    if (!o.ctx.timeline) throw ResolveConnectionError("Ouvre d'abord une timeline dans DaVinci Resolve.");
    // Our CDL and LUT assume the non-managed colour science.
    const std::string mode = science ? o.ctx.project.GetSetting("colorScienceMode") : std::string();
    // An empty mode passes: it means the check was not asked for, or that Resolve returned no
    // value for the setting.
    if (!mode.empty() && mode != "davinciYRGB")
        throw std::runtime_error(
            "Le projet est en gestion couleur (Color Managed) : passe-le en DaVinci YRGB, sinon la correction ne vaut rien.");
    o.dossier = dossier_travail(options.env, o.ctx.project.GetName(), o.ctx.timeline.GetName());
    return o;
}

// The verdict comes from the disk, not from the return value of the export call: an absent or
// empty file counts as failure.
bool exporter_projet(const OuvertureColo& o, const fs::path& fichier) {
    o.ctx.project_manager.ExportProject(o.ctx.project.GetName(), fichier.string());
    std::error_code ec;
    return fs::is_regular_file(fichier, ec) && fs::file_size(fichier, ec) > 0;
}

long long secondes_epoch() {
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
        .count();
}

namespace {
std::string cinq(const Rgb& v) {
    return fondation::decimales(v[0], 5) + " " + fondation::decimales(v[1], 5) + " " + fondation::decimales(v[2], 5);
}
}  // namespace

// Every value goes to Resolve as text, with the three channels of a triplet separated by spaces.
// Power is fixed, so only slope, offset and saturation of the given CDL take effect.
bool poser_cdl(const TimelineItem& it, const Cdl& cdl) {
    Dict d;
    d[std::string("NodeIndex")] = std::string("1");
    d[std::string("Slope")] = cinq(cdl.slope);
    d[std::string("Offset")] = cinq(cdl.offset);
    d[std::string("Power")] = std::string("1 1 1");
    d[std::string("Saturation")] = fondation::court(cdl.saturation);
    return it.SetCDL(d);
}

bool a_le_drapeau(const TimelineItem& it) {
    const auto f = it.GetFlagList();
    return std::find(f.begin(), f.end(), DRAPEAU) != f.end();
}

}  // namespace vireline::ostravel::couleur
