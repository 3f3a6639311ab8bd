// corvan-icono PNG LADO SALIDA.cpp: turns the window icon, rendered from the icon drawing into a
// LADO by LADO PNG at build time, into a C++ source holding its RGBA pixels (four bytes a pixel,
// row by row, not premultiplied), so the executable carries the same picture as the icon theme.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "uso: corvan-icono PNG LADO SALIDA.cpp\n");
        return 64;
    }
    const int lado = std::atoi(argv[2]);
    GError* error = nullptr;
    GdkPixbuf* px = gdk_pixbuf_new_from_file(argv[1], &error);
    if (!px) {
        std::fprintf(stderr, "corvan-icono: %s: %s\n", argv[1], error ? error->message : "unreadable");
        return 1;
    }
    if (gdk_pixbuf_get_width(px) != lado || gdk_pixbuf_get_height(px) != lado || !gdk_pixbuf_get_has_alpha(px) ||
        gdk_pixbuf_get_n_channels(px) != 4 || gdk_pixbuf_get_bits_per_sample(px) != 8) {
        std::fprintf(stderr, "corvan-icono: %s is not a %dx%d RGBA image\n", argv[1], lado, lado);
        return 1;
    }
    const guchar* datos = gdk_pixbuf_read_pixels(px);
    const int paso = gdk_pixbuf_get_rowstride(px);
    std::string out =
        "// Generated at build time from the application's icon drawing by corvan-icono; do not edit.\n"
        "#include \"shell/configuracion.h\"\n\n"
        "namespace corvan::shell {\n\n"
        "const IconoRgba ICONO_VENTANA = {\n";
    for (int y = 0; y < lado; ++y) {
        out += "   ";
        // A char, not " ": GCC 12 warns falsely (-Wrestrict) of a literal put before a temporary string.
        for (int x = 0; x < lado * 4; ++x) out += ' ' + std::to_string(datos[y * paso + x]) + ',';
        out += "\n";
    }
    out += "};\n\n}  // namespace corvan::shell\n";
    g_object_unref(px);
    std::ofstream f(argv[3], std::ios::binary | std::ios::trunc);
    f << out;
    if (!f) {
        std::fprintf(stderr, "corvan-icono: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
