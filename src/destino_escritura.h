// Where a file the user named for writing (a workbook, a backup, a text saved from the window)
// really lands, and whether it may land there at all.
//
// A destination that is a symbolic link, or a chain of them, is written through: the file the
// chain names in the end is the one replaced, in its own folder, and the link stays a link (a
// workbook saved over a link into a synced folder has to reach that folder). A link that names
// nothing is refused rather than followed, since creating what it names would put the file where
// the person never looked. And the program's own database, with the files SQLite keeps beside it,
// is never a destination, whatever name, link or second hard link leads to it: a workbook written
// there destroys every record, and a backup written over the -wal is removed by SQLite when the
// connection closes.
//
// The folder is opened once, while the links are followed, and everything after goes through
// that descriptor: the checks, the temporary, the rename. A folder link that someone swaps
// between the check and the write (another process, another user of a shared folder) then moves
// nothing: the file lands in the folder that was checked.
#pragma once

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "descriptor.h"

namespace corvan {

struct DestinoEscritura {
    Descriptor carpeta;   // the folder the file is replaced in, held open
    std::string nombre;   // the file's name in that folder
    std::string ruta;     // the file, every link followed, as a path: for words and for tests only
};

struct RechazoDestino {
    enum class Motivo {
        sistema,        // the system's refusal: `numero` holds the errno
        carpeta,        // a folder stands there
        no_es_archivo,  // a FIFO, device or socket stands there
        enlace_roto,    // a link whose chain ends at nothing
        base_de_datos,  // the program's database or one of its side files
    };
    Motivo motivo = Motivo::sistema;
    int numero = 0;
};

// Follows the links of `ruta` to the file a write replaces, opening the folder each step lands
// in, and checks it: nothing there yet (in a folder reached without a dangling link) or a regular
// file, and neither `base` nor its -wal, -shm or -journal. Those are told apart by device and
// inode where they exist and by their folder's identity and their name where they do not. An
// empty `base` checks no database. A missing folder is the system's ENOENT.
std::expected<DestinoEscritura, RechazoDestino> resolver_destino(const std::string& ruta,
                                                                 const std::filesystem::path& base);

// The same against the database the program opens: corvan.db of the data directory.
std::expected<DestinoEscritura, RechazoDestino> resolver_destino(const std::string& ruta);

// The check of resolver_destino made again on what stands now under the destination's name in
// the folder it holds, just before the rename: something may have been put there meanwhile. A
// link put there is fine (the rename replaces the link, never what it names).
std::expected<void, RechazoDestino> recomprobar_destino(const DestinoEscritura& d, const std::filesystem::path& base);
std::expected<void, RechazoDestino> recomprobar_destino(const DestinoEscritura& d);

// Whether `nombre` in the open folder `carpeta` is `base` or one of SQLite's files beside it.
bool es_archivo_de_la_base(int carpeta, const std::string& nombre, const std::filesystem::path& base);

// The words for the refusals this check makes of its own, `que` naming what was being saved
// ("el libro"); nothing for the others, which each writer says as it always has.
std::optional<std::string> texto_rechazo_destino(const RechazoDestino& r, std::string_view que);

// What stands at the path, for a folder or for a FIFO, device or socket, in the words that follow
// a writer's own opening ("No se pudo guardar el libro: "); nothing for the other refusals.
std::optional<std::string_view> texto_ruta_no_archivo(const RechazoDestino& r);

}  // namespace corvan
