#pragma once
// Fixtures of the Resolve tests: clips with a start timecode, and a media-pool item whose
// properties a test chooses.

#include <filesystem>
#include <map>
#include <memory>
#include <string>

#include "ostravel/resolve/api.h"
#include "support/media.h"

namespace vireline::ostravel::resolve::test {

// A short H.264 + AAC clip at `rate` whose timecode starts at `timecode`.
inline std::filesystem::path clip_timecode(const std::string& rate, const std::string& timecode, double seconds = 2.0,
                                           bool with_audio = true) {
    std::string name = "tc_" + rate + "_" + timecode + (with_audio ? "_av" : "_v") + ".mov";
    for (char& c : name)
        if (c == ':' || c == ';' || c == '/') c = '-';
    std::vector<std::string> args = {"-f", "lavfi", "-i", "testsrc2=size=160x120:rate=" + rate};
    if (with_audio) {
        args.insert(args.end(), {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=48000", "-c:a", "aac"});
    }
    args.insert(args.end(), {"-t", std::to_string(seconds), "-c:v", "libx264", "-preset", "ultrafast", "-pix_fmt",
                             "yuv420p", "-timecode", timecode});
    return vireline::test::generated_media(name, args);
}

// Sound only, as a WAV file of `seconds`.
inline std::filesystem::path son_wav(double seconds) {
    const std::string s = std::to_string(static_cast<int>(seconds * 1000));
    return vireline::test::generated_media(
        "son_" + s + "ms.wav",
        {"-f", "lavfi", "-i", "sine=frequency=330:sample_rate=48000", "-t", s + "ms", "-c:a", "pcm_s16le"});
}

// A media-pool item answering fixed clip properties (and "" for the others).
class ClipFige : public Objet {
public:
    explicit ClipFige(std::map<std::string, Valeur> proprietes) : proprietes_(std::move(proprietes)) {}
    Valeur appeler(const std::string& methode, const Liste& arguments) override {
        if (methode != "GetClipProperty" || arguments.size() != 1) throw MethodeAbsente(methode);
        auto it = proprietes_.find(arguments[0].texte());
        return it == proprietes_.end() ? Valeur(std::string()) : it->second;
    }
    Valeur constante(const std::string& nom) override { throw MethodeAbsente(nom); }

private:
    std::map<std::string, Valeur> proprietes_;
};

inline MediaPoolItem clip_fige(std::map<std::string, Valeur> proprietes) {
    return MediaPoolItem(std::make_shared<ClipFige>(std::move(proprietes)));
}

}  // namespace vireline::ostravel::resolve::test
