/*
 * Describes media files by running ffprobe on them and reading its JSON answer. infos_arguments
 * asks for the entries that lire_infos reads; infos does this for one file and infos_de_tous for
 * many, over several threads. A file without a video stream or a positive duration gives nothing,
 * whereas a missing size, frame rate or sample rate is filled with a default. The frame rate is
 * settled before the frame count and the timecode, since both are computed from it.
 */
#include "ostravel/premiere/infos.h"

#include <charconv>
#include <cmath>
#include <mutex>

#include <nlohmann/json.hpp>

#include "ostravel/en_parallele.h"
#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/fondation/temps.h"

namespace vireline::ostravel::premiere {

using nlohmann::json;

namespace {

std::optional<double> nombre(std::string_view texte) {
    double valeur = 0.0;
    const auto [fin, erreur] = std::from_chars(texte.data(), texte.data() + texte.size(), valeur);
    // The whole text must be a number: "25fps" and "N/A" give nothing. from_chars also accepts
    // "inf" and "nan", hence the last test.
    if (erreur != std::errc() || fin != texte.data() + texte.size() || !std::isfinite(valeur)) return std::nullopt;
    return valeur;
}

// "n/m" as a number; nothing for 0/0, a zero denominator or anything else.
std::optional<double> fraction(const json& valeur) {
    if (!valeur.is_string()) return std::nullopt;
    const std::string texte = valeur.get<std::string>();
    const auto barre = texte.find('/');
    if (barre == std::string::npos) {
        auto n = nombre(texte);
        return n && *n > 0 ? n : std::nullopt;
    }
    const auto n = nombre(std::string_view(texte).substr(0, barre));
    const auto d = nombre(std::string_view(texte).substr(barre + 1));
    if (!n || !d || *d == 0.0 || *n <= 0.0) return std::nullopt;
    // "30000/1001" gives about 29.97.
    return *n / *d;
}

int entier(const json& objet, const char* cle, int defaut) {
    if (!objet.contains(cle)) return defaut;
    const json& v = objet[cle];
    // ffprobe writes a width as a number but a sample rate as text, so both forms are read;
    // anything else gives the default.
    if (v.is_number_integer()) return v.get<int>();
    if (v.is_string()) {
        int n = 0;
        const std::string t = v.get<std::string>();
        const auto [fin, erreur] = std::from_chars(t.data(), t.data() + t.size(), n);
        if (erreur == std::errc() && fin == t.data() + t.size()) return n;
    }
    return defaut;
}

std::string tag_timecode(const json& objet) {
    if (objet.is_object() && objet.contains("tags") && objet["tags"].is_object()) {
        const json& tags = objet["tags"];
        if (tags.contains("timecode") && tags["timecode"].is_string()) return tags["timecode"].get<std::string>();
    }
    return {};
}

}  // namespace

std::vector<std::string> infos_arguments(const std::string& chemin) {
    return {"-v",
            "error",
            "-show_entries",
            "stream=codec_type,avg_frame_rate,r_frame_rate,width,height,channels,sample_rate"
            ":stream_tags=timecode:format=duration:format_tags=timecode",
            "-of",
            "json",
            chemin};
}

std::optional<InfosMedia> lire_infos(const std::string& json_ffprobe) {
    // Parsed without exceptions: malformed text gives a discarded value, which is not an object
    // and so ends in nothing on the next line.
    const json racine = json::parse(json_ffprobe, nullptr, false);
    if (!racine.is_object() || !racine.contains("streams") || !racine["streams"].is_array()) return std::nullopt;
    InfosMedia infos;
    const json* video = nullptr;
    bool premiere_audio = true;
    std::string timecode;
    for (const json& flux : racine["streams"]) {
        if (!flux.is_object()) continue;
        const std::string type = flux.value("codec_type", "");
        // The first video stream is kept, as a pointer into racine; later ones do not replace it.
        if (type == "video" && !video) video = &flux;
        if (type == "audio") {
            // Channels add up over the audio streams, so four mono streams count as 4, while the
            // sample rate comes from the first one alone.
            infos.canaux += std::max(0, entier(flux, "channels", 0));
            if (premiere_audio) infos.frequence = entier(flux, "sample_rate", 48000);
            premiere_audio = false;
        }
        // The first stream carrying a timecode wins; the container's own tag is tried further
        // down, when no stream had one.
        if (timecode.empty()) timecode = tag_timecode(flux);
    }
    if (!video) return std::nullopt;
    infos.canaux = std::min(infos.canaux, CANAUX_MAX);
    if (infos.frequence <= 0) infos.frequence = 48000;

    // A missing rate becomes null, then nothing, then 0 for cadence_nominale; if that gives
    // nothing either, the default Cadence is used.
    const auto moyenne = fraction((*video).value("avg_frame_rate", json()));
    const auto nominale = fraction((*video).value("r_frame_rate", json()));
    const auto cadence = fondation::cadence_nominale(moyenne.value_or(0.0), nominale.value_or(0.0));
    // Rounding to 3 decimals turns 30000/1001 into 29.97, which base_temps still takes for NTSC.
    infos.fps = std::round(cadence.value_or(fondation::Cadence{}).valeur() * 1000.0) / 1000.0;
    infos.largeur = entier(*video, "width", 1920);
    infos.hauteur = entier(*video, "height", 1080);
    if (infos.largeur <= 0) infos.largeur = 1920;
    if (infos.hauteur <= 0) infos.hauteur = 1080;

    std::optional<double> duree;
    if (racine.contains("format") && racine["format"].is_object()) {
        const json& format = racine["format"];
        if (format.contains("duration") && format["duration"].is_string())
            duree = nombre(format["duration"].get<std::string>());
        if (timecode.empty()) timecode = tag_timecode(format);
    }
    if (!duree || *duree <= 0.0) return std::nullopt;
    infos.duree = *duree;
    infos.images = fondation::images_de_secondes(infos.duree, infos.fps);
    if (!timecode.empty()) {
        // A label that cannot be read at this rate is dropped and leaves the field as it was; the
        // file is still described.
        if (auto tc = lire_timecode(timecode, base_temps(infos.fps))) infos.timecode = *tc;
    }
    return infos;
}

std::optional<InfosMedia> infos(const std::string& chemin) {
    std::vector<std::string> commande = {fondation::find_tool("ffprobe")};
    const auto arguments = infos_arguments(chemin);
    commande.insert(commande.end(), arguments.begin(), arguments.end());
    return lire_infos(fondation::run(commande).stdout_text);
}

std::map<std::string, InfosMedia> infos_de_tous(const std::vector<std::string>& chemins, int fils) {
    const std::string ffprobe = fondation::find_tool("ffprobe");  // raises before any probe when missing
    std::vector<std::optional<InfosMedia>> resultats(chemins.size());
    en_parallele(chemins.size(), static_cast<std::size_t>(std::max(1, fils)), [&](std::size_t i) {
        std::vector<std::string> commande = {ffprobe};
        const auto arguments = infos_arguments(chemins[i]);
        commande.insert(commande.end(), arguments.begin(), arguments.end());
        // Each call writes its own slot of a vector sized beforehand, so the threads need no lock
        // among themselves.
        resultats[i] = lire_infos(fondation::run(commande).stdout_text);
    });
    std::map<std::string, InfosMedia> tous;
    for (std::size_t i = 0; i < chemins.size(); ++i) {
        // Files that gave nothing are absent from the map, so a caller must check that a path is
        // there; a path listed twice has one entry.
        if (resultats[i]) tous.emplace(chemins[i], *resultats[i]);
    }
    return tous;
}

}  // namespace vireline::ostravel::premiere
