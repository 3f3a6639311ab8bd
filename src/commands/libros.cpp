// The Excel workbooks: the export screen's five written straight from the database, and those of
// the other screens written from the rows the page sends. Both run as tasks, off the line of
// commands, and the export reads on a connection of its own, so a screen opened meanwhile is
// answered at once.
#include <filesystem>

#include "commands/comandos.h"
#include "libro/escritor_libro.h"
#include "libro/libro_de_json.h"
#include "libro/libros_exportar.h"

namespace corvan::comandos {

namespace {

// {hojas: [{nombre, filas}], recortados?}: the count of texts cut to Excel's limit only when
// there were some, so that every other reply reads as it always has.
TextoJson libro_escrito(const libro::LibroEscrito& libro) {
    EscritorJson w(80 + 48 * libro.hojas.size());
    w.abrir_objeto();
    w.clave("hojas");
    w.abrir_lista();
    for (const auto& h : libro.hojas) {
        w.abrir_objeto();
        w.clave("nombre");
        w.texto(h.nombre);
        w.clave("filas");
        w.sin_signo(h.filas);
        w.cerrar_objeto();
    }
    w.cerrar_lista();
    if (libro.recortados > 0) {
        w.clave("recortados");
        w.sin_signo(libro.recortados);
    }
    w.cerrar_objeto();
    return TextoJson{std::move(w).str()};
}

// A read-only connection of the export's own: WAL lets it read while the commands' connection
// writes, and no lock of the application state is taken.
Res<Db> abrir_lectura(Aplicacion& app) {
    auto dir = app.dir_datos();
    if (!dir) return fallo(dir.error());
    const std::filesystem::path ruta = *dir / ARCHIVO_BASE;
    sqlite3* crudo = nullptr;
    const int rc = sqlite3_open_v2(ruta.c_str(), &crudo, SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
    Db db(crudo);
    if (rc != SQLITE_OK) return fallo(crudo ? error_sql_a_texto(crudo) : std::string(sqlite3_errstr(rc)));
    sqlite3_busy_timeout(db.get(), 5000);
    // Without an RFC the statements sort every row before giving the first; helper threads
    // shorten that wait, during which the workbook has nothing to write.
    if (auto r = ejecutar_lote(db.get(), "PRAGMA threads = 4"); !r) return fallo(r.error());
    return db;
}

Res<TextoJson> cuerpo_exportar_libro(Aplicacion& app, const std::string& tipo, const std::string& rfc,
                                     const std::string& anio, const std::string& ruta) {
    if (!libro::es_tipo_exportacion(tipo)) return fallo("Tipo de exportación desconocido: \"" + tipo + "\"");
    if (auto r = libro::comprobar_destino(ruta); !r) return fallo(r.error());
    auto db = abrir_lectura(app);
    if (!db) return fallo(db.error());
    auto escrito = libro::exportar_libro(db->get(), tipo, rfc, anio, ruta);
    if (!escrito) return fallo(escrito.error());
    return libro_escrito(*escrito);
}

// Answers null when the workbook would have something to show (or its kind is written even
// empty), else the text the export would fail with; nothing is written either way.
Res<TextoJson> cuerpo_comprobar_exportacion(Aplicacion& app, const std::string& tipo, const std::string& rfc,
                                            const std::string& anio) {
    if (!libro::es_tipo_exportacion(tipo)) return fallo("Tipo de exportación desconocido: \"" + tipo + "\"");
    auto db = abrir_lectura(app);
    if (!db) return fallo(db.error());
    if (auto r = libro::comprobar_exportacion(db->get(), tipo, rfc, anio); !r) return fallo(r.error());
    return TextoJson{"null"};
}

}  // namespace

void comprobar_exportacion(Llamada& l) {
    CORVAN_LEER(estado, leer_estado(l.peticion));
    (void)estado;
    CORVAN_LEER(tipo, leer_arg_texto(l.peticion, "tipo"));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    responder(l, cuerpo_comprobar_exportacion(*l.peticion.app, tipo, rfc, anio));
}

void exportar_libro(Llamada& l) {
    // The state is asked for so that the database exists with its schema before it is opened.
    CORVAN_LEER(estado, leer_estado(l.peticion));
    (void)estado;
    CORVAN_LEER(tipo, leer_arg_texto(l.peticion, "tipo"));
    CORVAN_LEER(rfc, leer_arg_texto(l.peticion, "rfc"));
    CORVAN_LEER(anio, leer_arg_texto(l.peticion, "anio"));
    CORVAN_LEER(ruta, leer_arg_ruta(l.peticion, "ruta"));
    responder(l, cuerpo_exportar_libro(*l.peticion.app, tipo, rfc, anio, ruta));
}

void guardar_libro(Llamada& l) {
    CORVAN_LEER(ruta, leer_arg_ruta(l.peticion, "ruta"));
    const Peticion& p = l.peticion;
    // The rows are read from the call's text; arguments that came already parsed are written
    // back to text once.
    std::string propio;
    const std::string* texto = p.args.texto();
    if (!texto) {
        if (!p.args) return responder_error(l, error_args(p, "hojas", "the IPC call used a bytes payload"));
        propio = p.args->dump();
        texto = &propio;
    }
    auto escrito = libro::guardar_libro_de_json(*texto, ruta, [&](const std::string& razon) {
        return error_args(p, "hojas", razon);
    });
    if (!escrito) return responder_error(l, escrito.error());
    responder(l, Res<TextoJson>(libro_escrito(*escrito)));
}

}  // namespace corvan::comandos
