/*
 * Measures how loud a stretch of a sound file is by running ffmpeg and reading the figure out of
 * its text. mesurer_sonie chains the steps: arguments_ebur128 builds the command, run executes it,
 * and lire_sonie_integree extracts the value. sonie_ensemble needs no ffmpeg and combines
 * measurements already made.
 */
#include "ostravel/fondation/sonie.h"

#include <cmath>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/nombres.h"

namespace vireline::ostravel::fondation {

std::vector<std::string> arguments_ebur128(const std::filesystem::path& fichier, double debut_s, double duree_s) {
    std::vector<std::string> a = {"-hide_banner", "-nostats", "-nostdin"};
    // Both options come before -i, so they limit the input itself and the meter receives only the
    // wanted span.
    if (debut_s > 0) a.insert(a.end(), {"-ss", decimales(debut_s, 3)});
    if (duree_s > 0) a.insert(a.end(), {"-t", decimales(duree_s, 3)});
    // metadata=1 puts the running integrated value, three decimals, on every 100 ms frame:
    // the summary's one decimal is too coarse for a 0.1 LU promise.
    a.insert(a.end(), {"-i", fichier.string(), "-filter_complex",
                       "[0:a:0]ebur128=metadata=1:dualmono=true,ametadata=mode=print:key=lavfi.r128.I:file=-", "-f",
                       "null", "-"});
    return a;
}

std::optional<double> lire_sonie_integree(std::string_view sortie, std::string_view erreurs) {
    constexpr std::string_view CLE = "lavfi.r128.I=";
    // The printed value is a running one, so only its last occurrence covers the whole span.
    if (auto pos = sortie.rfind(CLE); pos != std::string_view::npos) {
        std::string_view reste = sortie.substr(pos + CLE.size());
        reste = reste.substr(0, reste.find_first_of("\r\n"));
        if (auto v = lire_reel(reste); v && std::isfinite(*v)) return v;
    }
    auto pos = erreurs.rfind("Integrated loudness");
    if (pos == std::string_view::npos) return std::nullopt;
    std::string_view reste = erreurs.substr(pos);
    pos = reste.find("I:");
    if (pos == std::string_view::npos) return std::nullopt;
    reste = reste.substr(pos + 2);
    std::size_t lus = 0;
    auto v = lire_reel_debut(reste, &lus);
    if (!v || !std::isfinite(*v) || reste.substr(lus).find(" LUFS") != 0) return std::nullopt;
    return v;
}

std::optional<double> mesurer_sonie(const std::filesystem::path& fichier, double debut_s, double duree_s) {
    std::vector<std::string> commande = {find_tool("ffmpeg")};
    auto args = arguments_ebur128(fichier, debut_s, duree_s);
    commande.insert(commande.end(), args.begin(), args.end());
    RunResult r = run(commande);
    if (r.returncode != 0) return std::nullopt;
    auto v = lire_sonie_integree(r.stdout_text, r.stderr_text);
    if (!v || !std::isfinite(*v) || *v <= SONIE_SILENCE_LUFS) return std::nullopt;
    return v;
}

std::optional<double> sonie_ensemble(const std::vector<SonieMorceau>& morceaux) {
    double energie = 0, duree = 0;
    for (const auto& m : morceaux) {
        if (m.duree_s <= 0 || !std::isfinite(m.lufs)) continue;
        // Decibels cannot be averaged directly, so each loudness becomes an energy first. Ten
        // seconds at -20 and ten at -10 give (0.01 + 0.1) / 2 = 0.055, about -12.6 LUFS and not
        // -15.
        energie += m.duree_s * std::pow(10.0, m.lufs / 10.0);
        duree += m.duree_s;
    }
    if (duree <= 0) return std::nullopt;
    return 10.0 * std::log10(energie / duree);
}

}  // namespace vireline::ostravel::fondation
