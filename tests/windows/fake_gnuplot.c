/* Stands in for gnuplot.exe in the Windows end-to-end runs: appends its
   arguments, one per line, and then the first line of the script it was
   given to the file that FAKE_GNUPLOT_LOG names; draws a whole (if tiny)
   GIF picture where the script's "set output" line says, as gnuplot
   would; and exits 0. */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* The picture named by a line "set output '<name>'" (quotes doubled inside). */
static void draw_picture(const char* line) {
    const char* prefix = "set output '";
    if (strncmp(line, prefix, strlen(prefix)) != 0) {
        return;
    }
    char name[1024];
    size_t length = 0;
    for (const char* p = line + strlen(prefix); *p != '\0' && length + 1 < sizeof name; ++p) {
        if (*p == '\'') {
            if (p[1] != '\'') {
                break;
            }
            ++p;
        }
        name[length++] = *p;
    }
    name[length] = '\0';
    FILE* picture = fopen(name, "wb");
    if (picture != NULL) {
        fputs("GIF89a;", picture); /* ends with the trailer a whole GIF has */
        fclose(picture);
    }
}

int main(int argc, char** argv) {
    const char* log_name = getenv("FAKE_GNUPLOT_LOG");
    FILE* log = fopen(log_name != NULL ? log_name : "fake_gnuplot.log", "a");
    if (log == NULL) {
        return 2;
    }
    fprintf(log, "argc=%d\n", argc);
    for (int i = 1; i < argc; ++i) {
        fprintf(log, "arg=%s\n", argv[i]);
    }
    if (argc > 1) {
        FILE* script = fopen(argv[1], "r");
        char line[1024];
        int first = 1;
        while (script != NULL && fgets(line, sizeof line, script) != NULL) {
            if (first) {
                fprintf(log, "script=%s", line);
                first = 0;
            }
            draw_picture(line);
        }
        if (script != NULL) {
            fclose(script);
        }
    }
    return fclose(log) == 0 ? 0 : 2;
}
