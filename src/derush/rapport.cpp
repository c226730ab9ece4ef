#include "derush/rapport.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <stdexcept>

#include "derush/csv.h"
#include "derush/scan.h"

namespace vireline::derush {

namespace fs = std::filesystem;

const std::vector<std::string>& REPORT_HEADER() {
    static const std::vector<std::string> header = {
        "Fichier", "Sous-dossier", "Duree (s)", "Categorie",    "Score global", "Nettete",
        "Mouvement", "Exposition", "Erreur",    "Sequence",     "B-roll",       "Camera",
        "Note contenu", "Visage",  "Sourires",  "Regards camera", "Yeux fermes", "Bras leves"};
    return header;
}

std::string sous_dossier(const fs::path& root, const fs::path& clip) {
    fs::path relative = clip.parent_path().lexically_relative(root);
    if (relative.empty() || relative == ".") return "";
    return relative.generic_string();
}

namespace {

std::string or_zero(const std::optional<double>& v, int decimals) { return csv::decimal_comma(v.value_or(0.0), decimals); }

}  // namespace

std::string texte_rapport(const fs::path& root, const std::vector<LigneAnalyse>& rows) {
    std::string text = "\xEF\xBB\xBF";
    text += csv::record(REPORT_HEADER(), ';');
    for (const auto& r : rows) {
        const fs::path clip(r.path);
        text += csv::record(
            {clip.filename().string(), sous_dossier(root, clip), csv::decimal_comma(r.duration, 1), r.category,
             csv::decimal_comma(r.composite, 3), csv::decimal_comma(r.sharpness, 3), csv::decimal_comma(r.motion, 3),
             csv::decimal_comma(r.brightness, 3), r.error, r.sequence.value_or(""),
             r.broll.value_or(false) ? "oui" : "", r.camera.value_or(""), or_zero(r.note_contenu, 3),
             or_zero(r.visage, 3), or_zero(r.sourires, 2), or_zero(r.regards, 2), or_zero(r.yeux_fermes, 2),
             r.bras_leves.value_or(0) != 0 ? std::to_string(*r.bras_leves) : ""},
            ';');
    }
    return text;
}

void ecrire_atomiquement(const fs::path& target, const std::string& content) {
    fs::path temporary = target;
    temporary += ".vireline_tmp" + std::to_string(::getpid());
    int fd = ::open(temporary.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        throw std::runtime_error("Impossible d'écrire " + target.string() + " : " + std::strerror(errno));
    }
    size_t written = 0;
    while (written < content.size()) {
        ssize_t n = ::write(fd, content.data() + written, content.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = errno;
            ::close(fd);
            ::unlink(temporary.c_str());
            throw std::runtime_error("Impossible d'écrire " + target.string() + " : " + std::strerror(err));
        }
        written += static_cast<size_t>(n);
    }
    ::fsync(fd);
    ::close(fd);
    if (::rename(temporary.c_str(), target.c_str()) != 0) {
        int err = errno;
        ::unlink(temporary.c_str());
        throw std::runtime_error("Impossible d'écrire " + target.string() + " : " + std::strerror(err));
    }
}

fs::path write_report(const fs::path& root, const std::vector<LigneAnalyse>& rows) {
    fs::path target = root / REPORT_NAME;
    ecrire_atomiquement(target, texte_rapport(root, rows));
    return target;
}

}  // namespace vireline::derush
