/*
 * Checks which date, camera name, drone flag and date source come out of a video's tags, its file
 * name and its file time. Three kinds of input are used: shared recordings when their folder is
 * present, small clips encoded and tagged for each row of a table, and JSON text handed straight
 * to the parser. Expected instants are built in UTC, independent of the process zone, while a
 * scoped object pins that zone for tests whose input may lack an offset. A test that fixes a
 * file's time does so after the last write, because writing would move it.
 */
#include <sys/time.h>

#include <cstdlib>
#include <ctime>
#include <fstream>
#include <iterator>

#include <gtest/gtest.h>

#include "ostravel/metadonnees.h"
#include "support/media.h"
#include "support/temp_dir.h"

namespace vireline::ostravel {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Seconds since the epoch of a UTC wall-clock time, computed by the C library.
double utc(int y, int mo, int d, int h, int mi, int s) {
    // Zeroed so that the fields not set below, such as the daylight-saving flag, hold no stray
    // values. The year counts from 1900 and the month from 0, so June 2024 is stored as 124 and 5.
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // timegm reads the fields as UTC whatever TZ says, where mktime would apply the local zone.
    // The parameter table relies on this: it is filled during static initialisation, before a test
    // has set TZ.
    return static_cast<double>(::timegm(&tm));
}

// Sets the process's time zone for one test.
class FuseauHoraire {
public:
    // The old value is copied into a string before setenv runs, because the pointer from getenv
    // may no longer be valid once the variable changes. tzset then makes the C library take up the
    // new zone.
    explicit FuseauHoraire(const char* tz) {
        if (const char* old = std::getenv("TZ")) ancien_ = old;
        ::setenv("TZ", tz, 1);
        ::tzset();
    }
    // Puts TZ back even when a failed ASSERT leaves the test early. The second tzset is needed so
    // that later tests in the same process do not keep the zone of this one.
    ~FuseauHoraire() {
        if (ancien_) ::setenv("TZ", ancien_->c_str(), 1);
        else ::unsetenv("TZ");
        ::tzset();
    }

private:
    // Empty when TZ was not set at all, which differs from TZ set to an empty text; the destructor
    // then removes the variable instead of giving it a value.
    std::optional<std::string> ancien_;
};

// Paris rules without needing the zone database.
constexpr const char* PARIS = "CET-1CEST,M3.5.0,M10.5.0/3";

// Returns void because ASSERT_EQ needs it. A failure here leaves only this helper: the calling
// test is marked failed but carries on.
void fixer_date_fichier(const fs::path& p, double secondes) {
    struct timeval tv[2];
    // Access and modification times get the same value, and the cast drops any fraction of a
    // second. With the microseconds at zero, tests can compare the file time exactly.
    tv[0].tv_sec = tv[1].tv_sec = static_cast<time_t>(secondes);
    tv[0].tv_usec = tv[1].tv_usec = 0;
    ASSERT_EQ(::utimes(p.c_str(), tv), 0);
}

// ---- the recordings of the shared folder --------------------------------------------------

struct Enregistrement {
    const char* fichier;
    const char* copie;           // name to copy it under before reading (file-name rule), or nullptr
    std::optional<double> date;  // nothing: the file's own time
    const char* camera;
    bool drone;
    const char* source;  // which tag gave the date
};

TEST(MetadonneesReelles, EveryCameraRecordingGivesWhatItsTagsSay) {
    // In the POSIX zone text, CET-1 means one hour ahead of UTC, since the sign counts westward.
    // Summer time runs from the last Sunday of March to the last Sunday of October. The object
    // must stay in scope while dates are read.
    FuseauHoraire paris(PARIS);
    const fs::path dossier = test::shared_dir() / "realdata" / "camera";
    if (!fs::is_directory(dossier)) GTEST_SKIP() << "no shared recordings";
    // Two recordings appear twice, under their shared name and under a camera-style name. The tags
    // are the same in both rows, so the changed camera can only come from the file name:
    // "canon_MVI_4823.AVI" gives none, "MVI_4823.AVI" gives one.
    const Enregistrement cas[] = {
        {"android601_with-gps.mp4", nullptr, utc(2017, 2, 22, 8, 20, 28), "", false, SOURCE_DATE_CONTENEUR},
        // Capture "2019-07-24T11:25:40+0300"; the container says 08:25:57Z, the time the phone
        // finished writing the file.
        {"apple_iphone6_with-gps.mov", nullptr, utc(2019, 7, 24, 8, 25, 40), "iPhone 6", false, SOURCE_DATE_APPLE},
        // "2012-09-10 20:52:00" carries no zone: local time (Paris, summer time).
        {"canon_MVI_4823.AVI", nullptr, utc(2012, 9, 10, 18, 52, 0), "", false, SOURCE_DATE_CONTENEUR},
        {"canon_MVI_4823.AVI", "MVI_4823.AVI", utc(2012, 9, 10, 18, 52, 0), "Canon", false, SOURCE_DATE_CONTENEUR},
        // "GOPRO_KARMA" starts with the GoPro prefix "GOPR"; "\tGoPro AVC" track names are no DJI.
        {"gopro_karma.mp4", nullptr, utc(2017, 4, 17, 19, 27, 57), "GoPro", false, SOURCE_DATE_CONTENEUR},
        // AVCHD: no tag at all, so the file time and the file name decide.
        {"sony_ILCE-7M3.mts", nullptr, std::nullopt, "", false, SOURCE_DATE_FICHIER},
        {"sony_ILCE-7M3.mts", "C0001.MTS", std::nullopt, "Sony", false, SOURCE_DATE_FICHIER},
    };
    TempDir tmp;
    for (const auto& c : cas) {
        // Names the row in each failure message of the loop. The null check matters, because
        // adding a null pointer to a string is undefined.
        SCOPED_TRACE(std::string(c.fichier) + (c.copie ? std::string(" as ") + c.copie : ""));
        fs::path chemin = dossier / c.fichier;
        if (c.copie) {
            // Works on a copy, so the shared recording keeps its name and its time.
            chemin = test::copy_to(chemin, tmp / c.copie);
            fixer_date_fichier(chemin, 1'700'000'000.0);
        }
        const Metadonnees m = metadonnees(chemin.string());
        // Stops the test on an empty date, which the comparisons below dereference.
        ASSERT_TRUE(m.date.has_value());
        if (c.date) {
            EXPECT_DOUBLE_EQ(*m.date, *c.date);
        } else {
            // The file time is read from the path that was probed, copy or original. One second of
            // tolerance covers the fraction of a second that tv_sec leaves out.
            struct stat st {};
            ASSERT_EQ(::stat(chemin.c_str(), &st), 0);
            EXPECT_NEAR(*m.date, static_cast<double>(st.st_mtim.tv_sec), 1.0);
        }
        EXPECT_EQ(m.camera, c.camera);
        EXPECT_EQ(m.drone, c.drone);
        EXPECT_EQ(m.source_date, c.source);
        // The single-purpose functions must agree with the full read on the same file.
        EXPECT_EQ(date_de_tournage(chemin.string()), m.date);
        EXPECT_EQ(est_drone(chemin.string()), m.drone);
    }
}

// ---- small files tagged at test time ------------------------------------------------------

// A short clip whose tags are given as ffmpeg "-metadata" options. The ffmpeg command line
// always rewrites the container's "encoder" tag, so an encoder text is written under a
// stand-in key of the same length in a QuickTime file and renamed in its bytes afterwards.
fs::path clip_etiquete(const fs::path& dossier, const std::string& nom, const std::vector<std::string>& metadata,
                       const std::string& encodeur = {}) {
    // 0.4 seconds at 5 frames per second makes two grey frames, which keeps the encoding of one
    // clip per row cheap.
    std::vector<std::string> args = {"-f", "lavfi", "-i", "color=c=gray:s=64x48:r=5", "-t", "0.4"};
    const std::string ext = fs::path(nom).extension().string();
    // The extension chooses the codec as well as the container. The bitexact flag keeps build- and
    // time-dependent data out of the file, so the tags read back are the ones given.
    args.insert(args.end(), {"-c:v", ext == ".nut" ? "mpeg4" : "libx264", "-fflags", "+bitexact"});
    // An "s:" prefix sends the tag to the first video stream instead of the container:
    // "s:handler_name=DJI.AVC" becomes "-metadata:s:v:0" followed by "handler_name=DJI.AVC".
    for (const auto& m : metadata)
        args.insert(args.end(),
                    {m.starts_with("s:") ? "-metadata:s:v:0" : "-metadata", m.starts_with("s:") ? m.substr(2) : m});
    if (!encodeur.empty()) args.insert(args.end(), {"-metadata", "encodex=" + encodeur});
    // Without this flag the QuickTime muxer drops keys it does not know, such as
    // "com.apple.quicktime.creationdate".
    if (ext == ".mov") args.insert(args.end(), {"-movflags", "use_metadata_tags"});
    fs::path source = test::generated_media("meta" + ext, args);
    std::ifstream in(source, std::ios::binary);
    std::string octets((std::istreambuf_iterator<char>(in)), {});
    // Seven bytes replace seven bytes, so the sizes and offsets stored in the container stay
    // right. Only the first occurrence is renamed, and a clip without the key passes through
    // unchanged.
    if (auto p = octets.find("encodex"); p != std::string::npos) octets.replace(p, 7, "encoder");
    fs::path cible = dossier / nom;
    // The temporary stream is flushed and closed at the end of this statement, so the caller can
    // set the file time afterwards without a late write changing it.
    std::ofstream(cible, std::ios::binary) << octets;
    return cible;
}

struct CasEtiquettes {
    const char* description;
    // Does two jobs: the extension selects container and codec, and the stem may itself name a
    // camera, as "c0001.mp4" does. Rows that test tags alone use neutral names such as "a.nut".
    const char* nom;
    std::vector<std::string> metadata;
    // When empty, no encoder text is written into the clip.
    std::string encodeur;
    std::optional<double> date;  // nothing: the file's own time
    const char* camera;
    // Independent of the camera: "DJI_0001.mov" expects a camera from its name but no drone, and a
    // row with both a model tag and a drone track expects that model with the flag set.
    bool drone;
    const char* source = nullptr;  // which tag gave the date, when the case checks it
};

// GoogleTest finds this overload by argument type and prints the description instead of the raw
// bytes of the struct.
void PrintTo(const CasEtiquettes& c, std::ostream* os) { *os << c.description; }

class MetadonneesEtiquettes : public ::testing::TestWithParam<CasEtiquettes> {};

// Builds the row's clip, fixes its file time, then reads it once. For
// "creation_time=2024-06-01T12:00:00+02:00" the expected date is 10:00 UTC, far from the 2021 file
// time, so a wrong fallback shows up.
TEST_P(MetadonneesEtiquettes, TagsGiveDateCameraAndDrone) {
    FuseauHoraire paris(PARIS);
    const CasEtiquettes& c = GetParam();
    TempDir tmp;
    const fs::path clip = clip_etiquete(tmp.path(), c.nom, c.metadata, c.encodeur);
    const double date_fichier = utc(2021, 3, 4, 5, 6, 7);
    fixer_date_fichier(clip, date_fichier);
    const Metadonnees m = metadonnees(clip.string());
    ASSERT_TRUE(m.date.has_value());
    // A row without a date expects the file time set above.
    EXPECT_DOUBLE_EQ(*m.date, c.date.value_or(date_fichier));
    EXPECT_EQ(m.camera, c.camera);
    EXPECT_EQ(m.drone, c.drone);
    if (c.source) EXPECT_EQ(m.source_date, c.source);
}

// clang-format off
const CasEtiquettes CAS_ETIQUETTES[] = {
    {"container date malformed, stream date used", "a.nut",
     {"creation_time=pas une date", "s:creation_time=2024-06-01T10:00:00Z"}, "", utc(2024, 6, 1, 10, 0, 0), "", false},
    {"container date wins over stream", "b.nut",
     {"creation_time=2024-06-01T10:00:00.250000Z", "s:creation_time=2020-01-01T00:00:00Z"}, "",
     utc(2024, 6, 1, 10, 0, 0) + 0.25, "", false},
    {"zone offset", "c.nut", {"creation_time=2024-06-01T12:00:00+02:00"}, "", utc(2024, 6, 1, 10, 0, 0), "", false},
    {"no zone is local time (winter)", "d.nut", {"creation_time=2024-01-15 12:00:00"}, "",
     utc(2024, 1, 15, 11, 0, 0), "", false},
    {"no date tag: file time", "e.nut", {}, "", std::nullopt, "", false, SOURCE_DATE_FICHIER},
    // A phone clip re-saved five years after it was shot: the capture tag keeps the shooting day.
    {"Apple capture date wins over the re-save time", "p.mov",
     {"creation_time=2024-08-02T09:00:00Z", "com.apple.quicktime.creationdate=2019-07-24T11:25:40+0300"}, "",
     utc(2019, 7, 24, 8, 25, 40), "", false, SOURCE_DATE_APPLE},
    {"unreadable Apple capture date: container date", "q.mov",
     {"creation_time=2024-08-02T09:00:00Z", "com.apple.quicktime.creationdate=hier soir"}, "",
     utc(2024, 8, 2, 9, 0, 0), "", false, SOURCE_DATE_CONTENEUR},
    {"zeroed Apple clock: container date", "r.mov",
     {"creation_time=2024-08-02T09:00:00Z", "com.apple.quicktime.creationdate=1970-01-01T00:00:00+0000"}, "",
     utc(2024, 8, 2, 9, 0, 0), "", false, SOURCE_DATE_CONTENEUR},
    {"Apple capture date alone", "s.mov", {"com.apple.quicktime.creationdate=2023-12-31T23:30:00-0500"}, "",
     utc(2024, 1, 1, 4, 30, 0), "", false, SOURCE_DATE_APPLE},
    {"DJI track name is a drone whatever the encoder", "f.mov", {"s:handler_name=DJI.AVC"}, "Lavf",
     std::nullopt, "DJI", true},
    {"encoder DJI Mavic 3", "g.mov", {}, "DJI Mavic 3", std::nullopt, "DJI", true},
    {"encoder DJI Air 3 without DJI track", "h.mov", {}, "DJI Air 3", std::nullopt, "DJI", true},
    {"hand-held DJI Osmo Pocket 3", "i.mov", {}, "DJI Osmo Pocket 3", std::nullopt, "", false},
    {"DJI word without family word", "j.mov", {}, "DJI Ronin", std::nullopt, "", false},
    {"family word without DJI", "k.mov", {}, "Mavic clone", std::nullopt, "", false},
    // An Osmo Action 3 names its data track "DJI meta": its encoder shows it is held in hand.
    {"hand-held DJI with a DJI track name", "DJI_20230701103032_0001_D.mov", {"s:handler_name=DJI meta"},
     "DJI OsmoAction3", std::nullopt, "DJI", false},
    {"file named like a drone but no drone tag", "DJI_0001.mov", {}, "", std::nullopt, "DJI", false},
    {"Panasonic model in the table", "P1000001.mov",
     {"com.panasonic.Semi-Pro.metadata.xml=<NonRealTimeMeta><Device><ModelName> DC-GH5S </ModelName></Device>"
      "</NonRealTimeMeta>"},
     "", std::nullopt, "GH5S", false},
    {"Panasonic model outside the table loses DC-", "l.mov",
     {"com.panasonic.Semi-Pro.metadata.xml=<Device><ModelName>DC-G9</ModelName></Device>"}, "", std::nullopt,
     "G9", false},
    {"Panasonic model without DC- stays", "m.mov",
     {"com.panasonic.Semi-Pro.metadata.xml=<Device><ModelName>AG-CX350</ModelName></Device>"}, "",
     std::nullopt, "AG-CX350", false},
    {"Panasonic model wins over a drone", "n.mov",
     {"com.panasonic.Semi-Pro.metadata.xml=<ModelName>DC-S5M2X</ModelName>", "s:handler_name=DJI.AVC"}, "",
     std::nullopt, "S5IIX", true},
    {"Panasonic XML without a model falls through", "IMG_0001.mov",
     {"com.panasonic.Semi-Pro.metadata.xml=<ModelName></ModelName><Other/>"}, "", std::nullopt, "iPhone", false},
    {"Apple model trimmed", "o.mov", {"com.apple.quicktime.model= iPhone 15 Pro "}, "", std::nullopt,
     "iPhone 15 Pro", false},
    {"upper-cased file name", "c0001.mp4", {}, "", std::nullopt, "Sony", false},
    {"GoPro file name", "GX010203.mp4", {}, "", std::nullopt, "GoPro", false},
    {"no prefix, no tag", "mariage.mp4", {}, "", std::nullopt, "", false},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cas, MetadonneesEtiquettes, ::testing::ValuesIn(CAS_ETIQUETTES),
                         [](const auto& info) { return "cas" + std::to_string(info.index); });

// The content is plain text, so there are no tags to read: the date must fall back to the file
// time and the camera to the "C0042" name, without an error.
TEST(Metadonnees, UnreadableFileGivesFileTimeAndFileNameCamera) {
    TempDir tmp;
    const fs::path faux = tmp / "C0042.MP4";
    test::write_file(faux, "ceci n'est pas une vidéo");
    fixer_date_fichier(faux, 1'600'000'000.0);
    const Metadonnees m = metadonnees(faux.string());
    EXPECT_EQ(m.date, 1'600'000'000.0);
    EXPECT_EQ(m.camera, "Sony");
    EXPECT_FALSE(m.drone);
}

// The file is never created, so there is no file time to fall back on. The camera still comes out,
// since it needs only the name.
TEST(Metadonnees, MissingFileHasNoDate) {
    TempDir tmp;
    const Metadonnees m = metadonnees((tmp / "GOPR0001.MP4").string());
    EXPECT_FALSE(m.date.has_value());
    EXPECT_EQ(m.camera, "GoPro");
}

// In the ffprobe selection, "format_tags" without a list asks for every container tag, while
// "stream_tags" is limited to the two names after the equals sign. The path comes last.
TEST(Metadonnees, ProbeArgumentsAreExact) {
    EXPECT_EQ(
        arguments_metadonnees("/x/a.mov"),
        (std::vector<std::string>{"-v", "error", "-show_entries", "format_tags:stream_tags=creation_time,handler_name",
                                  "-of", "json", "/x/a.mov"}));
}

TEST(Metadonnees, JsonDocumentEdgeCases) {
    FuseauHoraire paris(PARIS);
    TempDir tmp;
    // Never created, so no file time can stand in for a date: one that comes out must have been
    // read from the JSON.
    const fs::path absent = tmp / "x.mp4";
    // Empty tags, empty date candidates, a non-text tag: passed over, never an error.
    auto m = metadonnees_depuis_json(R"({"format": {"tags": {"creation_time": ""}},
        "streams": [{"tags": {"creation_time": 12}}, {}, {"tags": {"creation_time": "2023-05-06T07:08:09Z"}}]})",
                                     absent);
    // The empty container date, the numeric 12 and the stream without tags are passed over in
    // turn, and the third stream supplies the date.
    EXPECT_EQ(m.date, utc(2023, 5, 6, 7, 8, 9));
    // Covers empty text, text that is not JSON, a valid document whose top level is an array, and
    // known keys holding the wrong types. Each must give empty results.
    for (const char* invalide : {"", "not json", "[1,2]", R"({"format": 3, "streams": "x"})"}) {
        m = metadonnees_depuis_json(invalide, absent);
        EXPECT_FALSE(m.date.has_value()) << invalide;
        EXPECT_EQ(m.camera, "") << invalide;
        EXPECT_FALSE(m.drone) << invalide;
    }
    // "DJI" in a track name is matched with its case.
    m = metadonnees_depuis_json(R"({"streams": [{"tags": {"handler_name": "dji.avc"}}]})", absent);
    EXPECT_FALSE(m.drone);
}

struct CasIso {
    const char* texte;
    // Empty when the text must be rejected.
    std::optional<double> attendu;
};

TEST(InstantIso8601, FormsAcceptedAndRejected) {
    FuseauHoraire paris(PARIS);
    // An offset is subtracted to reach UTC: 11:25:40 at -05 is 16:25:40. A bare date means local
    // midnight, so 2024-06-01 in summer time is 22:00 UTC the day before. Out-of-range fields are
    // refused and not rolled over: 29 February 2023 does not become 1 March.
    const CasIso cas[] = {
        {"2024-06-01T10:00:00Z", utc(2024, 6, 1, 10, 0, 0)},
        {"2024-06-01T10:00:00.5Z", utc(2024, 6, 1, 10, 0, 0) + 0.5},
        {"2024-06-01 10:00:00+00:00", utc(2024, 6, 1, 10, 0, 0)},
        {"2019-07-24T11:25:40+0300", utc(2019, 7, 24, 8, 25, 40)},
        {"2019-07-24T11:25:40-05", utc(2019, 7, 24, 16, 25, 40)},
        {"2024-06-01T12:00", utc(2024, 6, 1, 10, 0, 0)},      // local summer time
        {"2024-12-01T12:00:00", utc(2024, 12, 1, 11, 0, 0)},  // local winter time
        {"2024-06-01", utc(2024, 5, 31, 22, 0, 0)},           // local midnight
        {"20240601T100000Z", utc(2024, 6, 1, 10, 0, 0)},
        {"2024-02-29T00:00:00Z", utc(2024, 2, 29, 0, 0, 0)},
        {"2023-02-29T00:00:00Z", std::nullopt},
        {"2024-13-01T00:00:00Z", std::nullopt},
        {"2024-06-01T24:00:00Z", std::nullopt},
        {"2024-06-01T10:00:00ZZ", std::nullopt},
        {"2024-06-01X10:00:00", std::nullopt},
        {"2024/06/01 10:00:00", std::nullopt},
        {"hier", std::nullopt},
        {"", std::nullopt},
    };
    for (const auto& c : cas) {
        // Compares optionals, so a rejected text matches only an empty expectation. Exact equality
        // works for the fractional row because 0.5 has an exact binary form.
        EXPECT_EQ(instant_iso8601(c.texte), c.attendu) << c.texte;
    }
}

}  // namespace
}  // namespace vireline::ostravel
