/* The yardstick for the workbooks: libxlsxwriter alone writing N rows of 17 columns (13 texts,
 * 4 numbers, as the line-item workbook has) in constant-memory mode, with nothing read from
 * anywhere. Prints the seconds taken and the peak resident memory.
 *
 *     bench_xlsx_solo OUT.xlsx ROWS */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/resource.h>
#include <time.h>
#include <xlsxwriter.h>

static double ahora(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return t.tv_sec + t.tv_nsec / 1e9;
}

int main(int argc, char **argv) {
    if (argc < 3) {
        fprintf(stderr, "uso: %s OUT.xlsx ROWS\n", argv[0]);
        return 64;
    }
    const long filas = atol(argv[2]);
    static const char *titulos[17] = {"UUID", "Fecha", "Tipo", "Serie", "Folio", "RFC_Emisor", "Emisor",
                                      "RFC_Receptor", "Receptor", "Moneda", "Tipo_Cambio", "Clave_ProdServ",
                                      "Descripcion", "Cantidad", "Valor_Unitario", "Importe", "Descuento"};
    const double inicio = ahora();
    lxw_workbook_options op = {.constant_memory = LXW_TRUE, .tmpdir = NULL};
    lxw_workbook *wb = workbook_new_opt(argv[1], &op);
    lxw_worksheet *ws = workbook_add_worksheet(wb, "Conceptos");
    lxw_format *moneda = workbook_add_format(wb);
    format_set_num_format(moneda, "#,##0.00");
    for (int c = 0; c < 17; c++) {
        worksheet_set_column(ws, c, c, 14, NULL);
        worksheet_write_string(ws, 0, c, titulos[c], NULL);
    }
    char uuid[40], fecha[16], folio[16], desc[48];
    for (long i = 1; i <= filas; i++) {
        snprintf(uuid, sizeof uuid, "%08lX-1A2B-4C3D-8E4F-%012lX", i * 2654435761u % 0xFFFFFFFFu, i);
        snprintf(fecha, sizeof fecha, "%02ld/%02ld/%04ld", 1 + i % 28, 1 + i % 12, 2022 + i % 3);
        snprintf(folio, sizeof folio, "%ld", i);
        snprintf(desc, sizeof desc, "Servicios de contabilidad %ld", i % 97);
        worksheet_write_string(ws, i, 0, uuid, NULL);
        worksheet_write_string(ws, i, 1, fecha, NULL);
        worksheet_write_string(ws, i, 2, i % 5 ? "Ingreso" : "Egreso", NULL);
        worksheet_write_string(ws, i, 3, "A", NULL);
        worksheet_write_string(ws, i, 4, folio, NULL);
        worksheet_write_string(ws, i, 5, "TAX010101AB1", NULL);
        worksheet_write_string(ws, i, 6, "COMERCIALIZADORA TAX SA DE CV", NULL);
        worksheet_write_string(ws, i, 7, "ABC9901015X7", NULL);
        worksheet_write_string(ws, i, 8, "SERVICIOS ABC SAPI DE CV", NULL);
        worksheet_write_string(ws, i, 9, i % 10 ? "MXN" : "USD", NULL);
        worksheet_write_number(ws, i, 10, i % 10 ? 1 : 17.25, NULL);
        worksheet_write_string(ws, i, 11, "84111506", NULL);
        worksheet_write_string(ws, i, 12, desc, NULL);
        worksheet_write_number(ws, i, 13, 1 + i % 7, NULL);
        worksheet_write_number(ws, i, 14, (i % 100000) / 7.0, moneda);
        worksheet_write_number(ws, i, 15, (i % 100000) / 3.0, moneda);
        worksheet_write_number(ws, i, 16, 0, moneda);
    }
    const lxw_error e = workbook_close(wb);
    const double fin = ahora();
    struct rusage ru;
    getrusage(RUSAGE_SELF, &ru);
    printf("{\"filas\": %ld, \"segundos\": %.3f, \"pico_mib\": %.1f, \"error\": \"%s\"}\n", filas, fin - inicio,
           ru.ru_maxrss / 1024.0, e == LXW_NO_ERROR ? "" : lxw_strerror(e));
    return e == LXW_NO_ERROR ? 0 : 1;
}
