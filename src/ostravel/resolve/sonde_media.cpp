#include "ostravel/resolve/sonde_media.h"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <regex>

#include <nlohmann/json.hpp>

#include "ostravel/beat/media_info.h"
#include "ostravel/ffmpeg.h"

namespace vireline::ostravel::resolve {

namespace {

// A number of machine text ("25", "30000/1001"), whatever the process locale; 0 otherwise.
double nombre_machine(const std::string& text) {
    double v = 0;
    const char* debut = text.data();
    const char* fin = text.data() + text.size();
    auto r = std::from_chars(debut, fin, v);
    return (r.ec == std::errc() && r.ptr == fin) ? v : 0.0;
}

double fraction(const std::string& text) {
    auto slash = text.find('/');
    if (slash == std::string::npos) return nombre_machine(text);
    double num = nombre_machine(text.substr(0, slash));
    double den = nombre_machine(text.substr(slash + 1));
    return den > 0 ? num / den : 0.0;
}

std::string valeur_texte(const nlohmann::json& j, const char* key) {
    auto it = j.find(key);
    if (it == j.end()) return {};
    if (it->is_string()) return it->get<std::string>();
    if (it->is_number()) return it->dump();
    return {};
}

std::string timecode_de(const nlohmann::json& j) {
    auto tags = j.find("tags");
    if (tags == j.end() || !tags->is_object()) return {};
    return valeur_texte(*tags, "timecode");
}

bool extension_image(const std::filesystem::path& p) {
    static const std::vector<std::string> images = {".png", ".jpg", ".jpeg", ".tif", ".tiff", ".bmp", ".dpx", ".exr"};
    const std::string ext = beat::lower_extension(p);
    for (const auto& e : images)
        if (ext == e) return true;
    return false;
}

}  // namespace

std::string MediaSonde::type() const {
    if (sous_titres) return "Subtitle";
    if (image_fixe) return "Still";
    if (video && audio) return "Video + Audio";
    if (video) return "Video";
    return "Audio";
}

std::optional<std::int64_t> frames_de_timecode(const std::string& timecode, double fps) {
    static const std::regex forme(R"(^\s*(\d+):(\d{2}):(\d{2})([:;.])(\d+)\s*$)");
    std::smatch m;
    if (!std::regex_match(timecode, m, forme) || fps <= 0) return std::nullopt;
    const std::int64_t hh = std::stoll(m[1]), mm = std::stoll(m[2]), ss = std::stoll(m[3]), ff = std::stoll(m[5]);
    const std::int64_t nominal = std::llround(fps);
    std::int64_t total = ((hh * 60 + mm) * 60 + ss) * nominal + ff;
    if (m[4] == ";" || m[4] == ".") {
        // Drop frame: two frame numbers (four at 59.94) skipped every minute but each tenth.
        const std::int64_t drop = nominal / 30 * 2;
        const std::int64_t minutes = hh * 60 + mm;
        total -= drop * (minutes - minutes / 10);
    }
    return total;
}

std::string timecode_de_frames(std::int64_t frames, double fps) {
    const std::int64_t nominal = std::max<std::int64_t>(1, std::llround(fps));
    const std::int64_t ff = frames % nominal;
    const std::int64_t total_s = frames / nominal;
    char buf[48];
    std::snprintf(buf, sizeof buf, "%02lld:%02lld:%02lld:%02lld", static_cast<long long>(total_s / 3600),
                  static_cast<long long>(total_s / 60 % 60), static_cast<long long>(total_s % 60),
                  static_cast<long long>(ff));
    return buf;
}

std::string texte_fps(double fps) {
    char buf[64];
    auto r = std::to_chars(buf, buf + sizeof buf, fps, std::chars_format::fixed, 3);
    std::string s(buf, r.ptr);
    while (!s.empty() && s.back() == '0') s.pop_back();
    if (!s.empty() && s.back() == '.') s.pop_back();
    return s;
}

std::optional<MediaSonde> sonder_media(const std::filesystem::path& path, double cadence_projet) {
    std::error_code ec;
    if (!std::filesystem::is_regular_file(path, ec)) return std::nullopt;
    MediaSonde sonde;
    if (beat::lower_extension(path) == ".srt") {
        // A pool clip of its own; its captions stay out of reach of the scripting calls.
        sonde.sous_titres = true;
        return sonde;
    }
    RunResult r;
    try {
        r = run({find_tool("ffprobe"), "-v", "error", "-show_entries",
                 "stream=codec_type,codec_name,width,height,avg_frame_rate,r_frame_rate,nb_frames,duration"
                 ":stream_tags=timecode"
                 ":format=duration:format_tags=timecode",
                 "-of", "json", path.string()});
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (r.returncode != 0) return std::nullopt;
    nlohmann::json doc = nlohmann::json::parse(r.stdout_text, nullptr, false);
    if (!doc.is_object()) return std::nullopt;
    std::string timecode;
    std::int64_t nb_frames = 0;
    double duree_video = 0;
    for (const auto& s : doc.value("streams", nlohmann::json::array())) {
        const std::string kind = valeur_texte(s, "codec_type");
        if (kind == "video" && !sonde.video) {
            sonde.video = true;
            double fps = fraction(valeur_texte(s, "avg_frame_rate"));
            if (fps <= 0) fps = fraction(valeur_texte(s, "r_frame_rate"));
            sonde.fps = fps;
            nb_frames = std::llround(nombre_machine(valeur_texte(s, "nb_frames")));
            duree_video = nombre_machine(valeur_texte(s, "duration"));
            sonde.largeur = s.value("width", 0);
            sonde.hauteur = s.value("height", 0);
            if (timecode.empty()) timecode = timecode_de(s);
        } else if (kind == "audio") {
            sonde.audio = true;
        } else if (timecode.empty()) {
            timecode = timecode_de(s);
        }
    }
    if (auto fmt = doc.find("format"); fmt != doc.end() && fmt->is_object()) {
        sonde.duree_s = nombre_machine(valeur_texte(*fmt, "duration"));
        if (timecode.empty()) timecode = timecode_de(*fmt);
    }
    if (!sonde.video && !sonde.audio) return std::nullopt;
    if (sonde.video && extension_image(path)) {
        sonde.image_fixe = true;
        sonde.audio = false;
    }
    if (sonde.video && sonde.fps > 0) {
        sonde.fps_texte = texte_fps(sonde.fps);
        if (nb_frames <= 0) nb_frames = std::llround((duree_video > 0 ? duree_video : sonde.duree_s) * sonde.fps);
        sonde.frames = std::max<std::int64_t>(1, nb_frames);
        if (auto start = frames_de_timecode(timecode, sonde.fps)) {
            sonde.start = *start;
            sonde.start_tc = timecode;
        }
        if (sonde.duree_s <= 0) sonde.duree_s = static_cast<double>(sonde.frames) / sonde.fps;
    } else {
        sonde.video = sonde.video && sonde.fps > 0;
        sonde.frames = std::llround(sonde.duree_s * cadence_projet);
    }
    return sonde;
}

}  // namespace vireline::ostravel::resolve
