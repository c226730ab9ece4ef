/*
 * Stores a timeline's gains on disk as JSON, reads them back, and writes a semicolon-separated
 * table for people. Both file names pass the timeline's id through the same character filter, so
 * the two files sit side by side in one folder. The keys ecrire_gains writes are the ones
 * lire_gains looks up, so a change to one has to be made in the other. Both writers make the
 * folder first, then hand the complete text to a single atomic write.
 */
#include "ostravel/audio/gains_sauves.h"

#include <fstream>
#include <sstream>
#include <stdexcept>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ecriture_atomique.h"
#include "ostravel/fondation/lecture_json.h"
#include "ostravel/fondation/nombres.h"
#include "ostravel/fondation/paths.h"

namespace vireline::ostravel::audio {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

// A few hundred bytes per clip of the timeline.
constexpr std::size_t OCTETS_GAINS_MAX = 16 * 1024 * 1024;

// Works byte by byte, not by character: "a/b:c" becomes "a_b_c", and a two-byte UTF-8 letter
// becomes two underscores.
std::string nom_sur(const std::string& uid) {
    std::string out;
    for (unsigned char c : uid) {
        const bool garde = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
                           c == '.' || c == '-';
        out += garde ? static_cast<char>(c) : '_';
    }
    // An empty id gives "_" and ".." gives "_..", so the name is never empty nor a bare folder
    // reference.
    if (out.empty() || out == "." || out == "..") out = "_" + out;
    return out;
}

// Quotes a field only when it holds the separator, a quote or a line break, and doubles the quotes
// inside: a;"b" becomes "a;""b""".
std::string champ_csv(std::string texte) {
    if (texte.find_first_of(";\"\n\r") == std::string::npos) return texte;
    std::string out = "\"";
    for (char c : texte) out += c == '"' ? std::string("\"\"") : std::string(1, c);
    return out + "\"";
}

}  // namespace

fs::path dossier_gains(const fondation::Environnement& env) {
    return fondation::paths::application_support_dir(env) / "audio";
}

fs::path chemin_gains(const fs::path& dossier, const std::string& timeline_uid) {
    return dossier / (nom_sur(timeline_uid) + ".json");
}

fs::path chemin_gains_a_la_main(const fs::path& dossier, const std::string& timeline_uid) {
    return dossier / (nom_sur(timeline_uid) + " — gains à régler.csv");
}

std::optional<GainsSauves> lire_gains(const fs::path& fichier) {
    std::error_code ec;
    if (!fs::exists(fichier, ec)) return std::nullopt;
    const std::string illisible = "Les gains enregistrés « " + fichier.string() + " » sont illisibles.";
    try {
        const json j = fondation::lire_fichier_json(
            fichier, {"Les gains enregistrés « " + fichier.string() + " »", OCTETS_GAINS_MAX});
        GainsSauves g;
        g.projet = j.at("projet").get<std::string>();
        g.timeline = j.at("timeline").get<std::string>();
        g.timeline_uid = j.at("timeline_uid").get<std::string>();
        for (const auto& c : j.at("clips")) g.clips.push_back(depuis_json(c));
        for (const auto& [uid, p] : j.at("poses").items()) {
            Pose pose;
            if (!p.at("gain").is_null()) pose.gain = p.at("gain").get<double>();
            pose.leveler = p.at("leveler").get<bool>();
            g.poses[uid] = pose;
        }
        // The one key that may be absent: without it the balance counts as finished, whereas at()
        // throws for the others.
        g.interrompue = j.value("interrompue", false);
        return g;
    } catch (const fondation::JsonRefuse&) {
        throw;  // its sentence says why
    } catch (const std::exception&) {
        // Also replaces the sentence depuis_json raises for a badly described clip, so that the
        // message names the file.
        throw std::runtime_error(illisible);
    }
}

void ecrire_gains(const fs::path& fichier, const GainsSauves& g) {
    json clips = json::array();
    for (const auto& c : g.clips) clips.push_back(en_json(c));
    json poses = json::object();
    // An empty gain is written as null rather than left out, because lire_gains requires the key.
    for (const auto& [uid, p] : g.poses)
        poses[uid] = {{"gain", p.gain ? json(*p.gain) : json(nullptr)}, {"leveler", p.leveler}};
    const json j = {{"projet", g.projet}, {"timeline", g.timeline}, {"timeline_uid", g.timeline_uid},
                    {"clips", clips},     {"poses", poses},         {"interrompue", g.interrompue}};
    // The error code is not looked at: a folder that could not be made is left for the write below
    // to report.
    std::error_code ec;
    fs::create_directories(fichier.parent_path(), ec);
    // nlohmann writes numbers without the locale and non-ASCII text as it is.
    fondation::ecrire_atomiquement(fichier, j.dump(2) + "\n");
}

void ecrire_gains_a_la_main(const fs::path& fichier, const std::vector<GainALaMain>& lignes) {
    std::string texte = "Piste;Clip;Rôle;Gain (dB);Raison\n";
    for (const auto& l : lignes) {
        std::string gain = fondation::decimales(l.gain_db, 1);
        // 3.5 comes out as "3,5"; the comma needs no quoting since fields are split at semicolons.
        for (char& c : gain)
            if (c == '.') c = ',';  // read by people: the French decimal comma
        texte += "A" + std::to_string(l.piste) + ";" + champ_csv(l.nom) + ";" + l.role + ";" + gain + ";" +
                 champ_csv(l.raison) + "\n";
    }
    std::error_code ec;
    fs::create_directories(fichier.parent_path(), ec);
    fondation::ecrire_atomiquement(fichier, texte);
}

}  // namespace vireline::ostravel::audio
