#pragma once
// The XML documents inside Resolve's archives, read and written with pugixml. Every document
// begins with a comment stamping the Resolve build that wrote it (DbAppVer) and its database
// version (DbPrjVer); numbers Resolve stores in binary (rates, extents) are hex text of
// little-endian doubles.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <pugixml.hpp>

namespace vireline::ostravel::resolve {

// How a document was written, so that it comes back byte for byte: Resolve on Windows ends
// lines with CRLF, and Resolve 17 writes empty elements `<In></In>` where later builds write
// `<In/>`. An element added later takes the document's usual form.
struct FormeDocumentXml {
    bool crlf = false;
    bool vides_ouverts = false;  // empty elements are usually written <X></X>
    // Empty elements written the other way, as read (they keep their form while they live).
    std::vector<pugi::xml_node> autre_forme;
};

// Parses `texte` (the entry `nom` of an archive) keeping the declaration and the comments, and
// returns its layout. Raises ErreurArchive (archive_zip.h) when it is not XML or nests deeper
// than `profondeur_max`.
FormeDocumentXml lire_document_xml(pugi::xml_document& doc, const std::string& texte, const std::string& nom,
                                   int profondeur_max);
// The document as Resolve lays it out: the declaration, one-space indentation, `<In/>` for
// empty elements; or in the layout `forme` read.
std::string texte_document_xml(const pugi::xml_document& doc, const FormeDocumentXml& forme = {});

struct TamponVersion {
    std::string version_app;   // DbAppVer, e.g. "21.0.4.0005"
    std::string version_base;  // DbPrjVer, e.g. "17"
};
std::optional<TamponVersion> tampon_document(const pugi::xml_document& doc);
// Writes (or replaces) the stamp comment in front of the root element.
void poser_tampon(pugi::xml_document& doc, const TamponVersion& tampon);

// Hex text of little-endian doubles, as in <MediaFrameRate> (the rate then eight zero bytes)
// and <MediaExtents> (start and length in seconds).
std::optional<double> double_hex(const std::string& hex, std::size_t rang = 0);
std::string hex_doubles(double premier, double second);

// Texts and numbers of child elements; an empty or missing element reads as `defaut` (Resolve
// writes a zero In as `<In/>`).
// The end of the start tag whose name starts at `debut` in `texte`: the first '>' outside a
// quoted attribute value (the text's size when there is none), and whether the element closes
// itself there (`<X …/>`; an unfinished tag counts as closed).
struct FinBalise {
    std::size_t position;
    bool ferme_seul;
};
FinBalise fin_balise_ouvrante(std::string_view texte, std::size_t debut);

std::string texte_enfant(const pugi::xml_node& n, const char* nom);
std::int64_t entier_enfant(const pugi::xml_node& n, const char* nom, std::int64_t defaut = 0);
std::optional<double> reel_enfant(const pugi::xml_node& n, const char* nom);
// Sets a child's text, creating the child at the end when missing; an empty text or a zero
// written with `vide_si_zero` leaves the element empty, as Resolve does for <In/>.
void poser_enfant(pugi::xml_node n, const char* nom, const std::string& texte);
void poser_entier(pugi::xml_node n, const char* nom, std::int64_t valeur, bool vide_si_zero = false);
std::string texte_nombre(double valeur);

}  // namespace vireline::ostravel::resolve
