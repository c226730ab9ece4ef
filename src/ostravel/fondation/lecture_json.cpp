/*
 * Reads JSON under limits and turns each refusal into a JsonRefuse that names the input. A file
 * passes through open, fstat and a bounded read, then its text joins the path of text given
 * directly: size, nesting, and only then the parser. That order matters, since each check is
 * cheaper than the next and protects it from an outsized input.
 */
#include "ostravel/fondation/lecture_json.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fmt/format.h>

namespace vireline::ostravel::fondation {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::string en_octets(std::size_t n) {
    // Rounded up, so that a size just past a limit never reads the same as the limit: 1048577
    // bytes show as 2 Mo against 1 Mo accepted.
    if (n >= 1024 * 1024) return fmt::format("{} Mo", (n + 1024 * 1024 - 1) / (1024 * 1024));
    if (n >= 1024) return fmt::format("{} ko", (n + 1023) / 1024);
    return fmt::format("{} octets", n);
}

[[noreturn]] void refuser_taille(const LimitesJson& limites, std::size_t taille) {
    throw JsonRefuse(fmt::format("{} : {}, au-delà des {} acceptés.", limites.nom, en_octets(taille),
                                 en_octets(limites.octets_max)));
}

// Closes the descriptor on every path.
class Descripteur {
public:
    explicit Descripteur(int fd) : fd_(fd) {}
    ~Descripteur() {
        if (fd_ >= 0) ::close(fd_);
    }
    Descripteur(const Descripteur&) = delete;
    Descripteur& operator=(const Descripteur&) = delete;
    int get() const { return fd_; }

private:
    int fd_;
};

}  // namespace

std::size_t profondeur_json(std::string_view texte, std::size_t plafond) {
    std::size_t profondeur = 0;
    std::size_t plus_profonde = 0;
    bool dans_texte = false;
    for (std::size_t i = 0; i < texte.size(); ++i) {
        const char c = texte[i];
        if (dans_texte) {
            // Jumps over the escaped character, so the quote in \" does not end the string.
            // Brackets inside strings do not count either: {"a":[1,"]"]} has depth 2.
            if (c == '\\') ++i;
            else if (c == '"') dans_texte = false;
            continue;
        }
        if (c == '"') {
            dans_texte = true;
        } else if (c == '[' || c == '{') {
            if (++profondeur > plus_profonde) {
                plus_profonde = profondeur;
                // The answer is then plafond + 1, enough for the caller to refuse without scanning
                // the rest.
                if (plus_profonde > plafond) return plus_profonde;
            }
        } else if ((c == ']' || c == '}') && profondeur > 0) {
            // Reached only above zero, as the unsigned counter would wrap on a stray closing
            // bracket. Mismatched brackets are left for the parser to refuse.
            --profondeur;
        }
    }
    return plus_profonde;
}

json lire_json(std::string_view texte, const LimitesJson& limites) {
    if (texte.size() > limites.octets_max) refuser_taille(limites, texte.size());
    if (profondeur_json(texte, limites.profondeur_max) > limites.profondeur_max)
        throw JsonRefuse(fmt::format("{} : plus de {} niveaux d'imbrication, au-delà de ce qui est accepté.",
                                     limites.nom, limites.profondeur_max));
    // The false argument turns parse exceptions off: a syntax error gives a discarded value,
    // tested just below.
    json j = json::parse(texte, nullptr, false);
    if (j.is_discarded()) throw JsonRefuse(fmt::format("{} : JSON invalide.", limites.nom));
    return j;
}

json lire_fichier_json(const fs::path& fichier, const LimitesJson& limites, std::string& texte) {
    const Descripteur fd(::open(fichier.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) throw JsonRefuse(fmt::format("{} : fichier illisible ({}).", limites.nom, std::strerror(errno)));
    struct stat info {};
    // A directory can be opened for reading as well, and only a regular file has a size that
    // announces its content.
    if (::fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode))
        throw JsonRefuse(fmt::format("{} : ce n'est pas un fichier ordinaire.", limites.nom));
    const auto annonce = static_cast<std::size_t>(info.st_size);
    if (annonce > limites.octets_max) refuser_taille(limites, annonce);
    // Read up to one byte past the limit: a file that grew since fstat is refused all the same.
    texte.clear();
    // The spare byte lets an unchanged file finish without growing the buffer: 100 bytes go into
    // 101, and the next read, with one byte of room, returns 0.
    texte.resize(limites.octets_max + 1 < annonce + 1 ? limites.octets_max + 1 : annonce + 1);
    std::size_t lu = 0;
    for (;;) {
        // Must come before the read: with no room left, read would be asked for 0 bytes and its 0
        // would pass for the end of the file.
        if (lu == texte.size()) {
            if (lu > limites.octets_max) refuser_taille(limites, lu);
            // Always gains at least one byte, since a full buffer that was not refused holds
            // octets_max bytes or fewer.
            texte.resize(std::min(texte.size() * 2, limites.octets_max + 1));
        }
        const ssize_t n = ::read(fd.get(), texte.data() + lu, texte.size() - lu);
        if (n < 0) {
            if (errno == EINTR) continue;
            throw JsonRefuse(fmt::format("{} : fichier illisible ({}).", limites.nom, std::strerror(errno)));
        }
        if (n == 0) break;
        lu += static_cast<std::size_t>(n);
    }
    // Drops the unused tail, whose zero bytes would otherwise reach the parser and the caller's
    // copy.
    texte.resize(lu);
    return lire_json(texte, limites);
}

json lire_fichier_json(const fs::path& fichier, const LimitesJson& limites) {
    std::string texte;
    return lire_fichier_json(fichier, limites, texte);
}

}  // namespace vireline::ostravel::fondation
