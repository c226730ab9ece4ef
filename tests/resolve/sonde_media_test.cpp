// The simulated import reads a file's container in process; what it reads must be what ffprobe
// reads of the same file (the figures Resolve's import is modelled on were taken from ffprobe):
// real camera files of several makes, a still, sound only, a timecoded clip, a damaged file.

#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <fstream>

#include <nlohmann/json.hpp>

#include "ostravel/fondation/ffmpeg.h"
#include "ostravel/resolve/sonde_media.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace fs = std::filesystem;
using namespace vireline::ostravel;

namespace {

// ffprobe writes these figures as JSON strings, either plain ("50") or as a fraction
// ("30000/1001", about 29.97). A missing key, a value that is not a string or text that does not
// parse gives 0, which callers take to mean "not known".
double nombre(const nlohmann::json& j, const char* cle) {
    if (!j.contains(cle) || !j[cle].is_string()) return 0;
    const std::string t = j[cle].get<std::string>();
    double v = 0;
    const auto slash = t.find('/');
    if (slash == std::string::npos) {
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    double n = 0, d = 0;
    std::from_chars(t.data(), t.data() + slash, n);
    std::from_chars(t.data() + slash + 1, t.data() + t.size(), d);
    // ffprobe writes "0/0" for a rate it does not know; testing the denominator turns that into 0
    // instead of NaN, and the caller can then fall back on another field.
    return d > 0 ? n / d : 0;
}

// An empty string stands for no timecode; the caller relies on it to go on to the next place that
// may hold one.
std::string timecode(const nlohmann::json& j) {
    return j.contains("tags") && j["tags"].contains("timecode") ? j["tags"]["timecode"].get<std::string>() : "";
}

// What ffprobe says of the first picture stream, the sound and the container.
struct SelonFfprobe {
    bool video = false, audio = false;
    double fps = 0, duree_s = 0;
    // Stays 0 when ffprobe gives no count, in which case the test skips the comparison of frames.
    std::int64_t nb_frames = 0;
    int largeur = 0, hauteur = 0;
    std::string timecode;
};

// Runs ffprobe once and reduces its JSON to the fields the test compares. The exit code is checked
// with EXPECT, as a function returning a value cannot use ASSERT.
SelonFfprobe selon_ffprobe(const fs::path& p) {
    const fondation::RunResult r =
        fondation::run({fondation::find_tool("ffprobe"), "-v", "error", "-show_entries",
                        "stream=codec_type,width,height,avg_frame_rate,r_frame_rate,nb_frames:stream_tags="
                        "timecode:format=duration:format_tags=timecode",
                        "-of", "json", p.string()});
    EXPECT_EQ(r.returncode, 0) << r.stderr_text;
    const auto doc = nlohmann::json::parse(r.stdout_text);
    SelonFfprobe s;
    for (const auto& st : doc["streams"]) {
        const std::string kind = st.value("codec_type", "");
        // Only the first video stream sets the rate and size. A later one goes to the last branch,
        // where it can still supply a timecode.
        if (kind == "video" && !s.video) {
            s.video = true;
            s.fps = nombre(st, "avg_frame_rate");
            // The average rate comes first; the other is used only when the average is absent or
            // "0/0".
            if (s.fps <= 0) s.fps = nombre(st, "r_frame_rate");
            s.nb_frames = std::llround(nombre(st, "nb_frames"));
            s.largeur = st.value("width", 0);
            s.hauteur = st.value("height", 0);
            if (s.timecode.empty()) s.timecode = timecode(st);
        } else if (kind == "audio") {
            s.audio = true;
        } else if (s.timecode.empty()) {
            // Neither picture nor sound: a separate timecode track, for instance, is read here, if
            // no earlier stream gave a timecode.
            s.timecode = timecode(st);
        }
    }
    s.duree_s = nombre(doc["format"], "duration");
    // The container's own tag comes last, so a timecode found on a stream wins over it.
    if (s.timecode.empty()) s.timecode = timecode(doc["format"]);
    return s;
}

}  // namespace

TEST(SimulatedImportRead, AgreesWithFfprobeOnRealAndGeneratedFiles) {
    const fs::path reel = vireline::test::shared_dir() / "realdata";
    std::vector<fs::path> fichiers = {
        reel / "camera" / "android601_with-gps.mp4",
        reel / "camera" / "apple_iphone6_with-gps.mov",
        reel / "camera" / "canon_MVI_4823.AVI",
        reel / "camera" / "gopro_karma.mp4",
        reel / "camera" / "sony_ILCE-7M3.mts",
        reel / "faces" / "short_hamilton_clip.mp4",
        reel / "faces" / "obama.jpg",
        reel / "audio" / "essentia_hiphop_TBPM92.mp3",
        vireline::test::generated_media(
            "sonde_tc_2997.mov",
            {"-f", "lavfi", "-i", "testsrc2=size=160x90:rate=30000/1001", "-f", "lavfi", "-i", "sine=sample_rate=48000",
             "-t", "1.5", "-timecode", "10:00:00;02", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac"}),
        vireline::test::audio_only_mov(),
    };
    // Counts the files really compared, since absent ones are skipped; without the check after the
    // loop, an empty shared folder would let the test pass.
    int lus = 0;
    for (const auto& f : fichiers) {
        if (!fs::exists(f)) continue;
        SCOPED_TRACE(f.filename().string());
        const auto attendu = selon_ffprobe(f);
        const auto sonde = resolve::sonder_media(f, 25.0);
        ASSERT_TRUE(sonde.has_value());
        ++lus;
        // A video stream without a usable rate does not count as picture for the import.
        EXPECT_EQ(sonde->video, attendu.video && attendu.fps > 0);
        EXPECT_EQ(sonde->audio, attendu.audio && f.extension() != ".jpg");
        // When ffprobe gives no duration the value is compared with itself, so nothing is checked
        // for that file.
        EXPECT_NEAR(sonde->duree_s, attendu.duree_s > 0 ? attendu.duree_s : sonde->duree_s, 1e-6);
        // A still is left out here: its rate, size, frame count and timecode are not compared.
        if (sonde->video && f.extension() != ".jpg") {
            EXPECT_NEAR(sonde->fps, attendu.fps, 1e-9);
            EXPECT_EQ(sonde->largeur, attendu.largeur);
            EXPECT_EQ(sonde->hauteur, attendu.hauteur);
            if (attendu.nb_frames > 0) EXPECT_EQ(sonde->frames, attendu.nb_frames);
            EXPECT_EQ(sonde->start_tc, attendu.timecode);
        }
    }
    EXPECT_GE(lus, 9);  // the shared folder's files and the generated ones were all there
    // The timecoded clip's start, drop frame at 29.97.
    const auto tc = resolve::sonder_media(fichiers[8], 25.0);
    ASSERT_TRUE(tc);
    EXPECT_EQ(tc->start_tc, "10:00:00;02");
    // The expected frame number comes from the conversion function at the exact 30000/1001 rate,
    // so this checks that the two agree, not the arithmetic of the conversion itself.
    EXPECT_EQ(tc->start, *resolve::images_de_timecode("10:00:00;02", 30000.0 / 1001));
}

TEST(SimulatedImportRead, LeavesOutWhatCannotBeRead) {
    vireline::test::TempDir dir;
    const fs::path abime = dir.path() / "abime.mp4";
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before it is probed.
    std::ofstream(abime) << "ceci n'est pas une vidéo";
    EXPECT_FALSE(resolve::sonder_media(abime, 25.0).has_value());
    EXPECT_FALSE(resolve::sonder_media(dir.path() / "absent.mov", 25.0).has_value());
    // A path that exists but is a folder gives an empty result too, like a missing file, and does
    // not throw.
    EXPECT_FALSE(resolve::sonder_media(dir.path(), 25.0).has_value());
}
