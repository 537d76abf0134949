/* libxlsxwriter side of the workbook benchmark (compare with sheet_bench --task=write):
 * the same 10,000 rows of 10 columns with a formula and the template row's styles in every row,
 * under the same bold, filled and bordered header.
 *
 *   sheet_xlsxwriter OUT.xlsx
 */
#include <xlsxwriter.h>

#include <stdio.h>

/* Data rows only: the header takes row 0, so the sheet is filled from row 0 to row 10000. */
enum { ROWS = 10000 };

int main(int argc, char** argv)
{
    if (argc < 2) {
        fprintf(stderr, "usage: %s OUT.xlsx\n", argv[0]);
        return 2;
    }
    static const char* heads[] = {"№", "Наименование", "Ед.", "Кол-во", "Цена", "Мат.", "Раб.", "Машины", "Прочее",
                                  "Сумма"};
    lxw_workbook* wb = workbook_new(argv[1]);
    lxw_worksheet* ws = workbook_add_worksheet(wb, NULL);

    lxw_format* head[10];
    lxw_format* body[10];
    /* Each column gets its own header and body format. The workbook owns them and frees them in
       workbook_close, so nothing is released here. */
    for (int c = 0; c < 10; ++c) {
        lxw_format* h = workbook_add_format(wb);
        format_set_bold(h);
        format_set_bg_color(h, 0xD6D6D6);
        format_set_pattern(h, LXW_PATTERN_SOLID);
        format_set_top(h, LXW_BORDER_THIN);
        format_set_bottom(h, LXW_BORDER_THIN);
        format_set_left(h, LXW_BORDER_THIN);
        format_set_right(h, LXW_BORDER_THIN);
        head[c] = h;
        lxw_format* b = workbook_add_format(wb);
        format_set_font_name(b, "Times New Roman");
        format_set_font_size(b, 9);
        format_set_align(b, LXW_ALIGN_VERTICAL_TOP);
        format_set_left(b, LXW_BORDER_THIN);
        format_set_right(b, LXW_BORDER_THIN);
        format_set_bottom(b, LXW_BORDER_THIN);
        if (c == 1)
            format_set_text_wrap(b);
        /* Columns 3 to 9, the formula column among them, show two decimals. The row number in
           column 0 keeps the general format. */
        if (c >= 3)
            format_set_num_format(b, "0.00");
        body[c] = b;
    }
    worksheet_set_column_pixels(ws, 1, 1, 300, NULL);
    for (int c = 0; c < 10; ++c)
        worksheet_write_string(ws, 0, (lxw_col_t)c, heads[c], head[c]);

    /* 64 bytes hold the longest row text: Cyrillic letters take two bytes each in UTF-8, so row
       10000 needs 45 bytes and the terminator. */
    char text[64], formula[64];
    for (int r = 1; r <= ROWS; ++r) {
        /* The library counts rows from 0 and formulas count them from 1: r = 1 is sheet row 2 and
           gives =D2*E2*1.15. */
        const int n = r + 1;
        worksheet_write_number(ws, (lxw_row_t)r, 0, r, body[0]);
        snprintf(text, sizeof text, "Работа номер %d по смете", r);
        worksheet_write_string(ws, (lxw_row_t)r, 1, text, body[1]);
        worksheet_write_string(ws, (lxw_row_t)r, 2, "м2", body[2]);
        /* The quantity cycles from 0.5 to 16.5 (r = 17 gives 0.5 again) and the price below from
           100 to 188. */
        worksheet_write_number(ws, (lxw_row_t)r, 3, r % 17 + 0.5, body[3]);
        worksheet_write_number(ws, (lxw_row_t)r, 4, 100 + r % 89, body[4]);
        worksheet_write_number(ws, (lxw_row_t)r, 5, r * 0.25, body[5]);
        worksheet_write_number(ws, (lxw_row_t)r, 6, r * 0.5, body[6]);
        worksheet_write_number(ws, (lxw_row_t)r, 7, 3, body[7]);
        worksheet_write_number(ws, (lxw_row_t)r, 8, 4, body[8]);
        snprintf(formula, sizeof formula, "=D%d*E%d*1.15", n, n);
        worksheet_write_formula(ws, (lxw_row_t)r, 9, formula, body[9]);
    }
    /* The file is put together and written here, so a path that can't be created shows up only in
       this result. */
    const lxw_error err = workbook_close(wb);
    if (err != LXW_NO_ERROR) {
        fprintf(stderr, "%s\n", lxw_strerror(err));
        return 1;
    }
    return 0;
}
