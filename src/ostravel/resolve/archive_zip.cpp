/*
 * Reads, writes and unpacks ZIP archives through libzip, with whole entries held in memory.
 * lire_zip and lire_zip_memoire differ only in how they open the archive; both hand it to
 * lire_entrees, which checks names, duplicates and sizes before and while it reads. deballer_zip
 * builds on lire_zip and touches the disk only once the full list has been accepted, then checks
 * each target again against links in the folder. defaut_nom_entree holds the name rules for both
 * directions, so ecrire_zip refuses names that reading would refuse. Failures are thrown as
 * ErreurArchive, and the small deleters free the libzip handles on the way out.
 */
#include "ostravel/resolve/archive_zip.h"

#include <zip.h>

#include <fstream>
#include <memory>
#include <set>
#include <system_error>

#include <fmt/format.h>

namespace vireline::ostravel::resolve {

namespace fs = std::filesystem;

namespace {

// Discarding closes the archive without writing anything, which suits reading as well as a write
// that was given up halfway.
struct FermerZip {
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct FermerFichierZip {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};
struct LibererSource {
    void operator()(zip_source_t* s) const { zip_source_free(s); }
};
// libzip's error object may own memory, so it needs the init and fini pair. Copying is forbidden
// because two copies would release the same memory.
struct LibererErreur {
    zip_error_t erreur;
    LibererErreur() { zip_error_init(&erreur); }
    ~LibererErreur() { zip_error_fini(&erreur); }
    LibererErreur(const LibererErreur&) = delete;
    LibererErreur& operator=(const LibererErreur&) = delete;
};
using Zip = std::unique_ptr<zip_t, FermerZip>;

// Reads every file entry of an opened archive within the limits.
std::vector<EntreeZip> lire_entrees(zip_t* z, const LimitesArchive& limites, const std::string& nom) {
    const zip_int64_t nombre = zip_get_num_entries(z, 0);
    // Folder entries count towards this limit too, as the check comes before any entry is looked
    // at.
    if (nombre < 0 || static_cast<std::uint64_t>(nombre) > limites.entrees_max)
        throw ErreurArchive(fmt::format("Archive refusée ({}) : {} entrées, plus que les {} acceptées.", nom, nombre,
                                        limites.entrees_max));
    std::vector<EntreeZip> entrees;
    std::set<std::string> vus;
    std::uint64_t total = 0;
    for (zip_int64_t i = 0; i < nombre; ++i) {
        const auto index = static_cast<zip_uint64_t>(i);
        zip_stat_t st;
        zip_stat_init(&st);
        if (zip_stat_index(z, index, 0, &st) != 0 || !(st.valid & ZIP_STAT_NAME))
            throw ErreurArchive(fmt::format("Archive illisible ({}) : l'entrée {} est abîmée.", nom, i + 1));
        const std::string nom_entree = st.name;
        // The name is checked before anything else is done with the entry; this also guarantees it
        // is not empty for the back() call below.
        if (std::string defaut = defaut_nom_entree(nom_entree); !defaut.empty())
            throw ErreurArchive(fmt::format("Archive refusée ({}) : l'entrée « {} » {}.", nom, nom_entree, defaut));
        if (nom_entree.back() == '/') continue;  // a folder entry (re-packed archives carry them)
        if (!vus.insert(nom_entree).second)
            throw ErreurArchive(
                fmt::format("Archive refusée ({}) : l'entrée « {} » y figure deux fois.", nom, nom_entree));
        // An entry without a stated size counts as 0 here and is held to the limits by the read
        // loop alone.
        const std::uint64_t annonce = (st.valid & ZIP_STAT_SIZE) ? st.size : 0;
        if (annonce > limites.octets_par_entree_max)
            throw ErreurArchive(
                fmt::format("Archive refusée ({}) : l'entrée « {} » annonce {} octets, plus que les {} acceptés.", nom,
                            nom_entree, annonce, limites.octets_par_entree_max));
        // The entry is refused before it is opened: with the default limits, 200 MiB already read
        // and 60 MiB announced make 260 MiB, over the 256 MiB allowed.
        if (total + annonce > limites.octets_total_max)
            throw ErreurArchive(fmt::format("Archive refusée ({}) : son contenu dépasse les {} octets acceptés.", nom,
                                            limites.octets_total_max));

        std::unique_ptr<zip_file_t, FermerFichierZip> fichier(zip_fopen_index(z, index, 0));
        if (!fichier)
            throw ErreurArchive(fmt::format("Archive illisible ({}) : l'entrée « {} » ne s'ouvre pas ({}).", nom,
                                            nom_entree, zip_strerror(z)));
        // The declared size is not trusted: reading stops one byte past the limit.
        EntreeZip e{nom_entree, {}};
        char tampon[64 * 1024];
        for (;;) {
            const zip_int64_t lus = zip_fread(fichier.get(), tampon, sizeof tampon);
            if (lus < 0)
                throw ErreurArchive(fmt::format("Archive illisible ({}) : l'entrée « {} » est abîmée ({}).", nom,
                                                nom_entree, zip_file_strerror(fichier.get())));
            if (lus == 0) break;
            e.contenu.append(tampon, static_cast<std::size_t>(lus));
            // Checked after each block of at most 64 KiB, so the buffer can pass a limit by no
            // more than one block before the throw.
            if (e.contenu.size() > limites.octets_par_entree_max || total + e.contenu.size() > limites.octets_total_max)
                throw ErreurArchive(
                    fmt::format("Archive refusée ({}) : l'entrée « {} » dépasse la taille acceptée.", nom, nom_entree));
        }
        // The sum grows by the bytes really read, not by the announced size.
        total += e.contenu.size();
        entrees.push_back(std::move(e));
    }
    return entrees;
}

std::string message_ouverture(int code, const std::string& nom) {
    if (code == ZIP_ER_NOZIP)
        return fmt::format("« {} » n'est pas une archive DaVinci Resolve : ce n'est pas un fichier ZIP.", nom);
    if (code == ZIP_ER_NOENT || code == ZIP_ER_OPEN) return fmt::format("Impossible d'ouvrir « {} ».", nom);
    zip_error_t e;
    zip_error_init_with_code(&e, code);
    // The text from zip_error_strerror belongs to the error object, so it is formatted into our
    // own string before zip_error_fini.
    std::string texte = fmt::format("Archive illisible (« {} ») : {}.", nom, zip_error_strerror(&e));
    zip_error_fini(&e);
    return texte;
}

}  // namespace

// The answer is the end of a French sentence whose subject is the entry; callers put the name in
// front of it. The empty-name test has to come first, since front() below needs at least one
// character.
std::string defaut_nom_entree(const std::string& nom) {
    if (nom.empty()) return "n'a pas de nom";
    if (nom.find('\0') != std::string::npos) return "contient un caractère nul";
    if (nom.find('\\') != std::string::npos) return "contient une barre oblique inverse";
    if (nom.front() == '/') return "est un chemin absolu";
    // Any name with ':' as its second character is refused, not only those that begin with a
    // letter.
    if (nom.size() >= 2 && nom[1] == ':') return "désigne un lecteur";
    std::size_t debut = 0;
    while (debut <= nom.size()) {
        std::size_t fin = nom.find('/', debut);
        if (fin == std::string::npos) fin = nom.size();
        const std::string partie = nom.substr(debut, fin - debut);
        if (partie == "..") return "remonte hors de l'archive (« .. »)";
        // An empty part is accepted only at the very end, where it marks a folder: "a/b/" passes,
        // while "a//b" is refused because its empty part ends at index 2 of 4.
        if (partie == "." || (partie.empty() && fin != nom.size())) return "a un chemin irrégulier";
        debut = fin + 1;
    }
    return {};
}

std::vector<EntreeZip> lire_zip(const fs::path& archive, const LimitesArchive& limites) {
    const std::string nom = archive.filename().string();
    std::error_code ec;
    // A folder or other special file is turned away here as well, with the same message as a
    // missing one.
    if (!fs::is_regular_file(archive, ec))
        throw ErreurArchive(fmt::format("Impossible d'ouvrir « {} » : fichier absent.", archive.string()));
    int code = 0;
    // ZIP_CHECKCONS asks libzip for extra consistency checks on the archive's structure and makes
    // the open fail when they do not hold.
    Zip z(zip_open(archive.c_str(), ZIP_RDONLY | ZIP_CHECKCONS, &code));
    if (!z) throw ErreurArchive(message_ouverture(code, nom));
    return lire_entrees(z.get(), limites, nom);
}

std::vector<EntreeZip> lire_zip_memoire(const std::string& octets, const LimitesArchive& limites,
                                        const std::string& nom_pour_messages) {
    LibererErreur erreur;
    // The 0 tells libzip not to free the buffer, which it uses in place. The caller's bytes
    // therefore have to stay until the archive is closed, which happens before this function
    // returns.
    std::unique_ptr<zip_source_t, LibererSource> source(
        zip_source_buffer_create(octets.data(), octets.size(), 0, &erreur.erreur));
    if (!source) throw ErreurArchive(fmt::format("Archive illisible (« {} »).", nom_pour_messages));
    // When this open fails the source is still ours, and its unique_ptr frees it.
    Zip z(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &erreur.erreur));
    if (!z) throw ErreurArchive(message_ouverture(zip_error_code_zip(&erreur.erreur), nom_pour_messages));
    source.release();  // the archive owns it now
    return lire_entrees(z.get(), limites, nom_pour_messages);
}

void ecrire_zip(const fs::path& archive, const std::vector<EntreeZip>& entrees) {
    int code = 0;
    Zip z(zip_open(archive.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &code));
    if (!z)
        throw ErreurArchive(fmt::format("Impossible d'écrire « {} » : {}", archive.string(),
                                        message_ouverture(code, archive.filename().string())));
    for (const auto& e : entrees) {
        // An empty reason means the name has at least one character, so back() is only reached
        // when it is valid.
        if (std::string defaut = defaut_nom_entree(e.nom); !defaut.empty() || e.nom.back() == '/')
            throw ErreurArchive(fmt::format("Entrée « {} » impossible à écrire : elle {}.", e.nom,
                                            defaut.empty() ? "désigne un dossier" : defaut));
        // Only the address is recorded here; libzip reads the bytes during zip_close, so the
        // entries must stay unchanged until then.
        zip_source_t* source = zip_source_buffer(z.get(), e.contenu.data(), e.contenu.size(), 0);
        if (!source)
            throw ErreurArchive(
                fmt::format("Impossible d'écrire « {} » : {}", archive.string(), zip_strerror(z.get())));
        // On success the archive takes over the source; on failure it stays ours and is freed
        // below. A name that was already added also fails here, since overwriting is not
        // requested.
        const zip_int64_t index = zip_file_add(z.get(), e.nom.c_str(), source, ZIP_FL_ENC_UTF_8);
        if (index < 0) {
            zip_source_free(source);
            throw ErreurArchive(
                fmt::format("Impossible d'écrire « {} » : {}", archive.string(), zip_strerror(z.get())));
        }
        zip_set_file_compression(z.get(), static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
    }
    // zip_close writes a temporary file and renames it; on failure the archive stays open
    // and the unique_ptr discards it.
    if (zip_close(z.get()) != 0)
        throw ErreurArchive(fmt::format("Impossible d'écrire « {} » : {}", archive.string(), zip_strerror(z.get())));
    // A successful zip_close has already freed the handle, so the deleter must not run on it.
    z.release();
}

std::vector<fs::path> deballer_zip(const fs::path& archive, const fs::path& dossier, const LimitesArchive& limites) {
    const std::vector<EntreeZip> entrees = lire_zip(archive, limites);  // every name checked first
    std::error_code ec;
    fs::create_directories(dossier, ec);
    // The root is resolved first so that both sides of the later comparison are free of links.
    const fs::path racine = fs::weakly_canonical(dossier, ec);
    if (ec) throw ErreurArchive(fmt::format("Impossible de créer le dossier « {} ».", dossier.string()));
    std::vector<fs::path> ecrits;
    for (const auto& e : entrees) {
        const fs::path cible = (racine / fs::path(e.nom)).lexically_normal();
        fs::create_directories(cible.parent_path(), ec);
        // A symbolic link already in the folder could lead elsewhere: the resolved parent must
        // stay inside the destination.
        const fs::path parent = fs::weakly_canonical(cible.parent_path(), ec);
        // With the root /d, a parent /d/a gives "a" and the root itself gives ".", while /e gives
        // "../e" and is refused.
        const auto rel = parent.lexically_relative(racine);
        if (ec || rel.empty() || *rel.begin() == "..")
            throw ErreurArchive(
                fmt::format("Archive refusée (« {} ») : l'entrée « {} » sortirait du dossier de destination.",
                            archive.filename().string(), e.nom));
        // The parent check does not cover the last part of the path: opening an existing link for
        // writing would follow it to wherever it points.
        if (fs::is_symlink(parent / cible.filename(), ec))
            throw ErreurArchive(
                fmt::format("Archive refusée (« {} ») : « {} » est un lien symbolique dans le dossier de destination.",
                            archive.filename().string(), e.nom));
        // An ordinary file of the same name is overwritten.
        std::ofstream sortie(parent / cible.filename(), std::ios::binary | std::ios::trunc);
        sortie.write(e.contenu.data(), static_cast<std::streamsize>(e.contenu.size()));
        if (!sortie)
            throw ErreurArchive(fmt::format("Impossible d'écrire « {} ».", (parent / cible.filename()).string()));
        ecrits.push_back(parent / cible.filename());
    }
    return ecrits;
}

}  // namespace vireline::ostravel::resolve
